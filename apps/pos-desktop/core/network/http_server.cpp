#include "network/http_server.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

#include "network/http_server_budget.h"
#include "network/socket.h"
#include "network/socket_poll.h"

namespace carbunex {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kReadChunkBytes = 16u * 1024u;   // one read of a head, or of bytes being dropped
constexpr std::size_t kBodyReadBytes = 256u * 1024u;   // one read of a body at most
constexpr std::size_t kFirstBodyBytes = 64u * 1024u;   // a body's first allocation at most
constexpr int kReadsPerTurn = 4;                       // so one fast peer does not starve the others
constexpr std::size_t kAcceptsPerTurn = 16;
// After a reply sent before the body was read, what the peer still sends
// is read and dropped for this long before the connection closes; closing
// at once, with its bytes unread, would reset the connection and could
// destroy the reply before the peer reads it.
constexpr int kLingerMs = 2000;
// A connection still sending its head after this long may be dropped to
// make room when the server is full; honest clients send it at once.
constexpr int kEvictableAfterMs = 500;
constexpr int kAcceptPauseMs = 100;  // after an accept error, such as running out of descriptors
// Replies up to this size leave in one write together with their head.
constexpr std::size_t kOneWriteReplyBytes = 64u * 1024u;

constexpr const char* kJsonType = "application/json; charset=utf-8";

HttpResponse internal_error() {
  return HttpResponse{500, kJsonType, "{\"ok\":false,\"error\":\"Error interno del servidor.\"}", {}};
}

HttpResponse server_busy() {
  return HttpResponse{503, kJsonType, "{\"ok\":false,\"error\":\"Servidor ocupado: intente de nuevo en unos segundos.\"}",
                      {}};
}

// Where a held connection stands. Its socket becomes invalid when it is
// closed or handed to a worker; the reading thread then forgets it.
enum class Phase {
  head,             // reading the head
  awaiting_budget,  // head read, waiting for room for a large body
  body,             // reading the body
  replying,         // writing a reply given before the body was read
  lingering,        // reply written: dropping what the peer still sends
};

// Replying early or lingering: the request is over, only the reply's
// delivery is left.
bool is_finishing(Phase p) { return p == Phase::replying || p == Phase::lingering; }

struct Connection {
  explicit Connection(const HttpLimits& limits) : head(limits) {}

  Socket sock;
  Phase phase = Phase::head;
  Clock::time_point accepted;
  Clock::time_point last_read;
  Clock::time_point phase_deadline;  // of awaiting_budget, replying and lingering
  HttpHeadReader head;
  HttpRequest request;
  std::string early_body;  // body bytes that came in the same read as the head
  bool peer_ended = false;  // the peer ended its stream
  std::optional<BodyBudget::Lease> lease;
  std::string out;  // the early reply
  std::size_t out_sent = 0;
};

struct Job {
  Socket sock;
  HttpRequest request;
  std::optional<BodyBudget::Lease> lease;
};

Clock::time_point after(Clock::time_point t, int ms) { return t + milliseconds(ms); }

}  // namespace

// What the reading thread, the workers and the server object share. The
// threads hold it by shared_ptr, so a worker that outlives the server object
// (a handler that destroyed its own server) still has it.
struct HttpServer::Shared {
  Shared(Handler h, HeadCheck c, HttpLimits l, WakeupPipe w)
      : handler(std::move(h)), check_head(std::move(c)), limits(l), budget(l.body_budget_bytes), wakeup(std::move(w)) {}

  const Handler handler;
  const HeadCheck check_head;
  const HttpLimits limits;
  BodyBudget budget;
  WakeupPipe wakeup;  // tells the reading thread to look again

  std::atomic<bool> stop_requested{false};  // stop accepting
  std::atomic<bool> closing{false};         // cut every connection the reader holds and end

  std::mutex mu;  // guards jobs and workers_done
  std::condition_variable work;
  std::deque<Job> jobs;
  bool workers_done = false;

  std::atomic<std::size_t> reading{0};     // connections being read or waiting for budget
  std::atomic<std::size_t> handed_off{0};  // requests with the workers, queued or running
  std::atomic<std::size_t> peak_open{0};

  std::mutex stop_mu;  // one stop() at a time

  std::size_t held() const { return reading.load() + handed_off.load(); }

  void read_loop(Socket listener);
  void work_loop();

