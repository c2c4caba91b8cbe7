#include "platform/net/http_server.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/net/http_server_budget.h"
#include "platform/net/http_server_lag.h"
#include "platform/net/http_text.h"
#include "platform/net/socket.h"
#include "platform/net/socket_poll.h"
#include "platform/open_files.h"

namespace carbunex {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kReadChunkBytes = 16u * 1024u;   // one read of a head, or of bytes being dropped
constexpr std::size_t kBodyReadBytes = 256u * 1024u;   // one read of a body at most
constexpr std::size_t kFirstBodyBytes = 16u * 1024u;   // a body's first allocation at most
constexpr int kReadsPerTurn = 4;                       // so one fast peer does not starve the others
constexpr std::size_t kAcceptsPerTurn = 64;
// After a reply sent before the body was read, what the peer still sends
// is read and dropped for this long before the connection closes; closing
// at once, with its bytes unread, would reset the connection and could
// destroy the reply before the peer reads it.
constexpr int kLingerMs = 2000;
// A connection in the first moments of a step (its head, its body, a wait)
// never gives way: honest clients send their head at once and their body
// right behind it, and a newcomer is given the time to do so.
constexpr int kGraceMs = 500;
constexpr int kAcceptPauseMs = 100;  // after an accept error, such as running out of descriptors
// Replies up to this size leave in one write together with their head.
constexpr std::size_t kOneWriteReplyBytes = 64u * 1024u;
// Replies down to this size are never dropped for the reply budget: a
// refusal, or the end of a reply, costs less than its connection.
constexpr std::size_t kShortReplyBytes = 4u * 1024u;
// When the open-file limit is too low for max_connections, the descriptors
// left to the rest of the process (its database and files, other servers).
constexpr std::size_t kDescriptorsBeside = 1024;
// What a server asks the open-file limit to be, so that the servers of one
// process fit in it together; the system's ceiling may allow less.
constexpr std::size_t kDescriptorsAsked = 65536;
// A worker's one try at a reply before it hands it to the I/O thread.
constexpr int kWriteTriesInWorker = 4;

constexpr const char* kJsonType = "application/json; charset=utf-8";

HttpResponse internal_error() {
  return HttpResponse{500, kJsonType, "{\"ok\":false,\"error\":\"Error interno del servidor.\"}", {}};
}

// Where a held connection stands. Its socket becomes invalid when it is
// closed or handed to a worker; the reading thread then forgets it.
enum class Phase {
  queued,           // from an address that holds all its places: not read until one frees
  head,             // reading the head
  awaiting_budget,  // waiting for room for a large body, or for the rest of a long head
  body,             // reading the body
  working,          // with a worker: queued, or its handler runs
  replying,         // writing the reply as the peer takes it
  lingering,        // reply written: dropping what the peer still sends
};

// Replying or lingering: the request is over, only the reply's delivery is
// left.
bool is_finishing(Phase p) { return p == Phase::replying || p == Phase::lingering; }

// Waiting for its turn or still sending its request: what may give way.
bool is_sending(Phase p) {
  return p == Phase::queued || p == Phase::head || p == Phase::awaiting_budget || p == Phase::body;
}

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
  // Its place among its address's: empty while queued, and for one that is
  // only being told something.
  AddressTally::Ticket ticket;
  Phase phase = Phase::head;
  bool from_worker = false;  // a handler's reply the I/O thread delivers
  Clock::time_point accepted;      // taken in, or let in from its address's queue
  Clock::time_point step_started;  // of queued, head, awaiting_budget or body
  Clock::time_point last_read;
  Clock::time_point phase_deadline;  // of queued, awaiting_budget, body, replying and lingering
  Clock::time_point last_sent;       // the last time the peer took reply bytes
  HttpHeadReader head;
  std::size_t head_read = 0;  // bytes read while reading the head
  HttpRequest request;
  std::string early_body;  // body bytes that came in the same read as the head
  bool peer_ended = false;  // the peer ended its stream
  std::size_t budget_wanted = 0;  // awaiting_budget: how much
  bool budget_for_head = false;   // awaiting_budget: for the rest of the head, not the body
  std::optional<BodyBudget::Lease> head_lease;  // a head past its unbudgeted bytes
  std::optional<BodyBudget::Lease> lease;       // a large body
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

HttpResponse plain_head_refusal(int status, std::string_view text) {
  nlohmann::ordered_json body = {{"ok", false}, {"error", text}};
  return HttpResponse{status, kJsonType, body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                      {}};
}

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
        busy(with_retry_after(refusals.busy, l.retry_after_seconds)),
        budget(l.body_budget_bytes),
        wakeup(std::move(w)) {}

