// The HTTP server under peers that send too much, too slowly or nothing at
// all: the head is judged before the body is read, the head's size is
// bounded, connections and body memory are capped, slow peers are cut off,
// and idle ones never keep a small request waiting. Real sockets on
// 127.0.0.1; every limit is set small so each test ends in about a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/net/http_server.h"
#include "platform/net/http_server_test_support.h"
#include "platform/net/socket.h"

namespace carbunex {
namespace {

using carbunex::testing::body_of;
using carbunex::testing::counting_echo_server;
using carbunex::testing::echo;
using carbunex::testing::echoed;
using carbunex::testing::head_of;
using carbunex::testing::open_and_send;
using carbunex::testing::raw_exchange;
using carbunex::testing::read_until_closed;
using carbunex::testing::kJson;
using carbunex::testing::start_server;
using carbunex::testing::trickle_until_closed;

// Lets a held handler go, at the latest when the test ends.
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(std::promise<void>& p) : p_(p) {}
  ~ReleaseOnExit() { now(); }
  void now() {
    if (!done_) p_.set_value();
    done_ = true;
  }

 private:
  std::promise<void>& p_;
  bool done_ = false;
};

HttpResponse text_reply(int status, std::string body) { return HttpResponse{status, kJson, std::move(body), {}}; }

TEST(HttpServerHead, CheckAnswersBeforeAnyByteOfTheBody) {
  std::atomic<int> handled{0};
  std::mutex mu;
  std::vector<HttpRequest> heads;
  auto server = start_server(
      [&](const HttpRequest& r) {
        ++handled;
        return echo(r);
      },
      {},
      [&](const HttpRequest& head) -> std::optional<HttpResponse> {
        std::lock_guard<std::mutex> g(mu);
        heads.push_back(head);
        if (head.header("x-key") != "ok") return text_reply(401, "{\"ok\":false}");
        return std::nullopt;
      });
  ASSERT_TRUE(server);

  // Only the head of a 16 MiB body is sent, and the stream stays open: the
  // refusal comes all the same, so the server never waited for the body.
  auto sock = open_and_send(server->port(), "POST /x HTTP/1.1\r\nX-Key: wrong\r\nContent-Length: 16777216\r\n\r\n");
  ASSERT_TRUE(sock);
  std::string refused = read_until_closed(*sock);
  EXPECT_EQ(refused.rfind("HTTP/1.1 401 Unauthorized\r\n", 0), 0u) << refused;
  EXPECT_EQ(body_of(refused), "{\"ok\":false}");
  EXPECT_EQ(handled.load(), 0);

  // With the right key the body is read and handed on.
  auto accepted = raw_exchange(server->port(), "POST /y HTTP/1.1\r\nX-Key: ok\r\nContent-Length: 5\r\n\r\nhello");
  EXPECT_EQ(echoed(accepted)["body"], "hello");
  EXPECT_EQ(handled.load(), 1);

  std::lock_guard<std::mutex> g(mu);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].content_length, 16777216u);
  EXPECT_EQ(heads[1].path, "/y");
  EXPECT_EQ(heads[1].content_length, 5u);
  EXPECT_TRUE(heads[1].body.empty());
  EXPECT_EQ(heads[1].peer_address.rfind("127.0.0.1:", 0), 0u) << heads[1].peer_address;
}