 private:
  // The reading thread's steps for one connection.
  void expire(Connection& c, Clock::time_point now);
  void serve_ready(Connection& c, const PollSet& polls, std::size_t index, Clock::time_point now);
  void read_head(Connection& c, Clock::time_point now);
  void head_done(Connection& c, Clock::time_point now);
  void take_budget(Connection& c, Clock::time_point now);
  void start_body(Connection& c, Clock::time_point now);
  void read_body(Connection& c, Clock::time_point now);
  void dispatch(Connection& c);
  void reply_early(Connection& c, const HttpResponse& r, Clock::time_point now);
  void write_early(Connection& c, Clock::time_point now);
  void drain(Connection& c);
  Clock::time_point next_deadline(const Connection& c) const;

  std::vector<char> scratch_ = std::vector<char>(kReadChunkBytes);
};

void HttpServer::Shared::expire(Connection& c, Clock::time_point now) {
  switch (c.phase) {
    case Phase::head:
    case Phase::body:
      if (now >= next_deadline(c)) c.sock.close();
      break;
    case Phase::awaiting_budget:
      if (now >= after(c.accepted, limits.request_timeout_ms)) {
        c.sock.close();
      } else if (now >= c.phase_deadline) {
        reply_early(c, server_busy(), now);
      }
      break;
    case Phase::replying:
    case Phase::lingering:
      if (now >= c.phase_deadline) c.sock.close();
      break;
  }
}

Clock::time_point HttpServer::Shared::next_deadline(const Connection& c) const {
  switch (c.phase) {
    case Phase::head:
      return std::min(after(c.accepted, limits.head_timeout_ms), after(c.last_read, limits.receive_timeout_ms));
    case Phase::body:
      return std::min(after(c.accepted, limits.request_timeout_ms), after(c.last_read, limits.receive_timeout_ms));
    case Phase::awaiting_budget:
      return std::min(after(c.accepted, limits.request_timeout_ms), c.phase_deadline);
    case Phase::replying:
    case Phase::lingering:
      return c.phase_deadline;
  }
  return c.phase_deadline;
}

void HttpServer::Shared::serve_ready(Connection& c, const PollSet& polls, std::size_t index, Clock::time_point now) {
  switch (c.phase) {
    case Phase::head:
      if (polls.readable(index)) read_head(c, now);
      break;
    case Phase::body:
      if (polls.readable(index)) read_body(c, now);
      break;
    case Phase::awaiting_budget:
      if (polls.failed(index)) c.sock.close();  // nobody left to answer
      break;
    case Phase::replying:
      if (polls.writable(index)) write_early(c, now);
      break;
    case Phase::lingering:
      if (polls.readable(index)) drain(c);
      break;
  }
}

void HttpServer::Shared::read_head(Connection& c, Clock::time_point now) {
  for (int turn = 0; turn < kReadsPerTurn && c.phase == Phase::head; ++turn) {
    auto got = receive_ready(c.sock, scratch_.data(), scratch_.size());
    if (!got) return c.sock.close();
    if (!got->has_value()) return;  // nothing more for now
    std::size_t n = **got;
    c.last_read = now;
    std::string_view rest;
    if (n == 0) {
      c.peer_ended = true;
      c.head.finish();
    } else {
      std::string_view bytes(scratch_.data(), n);
      rest = bytes.substr(c.head.feed(bytes));
    }
    switch (c.head.state()) {
      case HttpHeadReader::State::reading:
        break;
      case HttpHeadReader::State::refused:
        return c.sock.close();
      case HttpHeadReader::State::complete:
        c.early_body.assign(rest);
        return head_done(c, now);
    }
  }
}

void HttpServer::Shared::head_done(Connection& c, Clock::time_point now) {
  c.request = c.head.take_head();
  c.head = HttpHeadReader(limits);  // its buffers are not needed any more
  c.request.peer_address = peer_address(c.sock);
  if (check_head) {
    std::optional<HttpResponse> answer;
    try {
      answer = check_head(c.request);
    } catch (...) {
      answer = internal_error();
    }
    if (answer) return reply_early(c, *answer, now);
  }
  const std::uint64_t length = c.request.content_length;
  // Larger than any body may be, or than the whole budget could ever hold.
  if (length > limits.max_body_bytes || (length > limits.unbudgeted_body_bytes && length > budget.capacity())) {
    return c.sock.close();
  }
  if (length > limits.unbudgeted_body_bytes) {
    c.phase = Phase::awaiting_budget;
    c.phase_deadline = after(now, limits.budget_wait_ms);
    return take_budget(c, now);
  }
  start_body(c, now);
}