  const Handler handler;
  const LaterHandler later_handler;  // set instead of handler when replies may come later
  const HeadCheck check_head;
  const HttpLimits limits;
  const HttpRefusals refusals;
  const HttpResponse busy;  // refusals.busy, telling when to come back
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

  std::atomic<std::size_t> reading{0};     // connections queued, being read or waiting for budget
  std::atomic<std::size_t> handed_off{0};  // requests with the workers, queued or running
  std::atomic<std::size_t> peak_open{0};
  std::atomic<std::size_t> delivering{0};  // worker replies the I/O thread is delivering
  std::atomic<std::size_t> queued{0};      // connections waiting for a place of their address
  std::atomic<std::size_t> refused_busy{0};
  std::atomic<std::size_t> dropped_replies{0};

  std::mutex stop_mu;  // one stop() at a time

  std::size_t held() const { return reading.load() + handed_off.load(); }

  void read_loop(Socket listener);
  void work_loop();
  // A handler's reply, from whichever thread it comes.
  void send_reply(std::unique_ptr<Connection> c, HttpResponse reply);

 private:
  static HttpResponse with_retry_after(HttpResponse r, int seconds) {
    const bool has = std::any_of(r.extra_headers.begin(), r.extra_headers.end(),
                                 [](const auto& h) { return ascii_lower(h.first) == "retry-after"; });
    if (!has) r.extra_headers.emplace_back("Retry-After", std::to_string(std::max(seconds, 0)));
    return r;
  }

  // The reading thread's steps for one connection.
  void expire(Connection& c, Clock::time_point now);
  void serve_ready(Connection& c, const PollSet& polls, std::size_t index, Clock::time_point now);
  void read_head(Connection& c, Clock::time_point now);
  void refuse_head(Connection& c, Clock::time_point now);
  void head_done(Connection& c, Clock::time_point now);
  void wait_for_budget(Connection& c, std::size_t bytes, bool for_head, Clock::time_point now);
  bool take_budget(Connection& c, Clock::time_point now);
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

  // The reading thread's steps for all of them; conns_ is its own.
  std::optional<Lag> lag(const Connection& c, Clock::time_point now) const;
  Connection* furthest_behind(Clock::time_point now) const;
  Connection* gives_way_within(const std::string& address, Clock::time_point now) const;
  void make_way(Connection& victim, Clock::time_point now);
  void admit(Connection& c, Clock::time_point now);
  void accept_one(Socket sock, Clock::time_point now);
  void admit_queued(Clock::time_point now);
  void grant_budget(Clock::time_point now);
  void dispatch_complete();
  void forget_closed();
  void bound_replies();
  void bound_finishing();
  Clock::time_point next_wake(Clock::time_point now, bool full) const;

  std::vector<char> scratch_ = std::vector<char>(kReadChunkBytes);
  std::vector<std::unique_ptr<Connection>> conns_;  // in the order they were accepted
  std::size_t finishing_ = 0;                       // of conns_, replying or lingering
  std::unordered_map<std::string, std::size_t> queued_by_address_;
  bool admit_again_ = false;  // an address may let in another queued connection on the next turn
};

void HttpServer::Shared::expire(Connection& c, Clock::time_point now) {
  switch (c.phase) {
    case Phase::head:
    case Phase::body:
    case Phase::lingering:
      if (now >= next_deadline(c)) c.sock.close();
      break;
    case Phase::replying:
      if (now >= next_deadline(c)) {
        close_abruptly(c.sock);  // the peer stopped taking it
        dropped_replies.fetch_add(1);
      }
      break;
    case Phase::queued:
      if (now >= c.phase_deadline) refuse_busy(c, now);  // no place freed in time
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
    case Phase::queued:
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
    case Phase::queued:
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
    // A head goes past its unbudgeted bytes only with room for a whole one.
    std::size_t room = scratch_.size();
    if (!c.head_lease) {
      if (c.head_read >= limits.unbudgeted_head_bytes) {
        return wait_for_budget(c, 2 * limits.max_head_bytes + kReadChunkBytes, true, now);
      }
      room = std::min(room, limits.unbudgeted_head_bytes - c.head_read);
    }
    auto got = receive_ready(c.sock, scratch_.data(), room);
    if (!got) return c.sock.close();
    if (!got->has_value()) return;  // nothing more for now
    std::size_t n = **got;
    c.last_read = now;
    c.head_read += n;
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
        return refuse_head(c, now);
      case HttpHeadReader::State::complete:
        c.early_body.assign(rest);
        return head_done(c, now);
    }
  }
}

