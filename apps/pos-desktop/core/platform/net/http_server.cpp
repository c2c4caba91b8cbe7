#include "platform/net/http_server.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/net/http_server_budget.h"
#include "platform/net/socket.h"
#include "platform/net/socket_poll.h"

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
// A worker's one try at a reply before it hands it to the I/O thread.
constexpr int kWriteTriesInWorker = 4;

constexpr const char* kJsonType = "application/json; charset=utf-8";

HttpResponse internal_error() {
  return HttpResponse{500, kJsonType, "{\"ok\":false,\"error\":\"Error interno del servidor.\"}", {}};
}

// Where a held connection stands. Its socket becomes invalid when it is
// closed or handed to a worker; the reading thread then forgets it.
enum class Phase {
  head,             // reading the head
  awaiting_budget,  // head read, waiting for room for a large body
  body,             // reading the body
  working,          // with a worker: queued, or its handler runs
  replying,         // writing the reply as the peer takes it
  lingering,        // reply written: dropping what the peer still sends
};

// Replying or lingering: the request is over, only the reply's delivery is
// left.
bool is_finishing(Phase p) { return p == Phase::replying || p == Phase::lingering; }

// How many connections each peer address holds, wherever they are (the I/O
// thread or a worker). Thread-safe.
class AddressTally {
 public:
  // One connection's place in the tally, given back when it is dropped.
  class Ticket {
   public:
    Ticket() = default;
    Ticket(AddressTally* t, std::string address) : tally_(t), address_(std::move(address)) {}
    Ticket(Ticket&& o) noexcept : tally_(std::exchange(o.tally_, nullptr)), address_(std::move(o.address_)) {}
    Ticket& operator=(Ticket&& o) noexcept {
      if (this != &o) {
        release();
        tally_ = std::exchange(o.tally_, nullptr);
        address_ = std::move(o.address_);
      }
      return *this;
    }
    ~Ticket() { release(); }

   private:
    void release() {
      if (tally_ != nullptr) tally_->give_back(address_);
      tally_ = nullptr;
    }
    AddressTally* tally_ = nullptr;
    std::string address_;
  };

  Ticket take(const std::string& address) {
    std::lock_guard<std::mutex> g(mu_);
    ++counts_[address];
    return Ticket(this, address);
  }
  std::size_t count(const std::string& address) const {
    std::lock_guard<std::mutex> g(mu_);
    auto it = counts_.find(address);
    return it == counts_.end() ? 0 : it->second;
  }

 private:
  void give_back(const std::string& address) {
    std::lock_guard<std::mutex> g(mu_);
    auto it = counts_.find(address);
    if (it != counts_.end() && --it->second == 0) counts_.erase(it);
  }
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::size_t> counts_;
};

struct Connection {
  explicit Connection(const HttpLimits& limits) : head(limits) {}

  Socket sock;
  std::string address;  // the peer's host, without its port
  AddressTally::Ticket ticket;  // empty for one that is only told the server is busy
  Phase phase = Phase::head;
  bool from_worker = false;  // a handler's reply the I/O thread delivers
  Clock::time_point accepted;
  Clock::time_point last_read;
  Clock::time_point phase_deadline;  // of awaiting_budget, body, replying and lingering
  Clock::time_point last_sent;       // the last time the peer took reply bytes
  HttpHeadReader head;
  HttpRequest request;
  std::string early_body;  // body bytes that came in the same read as the head
  bool peer_ended = false;  // the peer ended its stream
  std::optional<BodyBudget::Lease> lease;
  // The reply: its head (with the body when it is small), then its body.
  std::string out;
  std::string out_body;
  std::size_t out_sent = 0;  // of out, then of out_body

  std::size_t reply_left() const { return out.size() + out_body.size() - out_sent; }
  std::string_view unsent() const {
    if (out_sent < out.size()) return std::string_view(out).substr(out_sent);
    return std::string_view(out_body).substr(out_sent - out.size());
  }
};

// Takes the reply's bytes; small ones leave with their head in one write.
void set_reply(Connection& c, HttpResponse&& r) {
  c.out = format_http_head(r);
  if (r.body.size() <= kOneWriteReplyBytes) {
    c.out += r.body;
    c.out_body = std::string();
  } else {
    c.out_body = std::move(r.body);
  }
  c.out_sent = 0;
}