void HttpServer::Shared::take_budget(Connection& c, Clock::time_point now) {
  auto lease = budget.try_take(static_cast<std::size_t>(c.request.content_length));
  if (!lease) return;  // tried again on every turn until its wait ends
  c.lease.emplace(std::move(*lease));
  start_body(c, now);
}

void HttpServer::Shared::start_body(Connection& c, Clock::time_point now) {
  c.phase = Phase::body;
  c.last_read = now;  // the wait for budget was ours, not the peer's silence
  const auto want = static_cast<std::size_t>(c.request.content_length);
  std::string& body = c.request.body;
  // The announced length is not trusted for the allocation: the buffer
  // grows as bytes really arrive, never past the announced length.
  body.reserve(std::min(want, std::max(kFirstBodyBytes, c.early_body.size())));
  body.assign(c.early_body, 0, std::min(want, c.early_body.size()));  // bytes after the body are never used
  c.early_body = std::string();
  if (body.size() == want) return dispatch(c);
  if (c.peer_ended) return c.sock.close();
}

void HttpServer::Shared::read_body(Connection& c, Clock::time_point now) {
  const auto want = static_cast<std::size_t>(c.request.content_length);
  std::string& body = c.request.body;
  for (int turn = 0; turn < kReadsPerTurn; ++turn) {
    std::size_t chunk = std::min(want - body.size(), kBodyReadBytes);
    if (body.capacity() - body.size() < chunk) {
      body.reserve(std::min(want, std::max(body.capacity() * 2, body.size() + chunk)));
    }
    const std::size_t old = body.size();
    Outcome<std::optional<std::size_t>> got;
    // Received straight into the body, without clearing the room first.
    body.resize_and_overwrite(old + chunk, [&](char* p, std::size_t) {
      got = receive_ready(c.sock, p + old, chunk);
      return old + (got && got->has_value() ? **got : 0);
    });
    if (!got || (got->has_value() && **got == 0)) return c.sock.close();  // failed, or ended before the body did
    if (!got->has_value()) return;
    c.last_read = now;
    if (body.size() == want) return dispatch(c);
  }
}

void HttpServer::Shared::dispatch(Connection& c) {
  Job job{std::move(c.sock), std::move(c.request), std::move(c.lease)};
  handed_off.fetch_add(1);
  {
    std::lock_guard<std::mutex> g(mu);
    if (!workers_done) {
      jobs.push_back(std::move(job));
      work.notify_one();
      return;
    }
  }
  handed_off.fetch_sub(1);  // stopping: the request is dropped unanswered
}

void HttpServer::Shared::reply_early(Connection& c, const HttpResponse& r, Clock::time_point now) {
  c.request = HttpRequest();
  c.early_body = std::string();
  c.lease.reset();
  c.out = format_http_response(r);
  c.out_sent = 0;
  c.phase = Phase::replying;
  c.phase_deadline = after(now, limits.reply_timeout_ms);
  write_early(c, now);
}

void HttpServer::Shared::write_early(Connection& c, Clock::time_point now) {
  auto sent = send_ready(c.sock, std::string_view(c.out).substr(c.out_sent));
  if (!sent) return c.sock.close();
  if (!sent->has_value()) return;
  c.out_sent += **sent;
  if (c.out_sent < c.out.size()) return;
  c.out = std::string();
  shutdown_sending(c.sock);
  if (c.peer_ended) return c.sock.close();
  c.phase = Phase::lingering;
  c.phase_deadline = after(now, kLingerMs);
}

void HttpServer::Shared::drain(Connection& c) {
  for (int turn = 0; turn < kReadsPerTurn; ++turn) {
    auto got = receive_ready(c.sock, scratch_.data(), scratch_.size());
    if (!got || (got->has_value() && **got == 0)) return c.sock.close();
    if (!got->has_value()) return;
  }
}