// A head the rules refuse is answered at once, before its rest is read;
// one with nothing readable in it is only closed.
void HttpServer::Shared::refuse_head(Connection& c, Clock::time_point now) {
  const HeadRefusalAnswer answer = head_refusal_answer(c.head.refusal());
  c.head = HttpHeadReader(limits);  // its buffers are not needed any more
  if (answer.status == 0) return c.sock.close();
  HttpResponse reply;
  try {
    reply = refusals.bad_head ? refusals.bad_head(answer.status, answer.text)
                              : plain_head_refusal(answer.status, answer.text);
  } catch (...) {
    reply = plain_head_refusal(answer.status, answer.text);
  }
  reply_early(c, std::move(reply), now);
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
  if (length > limits.unbudgeted_body_bytes) return wait_for_budget(c, static_cast<std::size_t>(length), false, now);
  start_body(c, now);
}

void HttpServer::Shared::wait_for_budget(Connection& c, std::size_t bytes, bool for_head, Clock::time_point now) {
  // Larger than the whole budget could ever hold: it could never be read.
  if (bytes > budget.capacity()) return refuse_busy(c, now);
  c.phase = Phase::awaiting_budget;
  c.budget_wanted = bytes;
  c.budget_for_head = for_head;
  c.step_started = now;
  c.phase_deadline = after(now, limits.budget_wait_ms);
  take_budget(c, now);
}

bool HttpServer::Shared::take_budget(Connection& c, Clock::time_point now) {
  auto lease = budget.try_take(c.budget_wanted);
  if (!lease) return false;  // tried again on every turn until its wait ends
  c.last_read = now;  // the wait was ours, not the peer's silence
  if (c.budget_for_head) {
    c.head_lease.emplace(std::move(*lease));
    c.phase = Phase::head;
    c.step_started = c.accepted;
    return true;
  }
  c.lease.emplace(std::move(*lease));
  start_body(c, now);
  return true;
}

void HttpServer::Shared::start_body(Connection& c, Clock::time_point now) {
  c.phase = Phase::body;
  c.step_started = now;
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
  c.head = HttpHeadReader(limits);
  c.request = HttpRequest();
  c.early_body = std::string();
  c.lease.reset();
  c.head_lease.reset();
  set_reply(c, std::move(r));
  start_reply(c, now);
  write_reply(c, now);
}