// Writes what the socket takes now. False when the peer is gone.
bool send_some(Connection& c, Clock::time_point now) {
  while (c.reply_left() > 0) {
    auto sent = send_ready(c.sock, c.unsent());
    if (!sent) return false;
    if (!sent->has_value() || **sent == 0) return true;
    c.out_sent += **sent;
    c.last_sent = now;
  }
  return true;
}

Clock::time_point after(Clock::time_point t, int ms) { return t + milliseconds(ms); }

}  // namespace

// What the reading thread, the workers and the server object share. The
// threads hold it by shared_ptr, so a worker that outlives the server object
// (a handler that destroyed its own server) still has it.
struct HttpServer::Shared : std::enable_shared_from_this<Shared> {
  Shared(Handler h, HeadCheck c, HttpLimits l, HttpRefusals r, WakeupPipe w, LaterHandler later = nullptr)
      : handler(std::move(h)),
        later_handler(std::move(later)),
        check_head(std::move(c)),
        limits(l),
        refusals(std::move(r)),
        budget(l.body_budget_bytes),
        wakeup(std::move(w)) {}

  const Handler handler;
  const LaterHandler later_handler;  // set instead of handler when replies may come later
  const HeadCheck check_head;
  const HttpLimits limits;
  const HttpRefusals refusals;
  BodyBudget budget;
  AddressTally tally;
  WakeupPipe wakeup;  // tells the reading thread to look again

  std::atomic<bool> stop_requested{false};  // stop accepting
  std::atomic<bool> closing{false};         // cut every connection the reader holds and end

  std::mutex mu;  // guards jobs, in_work, workers_done, replies and loop_done
  std::condition_variable work;
  std::deque<std::unique_ptr<Connection>> jobs;
  std::unordered_map<std::string, std::size_t> in_work;  // handlers running per address
  bool workers_done = false;

  // The oldest job whose address may start another handler (under mu).
  std::deque<std::unique_ptr<Connection>>::iterator next_job() {
    const std::size_t cap = limits.max_handlers_per_address;
    return std::find_if(jobs.begin(), jobs.end(), [&](const std::unique_ptr<Connection>& c) {
      if (cap == 0) return true;
      auto it = in_work.find(c->address);
      return it == in_work.end() || it->second < cap;
    });
  }
  // Replies the workers could not finish at once, for the I/O thread.
  std::deque<std::unique_ptr<Connection>> replies;
  bool loop_done = false;  // the I/O thread has ended: workers finish their own replies

  std::atomic<std::size_t> reading{0};     // connections being read or waiting for budget
  std::atomic<std::size_t> handed_off{0};  // requests with the workers, queued or running
  std::atomic<std::size_t> peak_open{0};
  std::atomic<std::size_t> delivering{0};  // worker replies the I/O thread is delivering
  std::atomic<std::size_t> refused_busy{0};

  std::mutex stop_mu;  // one stop() at a time

  std::size_t held() const { return reading.load() + handed_off.load(); }

  void read_loop(Socket listener);
  void work_loop();
  // A handler's reply, from whichever thread it comes.
  void send_reply(std::unique_ptr<Connection> c, HttpResponse reply);

 private:
  // The reading thread's steps for one connection.
  void expire(Connection& c, Clock::time_point now);
  void serve_ready(Connection& c, const PollSet& polls, std::size_t index, Clock::time_point now);
  void read_head(Connection& c, Clock::time_point now);
  void head_done(Connection& c, Clock::time_point now);
  void take_budget(Connection& c, Clock::time_point now);
  void start_body(Connection& c, Clock::time_point now);
  void read_body(Connection& c, Clock::time_point now);
  void dispatch(std::unique_ptr<Connection>& c);
  void reply_early(Connection& c, HttpResponse r, Clock::time_point now);
  void refuse_busy(Connection& c, Clock::time_point now);
  void start_reply(Connection& c, Clock::time_point now);
  void write_reply(Connection& c, Clock::time_point now);
  void drain(Connection& c);
  Clock::time_point next_deadline(const Connection& c) const;
  void finish_in_worker(std::unique_ptr<Connection> c);
  void run_later_handler(std::unique_ptr<Connection> c);