void HttpServer::Shared::read_loop(Socket listener) {
  std::vector<std::unique_ptr<Connection>> conns;  // in the order they were accepted
  PollSet polls;
  Clock::time_point accept_paused_until{};
  std::size_t finishing = 0;  // conns replying early or lingering

  auto forget_closed = [&] {
    std::erase_if(conns, [](const std::unique_ptr<Connection>& c) { return !c->sock.valid(); });
    finishing = static_cast<std::size_t>(std::count_if(
        conns.begin(), conns.end(), [](const std::unique_ptr<Connection>& c) { return is_finishing(c->phase); }));
    reading.store(conns.size() - finishing);
  };
  // When the server is full, the connection that gives way to a new one:
  // the oldest still sending its head for a while (it is dropped), else the
  // oldest waiting for budget (it gets its 503 now rather than later).
  auto give_way = [&](Clock::time_point now) -> Connection* {
    for (auto& c : conns) {
      if (c->phase == Phase::head && now >= after(c->accepted, kEvictableAfterMs)) return c.get();
    }
    for (auto& c : conns) {
      if (c->phase == Phase::awaiting_budget) return c.get();
    }
    return nullptr;
  };

  while (!closing.load()) {
    if (stop_requested.load() && listener.valid()) listener.close();  // the port is free again
    auto now = Clock::now();

    for (auto& c : conns) expire(*c, now);
    for (auto& c : conns) {
      if (c->sock.valid() && c->phase == Phase::awaiting_budget) take_budget(*c, now);  // oldest first
    }
    forget_closed();
    // Connections finishing an early reply do not count against the cap, but
    // are never more than it: past that the oldest are closed.
    for (auto& c : conns) {
      if (finishing <= limits.max_connections) break;
      if (is_finishing(c->phase)) {
        c->sock.close();
        --finishing;
      }
    }
    forget_closed();

    const bool full = held() >= limits.max_connections;
    const bool accepting = listener.valid() && now >= accept_paused_until && (!full || give_way(now) != nullptr);
    polls.clear();
    polls.add(wakeup.fd(), true, false);
    const std::size_t first_conn = accepting ? 2 : 1;
    if (accepting) polls.add(listener.fd(), true, false);
    for (auto& c : conns) {
      bool read = c->phase == Phase::head || c->phase == Phase::body || c->phase == Phase::lingering;
      polls.add(c->sock.fd(), read, c->phase == Phase::replying);
    }

    // Sleep until the next deadline, the moment a connection may give way
    // to a waiting one, or the end of an accept pause.
    auto wake = Clock::time_point::max();
    for (auto& c : conns) {
      wake = std::min(wake, next_deadline(*c));
      if (full && c->phase == Phase::head) wake = std::min(wake, after(c->accepted, kEvictableAfterMs));
    }
    if (listener.valid() && accept_paused_until > now) wake = std::min(wake, accept_paused_until);
    int timeout_ms = -1;
    if (wake != Clock::time_point::max()) {
      auto left = std::chrono::duration_cast<milliseconds>(wake - now).count() + 1;
      timeout_ms = static_cast<int>(std::clamp<long long>(left, 0, 60000));
    }

    auto ready = polls.wait(timeout_ms);
    if (!ready) {
      std::this_thread::sleep_for(milliseconds(10));  // out of memory for poll: try again shortly
      continue;
    }
    if (polls.readable(0)) wakeup.drain();
    now = Clock::now();
    const std::size_t polled = conns.size();
    for (std::size_t i = 0; i < polled; ++i) {
      if (conns[i]->sock.valid()) serve_ready(*conns[i], polls, first_conn + i, now);
    }
    forget_closed();

    if (accepting && polls.readable(1)) {
      for (std::size_t k = 0; k < kAcceptsPerTurn && !closing.load(); ++k) {
        if (held() >= limits.max_connections && give_way(now) == nullptr) break;
        auto got = accept_pending(listener);
        if (!got) {
          accept_paused_until = after(now, kAcceptPauseMs);
          break;
        }
        if (!got->has_value()) break;
        auto c = std::make_unique<Connection>(limits);
        c->sock = std::move(**got);
        c->accepted = c->last_read = now;
        conns.push_back(std::move(c));
        forget_closed();
        // Only now that someone really is waiting does another give way.
        if (Connection* victim = held() > limits.max_connections ? give_way(now) : nullptr; victim != nullptr) {
          if (victim->phase == Phase::head) {
            victim->sock.close();  // it has not asked for anything yet
          } else {
            reply_early(*victim, server_busy(), now);
          }
          forget_closed();
        }
        std::size_t open = held();
        std::size_t peak = peak_open.load();
        while (open > peak && !peak_open.compare_exchange_weak(peak, open)) {
        }
      }
    }
  }
  // Stopping: whatever is still being read is cut off unanswered.
  conns.clear();
  reading.store(0);
}