TEST(HttpServerHead, FaultOfTheCheckAnswers500) {
  auto server = start_server(echo, {}, [](const HttpRequest&) -> std::optional<HttpResponse> {
    throw std::runtime_error("check failed");
  });
  ASSERT_TRUE(server);
  std::string reply = raw_exchange(server->port(), "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(reply.rfind("HTTP/1.1 500 ", 0), 0u) << reply;
  EXPECT_EQ(body_of(reply), "{\"ok\":false,\"error\":\"Error interno del servidor.\"}");
}

TEST(HttpServerHead, HeadLinesAndTheirCountAreCapped) {
  HttpLimits limits;
  limits.max_header_line_bytes = 64;
  limits.max_header_count = 4;
  auto server = start_server(echo, limits);
  ASSERT_TRUE(server);
  auto line = [](std::size_t length) { return "A: " + std::string(length - 3, 'x') + "\r\n"; };
  auto lines = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "H" + std::to_string(i) + ": v\r\n";
    return out;
  };
  const struct {
    const char* name;
    std::string request;
    const char* status_line;
  } cases[] = {
      {"line at the limit", "GET / HTTP/1.1\r\n" + line(64) + "\r\n", "HTTP/1.1 200 OK"},
      {"line one byte over", "GET / HTTP/1.1\r\n" + line(65) + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
      {"request line at the limit", "GET /" + std::string(50, 'p') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
      {"request line over", "GET /" + std::string(51, 'p') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
      {"headers at the count", "GET / HTTP/1.1\r\n" + lines(4) + "\r\n", "HTTP/1.1 200 OK"},
      {"one header too many", "GET / HTTP/1.1\r\n" + lines(5) + "\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reply = raw_exchange(server->port(), c.request);
    EXPECT_EQ(carbunex::testing::status_line_of(reply), c.status_line) << reply;
  }
}

TEST(HttpServerLoad, ConnectionsAboveTheCapWaitTheirTurn) {
  HttpLimits limits;
  limits.max_connections = 8;
  limits.worker_threads = 2;
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  auto server = start_server(
      [&](const HttpRequest& r) {
        int now = ++inside;
        int seen = most_inside.load();
        while (now > seen && !most_inside.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --inside;
        return text_reply(200, r.path);
      },
      limits);
  ASSERT_TRUE(server);

  constexpr int kClients = 40;
  std::vector<std::future<Outcome<HttpClientReply>>> calls;
  for (int i = 0; i < kClients; ++i) {
    calls.push_back(std::async(std::launch::async, [&, i] {
      return http_request("127.0.0.1", server->port(), "GET", "/" + std::to_string(i), {}, "");
    }));
  }
  int served = 0;
  for (int i = 0; i < kClients; ++i) {
    auto reply = calls[i].get();
    // Every client is served or cleanly closed; none is answered wrongly.
    if (reply) {
      EXPECT_EQ(reply->status, 200);
      EXPECT_EQ(reply->body, "/" + std::to_string(i));
      ++served;
    }
  }
  EXPECT_GT(served, 0);
  EXPECT_LE(server->counters().peak_open_connections, 8u);
  EXPECT_LE(most_inside.load(), 2);
  auto after = http_request("127.0.0.1", server->port(), "GET", "/after", {}, "");
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_EQ(after->body, "/after");
}

TEST(HttpServerLoad, IdlePeersDoNotKeepASmallRequestWaiting) {
  HttpLimits limits;
  limits.max_connections = 64;  // fewer than the idle peers
  limits.head_timeout_ms = 60000;
  limits.receive_timeout_ms = 60000;
  auto server = start_server(echo, limits);
  ASSERT_TRUE(server);

  // 100 peers connect and send nothing, or half a head, and wait.
  std::vector<Socket> idle;
  for (int i = 0; i < 100; ++i) {
    auto sock = open_and_send(server->port(), i % 2 == 0 ? "" : "GET / HTTP/1.1\r\nHost: x\r\n");
    ASSERT_TRUE(sock);
    idle.push_back(std::move(*sock));
  }
  // Their deadlines are a minute away; the small request is answered
  // within its own 10-second read time-out all the same.
  HttpClientTimeouts timeouts;
  timeouts.receive_ms = 10000;
  auto reply = http_request("127.0.0.1", server->port(), "GET", "/small", {}, "", timeouts);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_LE(server->counters().peak_open_connections, 64u);
}

struct SlowCase {
  const char* name;
  std::string first_bytes;  // then one more byte every 50 ms
  int head_timeout_ms;
  int request_timeout_ms;
};

TEST(HttpServerDeadlines, SlowSendersAreCutOffUnanswered) {
  const SlowCase cases[] = {
      {"head never ends", "GET / HTTP/1.1\r\nX-Slow: ", 300, 60000},
      {"body never ends", "POST / HTTP/1.1\r\nContent-Length: 100000\r\n\r\n", 60000, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpLimits limits;
    limits.receive_timeout_ms = 60000;  // each byte comes in time: only the deadline can end it
    limits.head_timeout_ms = c.head_timeout_ms;
    limits.request_timeout_ms = c.request_timeout_ms;
    std::atomic<int> handled{0};
    auto server = counting_echo_server(handled, limits);
    ASSERT_TRUE(server);
    EXPECT_EQ(trickle_until_closed("127.0.0.1", server->port(), c.first_bytes), "");
    EXPECT_EQ(handled.load(), 0);
  }
}

std::string post(std::string_view path, std::size_t body_bytes) {
  return head_of(path, body_bytes) + std::string(body_bytes, 'b');
}

TEST(HttpServerLoad, LargeBodiesTakeTurnsInTheSharedBudget) {
  HttpLimits limits;
  limits.body_budget_bytes = 1u << 20;
  limits.unbudgeted_body_bytes = 1024;
  limits.budget_wait_ms = 20000;
  limits.worker_threads = 4;
  auto server = start_server([](const HttpRequest& r) { return text_reply(200, std::to_string(r.body.size())); },
                             limits);
  ASSERT_TRUE(server);
  constexpr std::size_t kBody = 400u * 1024u;  // two fit in the budget at once, three do not
  std::vector<std::future<std::string>> calls;
  for (int i = 0; i < 8; ++i) {
    calls.push_back(std::async(std::launch::async, [&] { return raw_exchange(server->port(), post("/", kBody)); }));
  }
  for (auto& call : calls) EXPECT_EQ(body_of(call.get()), std::to_string(kBody));
  std::size_t peak = server->counters().peak_body_budget_bytes;
  EXPECT_GE(peak, kBody);
  EXPECT_LE(peak, limits.body_budget_bytes);
}

TEST(HttpServerLoad, BodyThatFindsNoRoomIsAnswered503AndSmallCallsGoOn) {
  HttpLimits limits;
  limits.body_budget_bytes = 1u << 20;
  limits.unbudgeted_body_bytes = 1024;
  limits.budget_wait_ms = 100;
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  auto server = start_server(
      [&](const HttpRequest& r) {
        if (r.path == "/hold") {
          entered.set_value();
          released.wait();
        }
        return text_reply(200, r.path + " " + std::to_string(r.body.size()));
      },
      limits);
  ASSERT_TRUE(server);
  constexpr std::size_t kBody = 800u * 1024u;

  auto holder = std::async(std::launch::async, [&] { return raw_exchange(server->port(), post("/hold", kBody)); });
  // Declared after the server and the calls, so an early return lets the
  // handler go before they are waited for.
  ReleaseOnExit release_on_exit{release};
  entered.get_future().wait();  // its 800 KiB hold the budget now
  std::string busy = raw_exchange(server->port(), post("/late", kBody));
  EXPECT_EQ(busy.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << busy.substr(0, 80);
  EXPECT_EQ(body_of(busy), "{\"ok\":false,\"error\":\"Servidor ocupado: intente de nuevo en unos segundos.\"}");
  EXPECT_EQ(body_of(raw_exchange(server->port(), post("/small", 10))), "/small 10");

  release_on_exit.now();
  EXPECT_EQ(body_of(holder.get()), "/hold " + std::to_string(kBody));
  EXPECT_EQ(body_of(raw_exchange(server->port(), post("/late", kBody))), "/late " + std::to_string(kBody));
}

TEST(HttpServerLoad, CallsWaitingForBudgetGiveWayToASmallOne) {
  HttpLimits limits;
  limits.max_connections = 4;
  limits.body_budget_bytes = 1u << 20;
  limits.unbudgeted_body_bytes = 1024;
  limits.budget_wait_ms = 60000;  // without giving way they would hold their places for a minute
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  auto server = start_server(
      [&](const HttpRequest& r) {
        if (r.path == "/hold") {
          entered.set_value();
          released.wait();
        }
        return text_reply(200, r.path);
      },
      limits);
  ASSERT_TRUE(server);
  constexpr std::size_t kBody = 800u * 1024u;
  auto holder = std::async(std::launch::async, [&] { return raw_exchange(server->port(), post("/hold", kBody)); });
  entered.get_future().wait();
  // Three more large calls fill the server; they wait for the budget.
  std::vector<std::future<std::string>> waiting;
  // Declared after the server and the calls, so an early return lets the
  // handler go before they are waited for.
  ReleaseOnExit release_on_exit{release};
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(std::async(std::launch::async, [&] { return raw_exchange(server->port(), post("/big", kBody)); }));
  }
  // A waiting call may give up on the budget on a slow machine, so the
  // server being full once is what counts.
  testing::wait_until([&] { return server->counters().peak_open_connections >= 4; }, std::chrono::seconds(30),
                      std::chrono::milliseconds(5));
  ASSERT_GE(server->counters().peak_open_connections, 4u);
  HttpClientTimeouts timeouts;
  timeouts.receive_ms = 10000;
  auto small = http_request("127.0.0.1", server->port(), "POST", "/small", {}, "{}", timeouts);
  ASSERT_TRUE(small.has_value()) << small.error();
  EXPECT_EQ(small->body, "/small");

  release_on_exit.now();
  EXPECT_EQ(body_of(holder.get()), "/hold");
  int busy = 0;
  for (auto& w : waiting) {
    std::string reply = w.get();
    if (reply.rfind("HTTP/1.1 503 ", 0) == 0) {
      ++busy;
    } else {
      EXPECT_EQ(body_of(reply), "/big");
    }
  }
  EXPECT_GE(busy, 1) << "a call waiting for budget should have given way";
}

}  // namespace
}  // namespace carbunex