  std::vector<char> scratch_ = std::vector<char>(kReadChunkBytes);
};

void HttpServer::Shared::expire(Connection& c, Clock::time_point now) {
  switch (c.phase) {
    case Phase::head:
    case Phase::body:
    case Phase::lingering:
      if (now >= next_deadline(c)) c.sock.close();
      break;
    case Phase::replying:
      if (now >= next_deadline(c)) close_abruptly(c.sock);  // the peer stopped taking it
      break;
    case Phase::awaiting_budget:
      if (now >= after(c.accepted, limits.request_timeout_ms)) {
        c.sock.close();
      } else if (now >= c.phase_deadline) {
        refuse_busy(c, now);
      }
      break;
    case Phase::working:
      break;
  }
}

Clock::time_point HttpServer::Shared::next_deadline(const Connection& c) const {
  switch (c.phase) {
    case Phase::head:
      return std::min(after(c.accepted, limits.head_timeout_ms), after(c.last_read, limits.receive_timeout_ms));
    case Phase::body:
      return std::min(c.phase_deadline, after(c.last_read, limits.receive_timeout_ms));
    case Phase::awaiting_budget:
      return std::min(after(c.accepted, limits.request_timeout_ms), c.phase_deadline);
    case Phase::replying:
      return std::min(c.phase_deadline, after(c.last_sent, limits.send_stall_timeout_ms));
    case Phase::lingering:
      return c.phase_deadline;
    case Phase::working:
      break;
  }
  return Clock::time_point::max();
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
      if (polls.writable(index) || polls.failed(index)) write_reply(c, now);
      break;
    case Phase::lingering:
      if (polls.readable(index)) drain(c);
      break;
    case Phase::working:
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
    if (answer) return reply_early(c, std::move(*answer), now);
  }
  const std::uint64_t length = c.request.content_length;
  if (length > limits.max_body_bytes) {
    if (refusals.too_large) return reply_early(c, *refusals.too_large, now);
    return c.sock.close();
  }
  // Larger than the whole budget could ever hold: it could never be read.
  if (length > limits.unbudgeted_body_bytes && length > budget.capacity()) return refuse_busy(c, now);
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
  // The whole body by the slower of its pace and the grace, never past the
  // request's own deadline.
  const auto pace_ms = static_cast<long long>(want / std::max<std::size_t>(limits.min_body_bytes_per_second, 1) * 1000);
  c.phase_deadline = std::min(after(c.accepted, limits.request_timeout_ms),
                              now + milliseconds(limits.body_grace_ms) + milliseconds(pace_ms));
  std::string& body = c.request.body;
  // The announced length is not trusted for the allocation: the buffer
  // grows as bytes really arrive, never past the announced length.
  body.reserve(std::min(want, std::max(kFirstBodyBytes, c.early_body.size())));
  body.assign(c.early_body, 0, std::min(want, c.early_body.size()));  // bytes after the body are never used
  c.early_body = std::string();
  if (body.size() == want) {
    c.phase = Phase::working;  // dispatched by the loop, which owns the connection
    return;
  }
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
    if (body.size() == want) {
      c.phase = Phase::working;
      return;
    }
  }
}