void HttpServer::Shared::work_loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> g(mu);
      work.wait(g, [&] { return workers_done || !jobs.empty(); });
      if (jobs.empty()) return;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    HttpResponse reply;
    try {
      reply = handler(job.request);
    } catch (...) {
      // A handler must not take the server down; the client learns of it.
      reply = internal_error();
    }
    // Write errors are ignored: the peer went away or read too slowly.
    std::string head = format_http_head(reply);
    if (reply.body.size() <= kOneWriteReplyBytes) {
      head += reply.body;
      (void)send_all_within(job.sock, head, limits.reply_timeout_ms);
    } else if (send_all_within(job.sock, head, limits.reply_timeout_ms)) {
      (void)send_all_within(job.sock, reply.body, limits.reply_timeout_ms);
    }
    job.sock.close();
    // The body goes before its share of the budget does.
    job.request = HttpRequest();
    job.lease.reset();
    reply = HttpResponse();
    handed_off.fetch_sub(1);
    wakeup.notify();  // a place and maybe budget are free
  }
}

Outcome<std::unique_ptr<HttpServer>> HttpServer::start(const std::string& host, std::uint16_t port, Handler handler,
                                                       HttpLimits limits, HeadCheck check_head) {
  std::string addr = host + ":" + std::to_string(port);
  auto refused = [&](const std::string& why) { return fail("No se pudo abrir el puerto " + addr + ": " + why); };
  limits.max_connections = std::max<std::size_t>(limits.max_connections, 1);
  limits.worker_threads = std::max<std::size_t>(limits.worker_threads, 1);

  auto listener = listen_tcp(host, port);  // non-blocking
  if (!listener) return refused(listener.error());
  auto bound = local_port(*listener);
  if (!bound) return refused(bound.error());
  auto wakeup = WakeupPipe::create();
  if (!wakeup) return refused(wakeup.error());

  std::unique_ptr<HttpServer> server(new HttpServer());
  server->port_ = *bound;
  server->shared_ = std::make_shared<Shared>(std::move(handler), std::move(check_head), limits, std::move(*wakeup));
  std::shared_ptr<Shared> shared = server->shared_;
  try {
    server->workers_.reserve(limits.worker_threads);
    for (std::size_t i = 0; i < limits.worker_threads; ++i) {
      server->workers_.emplace_back([shared] { shared->work_loop(); });
    }
    server->reader_ = std::thread([shared, l = std::move(*listener)]() mutable { shared->read_loop(std::move(l)); });
  } catch (const std::system_error& e) {
    server->stop();
    return refused(e.what());
  }
  return server;
}

void HttpServer::request_stop() {
  shared_->stop_requested.store(true);
  shared_->wakeup.notify();
}

bool HttpServer::stopped() const { return shared_->stop_requested.load(); }

void HttpServer::stop() {
  if (!shared_) return;
  std::lock_guard<std::mutex> stop_guard(shared_->stop_mu);
  request_stop();
  shared_->closing.store(true);
  shared_->wakeup.notify();
  const auto me = std::this_thread::get_id();
  if (reader_.joinable()) {
    if (reader_.get_id() == me) {
      reader_.detach();
    } else {
      reader_.join();
    }
  }
  // Requests no worker has started on are dropped unanswered.
  std::deque<Job> dropped;
  {
    std::lock_guard<std::mutex> g(shared_->mu);
    shared_->workers_done = true;
    dropped.swap(shared_->jobs);
  }
  shared_->handed_off.fetch_sub(dropped.size());
  shared_->work.notify_all();
  dropped.clear();
  for (auto& w : workers_) {
    if (!w.joinable()) continue;
    // A handler that stops its own server cannot wait for itself; its
    // thread ends on its own once the reply is written.
    if (w.get_id() == me) {
      w.detach();
    } else {
      w.join();
    }
  }
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::wait() {
  while (!shared_->stop_requested.load()) std::this_thread::sleep_for(milliseconds(20));
}

HttpServer::Counters HttpServer::counters() const {
  Counters c;
  c.open_connections = shared_->held();
  c.peak_open_connections = shared_->peak_open.load();
  c.peak_body_budget_bytes = shared_->budget.peak();
  return c;
}

}  // namespace carbunex