void HttpServer::Shared::refuse_busy(Connection& c, Clock::time_point now) {
  refused_busy.fetch_add(1);
  c.ticket = AddressTally::Ticket();  // being told costs its address no place
  reply_early(c, busy, now);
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

std::optional<Lag> HttpServer::Shared::lag(const Connection& c, Clock::time_point now) const {
  if (!c.sock.valid()) return std::nullopt;
  SendingStep step{c.step_started, c.phase_deadline, 0, 0};
  switch (c.phase) {
    case Phase::head:
      step.deadline = after(c.accepted, limits.head_timeout_ms);
      break;
    case Phase::body:
      step.received = c.request.body.size();
      step.expected = c.request.content_length;
      break;
    case Phase::queued:
    case Phase::awaiting_budget:
      break;
    case Phase::working:
    case Phase::replying:
    case Phase::lingering:
      return std::nullopt;
  }
  return lag_of(step, now, milliseconds(kGraceMs));
}

// When the server is full, the connection that gives way to a new one.
Connection* HttpServer::Shared::furthest_behind(Clock::time_point now) const {
  Connection* worst = nullptr;
  Lag worst_lag;
  for (const auto& c : conns_) {
    auto l = lag(*c, now);
    if (l && (worst == nullptr || gives_way_before(*l, worst_lag))) {
      worst = c.get();
      worst_lag = *l;
    }
  }
  return worst;
}

// Within one address that holds all its places, the connection that gives
// way to its newest: one whose reply is out, else the one furthest behind in
// sending its request.
Connection* HttpServer::Shared::gives_way_within(const std::string& address, Clock::time_point now) const {
  Connection* worst = nullptr;
  Lag worst_lag;
  for (const auto& c : conns_) {
    if (!c->sock.valid() || c->phase == Phase::queued || c->address != address) continue;
    if (c->phase == Phase::lingering) return c.get();
    auto l = lag(*c, now);
    if (l && (worst == nullptr || gives_way_before(*l, worst_lag))) {
      worst = c.get();
      worst_lag = *l;
    }
  }
  return worst;
}

// A connection that gives way is told the server is busy, whatever it had
// sent: a peer that was only slow learns to come back. One whose reply is
// out already is simply closed.
void HttpServer::Shared::make_way(Connection& victim, Clock::time_point now) {
  if (victim.phase == Phase::lingering) return victim.sock.close();
  if (victim.phase == Phase::queued) --queued_by_address_[victim.address];
  refuse_busy(victim, now);
}

// Takes a place of its address and starts reading it; its deadlines start now.
void HttpServer::Shared::admit(Connection& c, Clock::time_point now) {
  if (c.phase == Phase::queued) --queued_by_address_[c.address];
  c.ticket = tally.take(c.address);
  c.phase = Phase::head;
  c.accepted = c.step_started = c.last_read = now;
}

void HttpServer::Shared::accept_one(Socket sock, Clock::time_point now) {
  auto owned = std::make_unique<Connection>(limits);
  Connection& c = *owned;
  c.sock = std::move(sock);
  c.accepted = c.step_started = c.last_read = now;
  c.address = peer_host(peer_address(c.sock));
  conns_.push_back(std::move(owned));
  reading.fetch_add(1);
  const std::size_t cap = limits.max_connections_per_address;
  if (cap > 0 && tally.count(c.address) >= cap) {
    // Its address holds all its places: one of them gives way, or it waits
    // its turn; with as many waiting already, the one that has waited
    // longest is told to come back later.
    if (Connection* own = gives_way_within(c.address, now)) {
      if (own->phase != Phase::lingering) reading.fetch_sub(1);
      make_way(*own, now);
    } else {
      if (queued_by_address_[c.address] >= cap) {
        auto oldest = std::find_if(conns_.begin(), conns_.end(), [&](const std::unique_ptr<Connection>& q) {
          return q->sock.valid() && q->phase == Phase::queued && q->address == c.address;
        });
        if (oldest != conns_.end()) {
          reading.fetch_sub(1);
          make_way(**oldest, now);
        }
      }
      c.phase = Phase::queued;
      c.phase_deadline = after(now, limits.address_wait_ms);
      ++queued_by_address_[c.address];
    }
  }
  if (c.phase == Phase::head) c.ticket = tally.take(c.address);
  // Only now that someone really is waiting does another give way.
  if (held() > limits.max_connections) {
    if (Connection* victim = furthest_behind(now)) {
      reading.fetch_sub(1);
      make_way(*victim, now);
    }
  }
  std::size_t open = held();
  std::size_t peak = peak_open.load();
  while (open > peak && !peak_open.compare_exchange_weak(peak, open)) {
  }
}

// Queued connections take the places their addresses free, oldest first,
// or the place of one of their address's that is behind. An address is
// looked over once a turn, so at most one of its connections gives way per
// turn and the turn stays one pass over the connections per address.
void HttpServer::Shared::admit_queued(Clock::time_point now) {
  admit_again_ = false;
  if (queued.load() == 0) return;
  const std::size_t cap = limits.max_connections_per_address;
  enum class Looked { no_one_behind, made_way };
  std::unordered_map<std::string, Looked> looked;
  for (std::size_t i = 0; i < conns_.size(); ++i) {
    Connection& c = *conns_[i];
    if (!c.sock.valid() || c.phase != Phase::queued) continue;
    if (cap == 0 || tally.count(c.address) < cap) {
      admit(c, now);
      continue;
    }
    if (auto it = looked.find(c.address); it != looked.end()) {
      if (it->second == Looked::made_way) admit_again_ = true;
      continue;
    }
    Connection* own = gives_way_within(c.address, now);
    looked.emplace(c.address, own != nullptr ? Looked::made_way : Looked::no_one_behind);
    if (own != nullptr) {
      make_way(*own, now);
      admit(c, now);
    }
  }
}

// Connections waiting for budget take it oldest first. One that finds no
// room takes the shares of large bodies (and long heads) that are behind
// their pace, furthest behind first, when with what is free they make
// enough; those are told the server is busy.
void HttpServer::Shared::grant_budget(Clock::time_point now) {
  std::vector<std::pair<Lag, Connection*>> behind;
  bool looked = false;
  std::size_t next = 0;
  for (std::size_t i = 0; i < conns_.size(); ++i) {
    Connection& c = *conns_[i];
    if (!c.sock.valid() || c.phase != Phase::awaiting_budget || take_budget(c, now)) continue;
    if (!looked) {
      looked = true;
      for (const auto& h : conns_) {
        if ((h->phase != Phase::body || !h->lease) && (h->phase != Phase::head || !h->head_lease)) continue;
        if (auto l = lag(*h, now)) behind.emplace_back(*l, h.get());
      }
      std::sort(behind.begin(), behind.end(),
                [](const auto& a, const auto& b) { return gives_way_before(a.first, b.first); });
    }
    auto share = [](const Connection& h) {
      return (h.lease ? h.lease->bytes() : 0) + (h.head_lease ? h.head_lease->bytes() : 0);
    };
    std::size_t room = budget.capacity() - std::min(budget.capacity(), budget.in_use());
    std::size_t upto = next;
    while (room < c.budget_wanted && upto < behind.size()) room += share(*behind[upto++].second);
    if (room < c.budget_wanted) continue;
    for (; next < upto; ++next) refuse_busy(*behind[next].second, now);
    take_budget(c, now);
  }
}

// Requests read whole go to the workers.
void HttpServer::Shared::dispatch_complete() {
  for (auto& c : conns_) {
    if (c && c->sock.valid() && c->phase == Phase::working) dispatch(c);
  }
}

void HttpServer::Shared::forget_closed() {
  std::erase_if(conns_, [](const std::unique_ptr<Connection>& c) { return !c || !c->sock.valid(); });
  finishing_ = 0;
  std::size_t worker_replies = 0;
  queued_by_address_.clear();
  std::size_t waiting = 0;
  for (const auto& c : conns_) {
    if (is_finishing(c->phase)) ++finishing_;
    if (c->phase == Phase::replying && c->from_worker) ++worker_replies;
    if (c->phase == Phase::queued) {
      ++queued_by_address_[c->address];
      ++waiting;
    }
  }
  reading.store(conns_.size() - finishing_);
  delivering.store(worker_replies);
  queued.store(waiting);
}

// Replies the peers are slow to take are dropped, most stalled first, once
// together they hold more than the reply budget; short ones are left to go.
void HttpServer::Shared::bound_replies() {
  std::size_t held_bytes = 0;
  std::vector<Connection*> droppable;
  for (auto& c : conns_) {
    if (!c->sock.valid() || c->phase != Phase::replying) continue;
    held_bytes += c->reply_left();
    if (c->reply_left() > kShortReplyBytes) droppable.push_back(c.get());
  }
  if (held_bytes <= limits.reply_budget_bytes) return;
  std::sort(droppable.begin(), droppable.end(),
            [](const Connection* a, const Connection* b) { return a->last_sent < b->last_sent; });
  for (Connection* c : droppable) {
    if (held_bytes <= limits.reply_budget_bytes) break;
    held_bytes -= c->reply_left();
    close_abruptly(c->sock);
    --finishing_;  // so bound_finishing counts what is left, not what was
    dropped_replies.fetch_add(1);
  }
}

// Connections finishing a reply do not count against the cap, but are
// never more than it: past that the oldest are closed, those only told
// something or lingering before a handler's reply still on its way.
void HttpServer::Shared::bound_finishing() {
  for (bool handlers_too : {false, true}) {
    for (auto& c : conns_) {
      if (finishing_ <= limits.max_connections) return;
      if (c->sock.valid() && is_finishing(c->phase) && (handlers_too || !c->from_worker || c->phase == Phase::lingering)) {
        c->sock.close();
        --finishing_;
      }
    }
  }
}

// The next deadline, or the moment a connection may give way to one that
// waits (for a place in a full server, of its address, or for budget).
Clock::time_point HttpServer::Shared::next_wake(Clock::time_point now, bool full) const {
  if (admit_again_) return now;
  const bool someone_waits = full || queued.load() > 0 ||
                             std::any_of(conns_.begin(), conns_.end(), [](const std::unique_ptr<Connection>& c) {
                               return c->phase == Phase::awaiting_budget;
                             });
  auto wake = Clock::time_point::max();
  for (const auto& c : conns_) {
    wake = std::min(wake, next_deadline(*c));
    if (someone_waits && is_sending(c->phase)) {
      auto may_give_way = after(c->step_started, kGraceMs);
      if (may_give_way > now) wake = std::min(wake, may_give_way);
    }
  }
  return wake;
}

void HttpServer::Shared::read_loop(Socket listener) {
  PollSet polls;
  Clock::time_point accept_paused_until{};

  while (!closing.load()) {
    if (stop_requested.load() && listener.valid()) listener.close();  // the port is free again
    auto now = Clock::now();

    {
      std::deque<std::unique_ptr<Connection>> back;  // worker replies that did not leave at once
      {
        std::lock_guard<std::mutex> g(mu);
        back.swap(replies);
      }
      for (auto& c : back) conns_.push_back(std::move(c));
    }
    for (auto& c : conns_) expire(*c, now);
    grant_budget(now);
    admit_queued(now);
    dispatch_complete();
    forget_closed();
    bound_replies();
    bound_finishing();
    forget_closed();

    const bool full = held() >= limits.max_connections;
    const bool accepting =
        listener.valid() && now >= accept_paused_until && (!full || furthest_behind(now) != nullptr);
    polls.clear();
    polls.add(wakeup.fd(), true, false);
    const std::size_t first_conn = accepting ? 2 : 1;
    if (accepting) polls.add(listener.fd(), true, false);
    for (auto& c : conns_) {
      bool read = c->phase == Phase::head || c->phase == Phase::body || c->phase == Phase::lingering;
      polls.add(c->sock.fd(), read, c->phase == Phase::replying);
    }

    auto wake = next_wake(now, full);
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
    const std::size_t polled = conns_.size();
    for (std::size_t i = 0; i < polled; ++i) {
      if (conns_[i]->sock.valid()) serve_ready(*conns_[i], polls, first_conn + i, now);
    }
    dispatch_complete();
    forget_closed();

    if (accepting && polls.readable(1)) {
      for (std::size_t k = 0; k < kAcceptsPerTurn && !closing.load(); ++k) {
        if (held() >= limits.max_connections && furthest_behind(now) == nullptr) break;
        auto got = accept_pending(listener);
        if (!got) {
          accept_paused_until = after(now, kAcceptPauseMs);
          break;
        }
        if (!got->has_value()) break;
        accept_one(std::move(**got), now);
      }
      forget_closed();
    }
  }
  // Stopping: whatever is still being read or delivered is cut off.
  {
    std::lock_guard<std::mutex> g(mu);
    loop_done = true;
    replies.clear();
  }
  conns_.clear();
  reading.store(0);
  delivering.store(0);
  queued.store(0);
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
  std::optional<BodyBudget::Lease> head_lease = std::move(c->head_lease);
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
  head_lease.reset();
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
    c->head_lease.reset();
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
  // Each connection is a descriptor, and as many again may be delivering
  // replies: where the system allows fewer, the server holds fewer.
  const std::size_t needed = 2 * limits.max_connections + kDescriptorsBeside;
  const std::size_t allowed = platform::ensure_open_file_limit(std::max(needed, kDescriptorsAsked));
  if (allowed < needed) {
    limits.max_connections = std::max<std::size_t>(allowed > kDescriptorsBeside ? (allowed - kDescriptorsBeside) / 2
                                                                               : allowed / 4,
                                                   1);
  }

  auto listener = listen_tcp(host, port, limits.accept_backlog);  // non-blocking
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
  c.queued_connections = shared_->queued.load();
  c.dropped_replies = shared_->dropped_replies.load();
  c.refused_busy = shared_->refused_busy.load();
  return c;
}

}  // namespace carbunex