void HttpServer::Shared::dispatch(std::unique_ptr<Connection>& c) {
  handed_off.fetch_add(1);
  std::unique_ptr<Connection> job = std::move(c);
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

void HttpServer::Shared::reply_early(Connection& c, HttpResponse r, Clock::time_point now) {
  c.request = HttpRequest();
  c.early_body = std::string();
  c.lease.reset();
  set_reply(c, std::move(r));
  start_reply(c, now);
  write_reply(c, now);
}

void HttpServer::Shared::refuse_busy(Connection& c, Clock::time_point now) {
  refused_busy.fetch_add(1);
  c.ticket = AddressTally::Ticket();  // being told costs its address no place
  reply_early(c, refusals.busy, now);
}

void HttpServer::Shared::start_reply(Connection& c, Clock::time_point now) {
  c.phase = Phase::replying;
  c.phase_deadline = after(now, limits.reply_timeout_ms);
  c.last_sent = now;
}

void HttpServer::Shared::write_reply(Connection& c, Clock::time_point now) {
  if (!send_some(c, now)) return c.sock.close();
  if (c.reply_left() > 0) return;
  c.out = std::string();
  c.out_body = std::string();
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
  std::size_t finishing = 0;  // conns replying or lingering

  auto forget_closed = [&] {
    std::erase_if(conns, [](const std::unique_ptr<Connection>& c) { return !c || !c->sock.valid(); });
    finishing = static_cast<std::size_t>(std::count_if(
        conns.begin(), conns.end(), [](const std::unique_ptr<Connection>& c) { return is_finishing(c->phase); }));
    reading.store(conns.size() - finishing);
    std::size_t worker_replies = static_cast<std::size_t>(
        std::count_if(conns.begin(), conns.end(), [](const std::unique_ptr<Connection>& c) {
          return c->phase == Phase::replying && c->from_worker;
        }));
    delivering.store(worker_replies);
  };
  // Requests read whole go to the workers.
  auto dispatch_complete = [&] {
    for (auto& c : conns) {
      if (c && c->sock.valid() && c->phase == Phase::working) dispatch(c);
    }
  };
  // When the server is full, the connection that gives way to a new one:
  // the oldest still sending its head for a while (it is dropped), else the
  // oldest waiting for budget (it gets its 503 now rather than later), else
  // the oldest still sending its body from the address that holds the most
  // places (503), so a few addresses together never lock the others out.
  auto give_way = [&](Clock::time_point now) -> Connection* {
    for (auto& c : conns) {
      if (c->phase == Phase::head && now >= after(c->accepted, kEvictableAfterMs)) return c.get();
    }
    for (auto& c : conns) {
      if (c->phase == Phase::awaiting_budget) return c.get();
    }
    if (limits.max_connections_per_address == 0) return nullptr;
    Connection* victim = nullptr;
    std::size_t most = 1;  // an address with a single place keeps it
    for (auto& c : conns) {
      if (c->phase != Phase::body || !c->sock.valid()) continue;
      std::size_t held_by = tally.count(c->address);
      if (held_by > most) {
        most = held_by;
        victim = c.get();
      }
    }
    return victim;
  };
  // Within one address at its cap, the connection that gives way to its
  // newest: one whose reply is out, else its oldest still sending its
  // request (dropped before its head is in, told 503 after).
  auto give_way_within = [&](const Connection& fresh) -> Connection* {
    Connection* oldest = nullptr;
    for (auto& c : conns) {
      if (c.get() == &fresh || c->address != fresh.address || !c->sock.valid()) continue;
      if (c->phase == Phase::lingering) return c.get();  // its reply is out already
      bool sending = c->phase == Phase::head || c->phase == Phase::body || c->phase == Phase::awaiting_budget;
      if (oldest == nullptr && sending) oldest = c.get();
    }
    return oldest;
  };
  auto make_way = [&](Connection& victim, Clock::time_point now) {
    if (victim.phase == Phase::head || victim.phase == Phase::lingering) {
      victim.sock.close();  // it has not asked for anything yet, or has its answer
    } else {
      refuse_busy(victim, now);
    }
  };
  // Worker replies that did not leave at once join the connections.
  auto take_replies = [&] {
    std::deque<std::unique_ptr<Connection>> back;
    {
      std::lock_guard<std::mutex> g(mu);
      back.swap(replies);
    }
    for (auto& c : back) conns.push_back(std::move(c));
  };
  // Replies the peers are slow to take are dropped, most stalled first,
  // once together they hold more than the reply budget.
  auto bound_replies = [&] {
    std::size_t held_bytes = 0;
    for (auto& c : conns) {
      if (c->phase == Phase::replying) held_bytes += c->reply_left();
    }
    while (held_bytes > limits.reply_budget_bytes) {
      Connection* worst = nullptr;
      for (auto& c : conns) {
        if (c->sock.valid() && c->phase == Phase::replying && c->reply_left() > kOneWriteReplyBytes &&
            (worst == nullptr || c->last_sent < worst->last_sent)) {
          worst = c.get();
        }
      }
      if (worst == nullptr) break;
      held_bytes -= worst->reply_left();
      close_abruptly(worst->sock);
    }
  };

  while (!closing.load()) {
    if (stop_requested.load() && listener.valid()) listener.close();  // the port is free again
    auto now = Clock::now();

    take_replies();
    for (auto& c : conns) expire(*c, now);
    for (auto& c : conns) {
      if (c->sock.valid() && c->phase == Phase::awaiting_budget) take_budget(*c, now);  // oldest first
    }
    dispatch_complete();
    forget_closed();
    bound_replies();
    // Connections finishing a reply do not count against the cap, but are
    // never more than it: past that the oldest are closed, those only told
    // something or lingering before a handler's reply still on its way.
    for (bool handlers_too : {false, true}) {
      for (auto& c : conns) {
        if (finishing <= limits.max_connections) break;
        if (c->sock.valid() && is_finishing(c->phase) &&
            (handlers_too || !c->from_worker || c->phase == Phase::lingering)) {
          c->sock.close();
          --finishing;
        }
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
    dispatch_complete();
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
        c->address = peer_host(peer_address(c->sock));
        Connection& fresh = *c;
        conns.push_back(std::move(c));
        // One address at its cap: its newest takes the place of its oldest
        // still sending, or is told the server is busy.
        if (limits.max_connections_per_address > 0 &&
            tally.count(fresh.address) >= limits.max_connections_per_address) {
          if (Connection* own = give_way_within(fresh)) {
            make_way(*own, now);
          } else {
            refuse_busy(fresh, now);  // holds no place: it is only being told
            forget_closed();
            continue;
          }
        }
        fresh.ticket = tally.take(fresh.address);
        forget_closed();
        // Only now that someone really is waiting does another give way.
        if (Connection* victim = held() > limits.max_connections ? give_way(now) : nullptr; victim != nullptr) {
          make_way(*victim, now);
          forget_closed();
        }
        std::size_t open = held();
        std::size_t peak = peak_open.load();
        while (open > peak && !peak_open.compare_exchange_weak(peak, open)) {
        }
      }
    }
  }
  // Stopping: whatever is still being read or delivered is cut off.
  {
    std::lock_guard<std::mutex> g(mu);
    loop_done = true;
    replies.clear();
  }
  conns.clear();
  reading.store(0);
  delivering.store(0);
}

void HttpServer::Shared::finish_in_worker(std::unique_ptr<Connection> c) {
  const auto now = Clock::now();
  start_reply(*c, now);
  // Most replies fit in the socket's buffer and leave here at once.
  for (int turn = 0; turn < kWriteTriesInWorker && c->reply_left() > 0; ++turn) {
    if (!send_some(*c, now)) return;  // the peer is gone
  }
  if (c->reply_left() == 0) return;  // closed on return, as before the I/O thread was involved
  c->from_worker = true;
  {
    std::lock_guard<std::mutex> g(mu);
    if (!loop_done) {
      replies.push_back(std::move(c));
      wakeup.notify();
      return;
    }
  }
  // The I/O thread has ended (the server is stopping): a handler's reply
  // still goes out, within the stall time-out.
  while (c->reply_left() > 0) {
    std::string_view part = c->unsent();
    if (!send_all_within(c->sock, part, limits.send_stall_timeout_ms)) return;
    c->out_sent += part.size();
  }
}

// A request whose reply is still to come: the connection and the server it
// goes back to.
struct HttpHeldRequest {
  std::shared_ptr<HttpServer::Shared> server;
  std::unique_ptr<Connection> conn;
};

HttpLaterReply::HttpLaterReply(std::unique_ptr<HttpHeldRequest> held) : held_(std::move(held)) {}
HttpLaterReply::HttpLaterReply(HttpLaterReply&&) noexcept = default;
HttpLaterReply& HttpLaterReply::operator=(HttpLaterReply&&) noexcept = default;
HttpLaterReply::~HttpLaterReply() = default;  // unsent: the connection closes unanswered

void HttpLaterReply::send(HttpResponse reply) {
  std::unique_ptr<HttpHeldRequest> held = std::move(held_);
  if (held) held->server->send_reply(std::move(held->conn), std::move(reply));
}

void HttpServer::Shared::send_reply(std::unique_ptr<Connection> c, HttpResponse reply) {
  set_reply(*c, std::move(reply));
  reply = HttpResponse();
  finish_in_worker(std::move(c));
  wakeup.notify();  // a place and maybe budget are free
}

void HttpServer::Shared::run_later_handler(std::unique_ptr<Connection> c) {
  // The request, its share of the budget and its address's place stay with
  // this worker: the reply may leave while the handler still reads the
  // request, and once the handler returns the request costs its address
  // and the server nothing more.
  HttpRequest request = std::move(c->request);
  std::optional<BodyBudget::Lease> lease = std::move(c->lease);
  AddressTally::Ticket ticket = std::move(c->ticket);
  const std::string address = c->address;
  HttpLaterReply reply(std::make_unique<HttpHeldRequest>(HttpHeldRequest{shared_from_this(), std::move(c)}));
  try {
    later_handler(request, reply);
  } catch (...) {
    // A handler must not take the server down; the client learns of it.
  }
  reply.send(internal_error());  // nothing when it was sent or kept
  request = HttpRequest();  // the body goes before its share of the budget does
  lease.reset();
  {
    std::lock_guard<std::mutex> g(mu);
    if (auto it = in_work.find(address); it != in_work.end() && --it->second == 0) in_work.erase(it);
  }
  handed_off.fetch_sub(1);
  work.notify_all();  // a job of that address may start now
  wakeup.notify();
}

void HttpServer::Shared::work_loop() {
  for (;;) {
    std::unique_ptr<Connection> c;
    {
      std::unique_lock<std::mutex> g(mu);
      work.wait(g, [&] { return workers_done || next_job() != jobs.end(); });
      if (workers_done) return;
      auto it = next_job();
      c = std::move(*it);
      jobs.erase(it);
      ++in_work[c->address];
    }
    if (later_handler) {
      run_later_handler(std::move(c));
      continue;
    }
    HttpResponse reply;
    try {
      reply = handler(c->request);
    } catch (...) {
      // A handler must not take the server down; the client learns of it.
      reply = internal_error();
    }
    {
      std::lock_guard<std::mutex> g(mu);
      if (auto it = in_work.find(c->address); it != in_work.end() && --it->second == 0) in_work.erase(it);
    }
    work.notify_all();  // a job of that address may start now
    // The body goes before its share of the budget does.
    c->request = HttpRequest();
    c->lease.reset();
    set_reply(*c, std::move(reply));
    reply = HttpResponse();
    handed_off.fetch_sub(1);
    finish_in_worker(std::move(c));
    wakeup.notify();  // a place and maybe budget are free
  }
}

Outcome<std::unique_ptr<HttpServer>> HttpServer::start(const std::string& host, std::uint16_t port, Handler handler,
                                                       HttpLimits limits, HeadCheck check_head,
                                                       HttpRefusals refusals) {
  return serve(host, port, std::move(handler), nullptr, limits, std::move(check_head), std::move(refusals));
}

Outcome<std::unique_ptr<HttpServer>> HttpServer::start(const std::string& host, std::uint16_t port,
                                                       LaterHandler handler, HttpLimits limits, HeadCheck check_head,
                                                       HttpRefusals refusals) {
  return serve(host, port, nullptr, std::move(handler), limits, std::move(check_head), std::move(refusals));
}

Outcome<std::unique_ptr<HttpServer>> HttpServer::serve(const std::string& host, std::uint16_t port, Handler handler,
                                                       LaterHandler later_handler, HttpLimits limits,
                                                       HeadCheck check_head, HttpRefusals refusals) {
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
  server->shared_ = std::make_shared<Shared>(std::move(handler), std::move(check_head), limits,
                                             std::move(refusals), std::move(*wakeup), std::move(later_handler));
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
  std::deque<std::unique_ptr<Connection>> dropped;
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
  c.replies_in_delivery = shared_->delivering.load();
  c.refused_busy = shared_->refused_busy.load();
  return c;
}

}  // namespace carbunex
