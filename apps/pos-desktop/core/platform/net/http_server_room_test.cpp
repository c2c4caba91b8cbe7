// The HTTP server when it has no room left: a full server lets a newcomer
// in by the connection furthest behind its deadline, never by the
// newcomer; a connection over its address's share waits, unread, for a
// place and is served when one frees, or told 503 when none frees in time;
// a large body behind its pace gives its budget up to one that waits. Every
// connection that gives way or waits too long is told 503 with Retry-After.
// Real sockets on 127.0.0.1, with 127.0.0.2 and 127.0.0.3 standing for
// other machines; deadlines are set far away so that only the rule decides.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/http_server.h"
#include "platform/net/http_server_test_support.h"
#include "platform/net/socket.h"

namespace carbunex {
namespace {

using namespace carbunex::testing;

constexpr const char* kBusyBody = "{\"ok\":false,\"error\":\"Servidor ocupado: intente de nuevo en unos segundos.\"}";

// True when `reply` is the server's busy reply, telling when to come back.
bool is_busy_reply(const std::string& reply) {
  return reply.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0) == 0 &&
         reply.find("\r\nRetry-After: 2\r\n") != std::string::npos && body_of(reply) == kBusyBody;
}

// Limits under which nothing ends by its own deadline while a test runs.
HttpLimits patient_limits() {
  HttpLimits limits;
  limits.head_timeout_ms = 60000;
  limits.receive_timeout_ms = 60000;
  limits.request_timeout_ms = 120000;
  limits.body_grace_ms = 60000;
  limits.address_wait_ms = 60000;
  limits.budget_wait_ms = 60000;
  return limits;
}

// Holds the handler of every request to /hold until released, at the
// latest when it is destroyed; answers anything else with its path. The
// handlers share its state, so it may go before the server: declared after
// the server, it lets every held handler go before the server stops.
class HeldHandlers {
 public:
  ~HeldHandlers() { release(); }
  HttpServer::Handler handler() const {
    return [state = state_](const HttpRequest& r) {
      if (r.path == "/hold") {
        ++state->entered;
        state->released.wait();
      }
      return HttpResponse{200, kJson, r.path, {}};
    };
  }
  int entered() const { return state_->entered.load(); }
  void release() {
    if (!state_->done.exchange(true)) state_->release.set_value();
  }

 private:
  struct State {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> entered{0};
    std::atomic<bool> done{false};
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST(HttpServerRoom, AFullServerLetsANewcomerInByTheConnectionFurthestBehind) {
  HttpLimits limits = patient_limits();
  limits.max_connections = 2;
  auto server = start_server(echo, limits);
  ASSERT_TRUE(server);
  const auto port = server->port();

  // The oldest has sent 60% of its body at once: on pace for half a minute.
  auto ahead = send_from("127.0.0.2", port, head_of("/ahead", 1000) + std::string(600, 'a'));
  ASSERT_TRUE(ahead);
  // A newer one has sent nothing at all.
  auto idle = connect_from("127.0.0.3", port);
  ASSERT_TRUE(idle);
  ASSERT_TRUE(eventually([&] { return server->counters().open_connections == 2; }));

  // The newcomer is let in once the idle one has had its moment; the idle
  // one, not the oldest, gives way and is told so.
  std::string newcomer = reply_from("127.0.0.1", port, head_of("/new", 0));
  EXPECT_EQ(echoed(newcomer)["path"], "/new");
  EXPECT_TRUE(is_busy_reply(read_until_closed(*idle, 10000)));

  ASSERT_TRUE(send_all(*ahead, std::string(400, 'a')));
  EXPECT_EQ(echoed(read_until_closed(*ahead, 10000))["path"], "/ahead");
  EXPECT_EQ(server->counters().refused_busy, 1u);
  EXPECT_LE(server->counters().peak_open_connections, 2u);
}

TEST(HttpServerRoom, ANewcomerWaitsWhileEveryConnectionKeepsPace) {
  HttpLimits limits = patient_limits();
  limits.max_connections = 2;
  auto server = start_server(echo, limits);
  ASSERT_TRUE(server);
  const auto port = server->port();
  std::vector<Socket> ahead;
  for (const char* source : {"127.0.0.2", "127.0.0.3"}) {
    auto s = send_from(source, port, head_of("/ahead", 1000) + std::string(600, 'a'));
    ASSERT_TRUE(s);
    ahead.push_back(std::move(*s));
  }
  ASSERT_TRUE(eventually([&] { return server->counters().open_connections == 2; }));

  auto newcomer = std::async(std::launch::async,
                             [&] { return reply_from("127.0.0.1", port, head_of("/new", 0)); });
  // It waits in the system's queue until a place frees, and is then served.
  ASSERT_TRUE(send_all(ahead[0], std::string(400, 'a')));
  EXPECT_EQ(echoed(read_until_closed(ahead[0], 10000))["path"], "/ahead");
  EXPECT_EQ(echoed(newcomer.get())["path"], "/new");
  ASSERT_TRUE(send_all(ahead[1], std::string(400, 'a')));
  EXPECT_EQ(echoed(read_until_closed(ahead[1], 10000))["path"], "/ahead");
  EXPECT_EQ(server->counters().refused_busy, 0u);
}

TEST(HttpServerRoom, AConnectionOverItsAddressShareWaitsForAPlace) {
  struct Case {
    const char* name;
    int address_wait_ms;
    bool place_frees;  // a request of its address ends while it waits
  };
  const Case cases[] = {
      {"a place frees in time", 60000, true},
      {"no place frees in time", 300, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpLimits limits = patient_limits();
    limits.max_connections_per_address = 2;
    limits.address_wait_ms = c.address_wait_ms;
    std::unique_ptr<HttpServer> server;
    HeldHandlers held;
    server = start_server(held.handler(), limits);
    ASSERT_TRUE(server);
    const auto port = server->port();

    // Its address's two places run handlers: neither is behind anything.
    std::vector<Socket> holders;
    for (int i = 0; i < 2; ++i) {
      auto s = send_from("127.0.0.2", port, head_of("/hold", 0));
      ASSERT_TRUE(s);
      holders.push_back(std::move(*s));
    }
    ASSERT_TRUE(eventually([&] { return held.entered() == 2; }));
    auto waiting = send_from("127.0.0.2", port, head_of("/waiting", 0));
    ASSERT_TRUE(waiting);
    if (c.place_frees) {
      ASSERT_TRUE(eventually([&] { return server->counters().queued_connections == 1; }));
      // Another address is not held up by the wait.
      EXPECT_EQ(body_of(reply_from("127.0.0.3", port, head_of("/other", 0))), "/other");
      held.release();
      EXPECT_EQ(body_of(read_until_closed(*waiting, 10000)), "/waiting");
      EXPECT_EQ(server->counters().refused_busy, 0u);
    } else {
      EXPECT_TRUE(is_busy_reply(read_until_closed(*waiting, 10000)));
      held.release();
    }
    for (auto& h : holders) EXPECT_EQ(body_of(read_until_closed(h, 10000)), "/hold");
  }
}

TEST(HttpServerRoom, AConnectionThatGivesWayWithinItsAddressIsTold) {
  HttpLimits limits = patient_limits();
  limits.max_connections_per_address = 2;
  auto server = start_server(echo, limits);
  ASSERT_TRUE(server);
  const auto port = server->port();
  // Two that have sent nothing, and one that has sent half its head.
  auto silent = connect_from("127.0.0.2", port);
  auto half = send_from("127.0.0.2", port, "GET /half HTTP/1.1\r\nHo");
  ASSERT_TRUE(silent && half);
  ASSERT_TRUE(eventually([&] { return server->counters().open_connections == 2; }));

  std::string served = reply_from("127.0.0.2", port, head_of("/third", 0));
  EXPECT_EQ(echoed(served)["path"], "/third");
  // The one furthest behind (the oldest of two heads) gave way, with a reply.
  EXPECT_TRUE(is_busy_reply(read_until_closed(*silent, 10000)));
  ASSERT_TRUE(send_all(*half, "st: x\r\n\r\n"));
  EXPECT_EQ(echoed(read_until_closed(*half, 10000))["path"], "/half");
}

TEST(HttpServerRoom, ABodyBehindItsPaceGivesItsBudgetToOneThatWaits) {
  struct Case {
    const char* name;
    std::size_t sent_first;  // of 800 KiB, by the one that holds the budget
    bool holder_gives_way;
  };
  constexpr std::size_t kBody = 800u * 1024u;
  const Case cases[] = {
      {"a trickle gives way", 1, true},
      {"a body on pace keeps its share", kBody * 6 / 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpLimits limits = patient_limits();
    limits.body_budget_bytes = 1u << 20;  // one 800 KiB body at a time
    limits.unbudgeted_body_bytes = 1024;
    auto server = start_server([](const HttpRequest& r) { return HttpResponse{200, kJson, r.path, {}}; }, limits);
    ASSERT_TRUE(server);
    const auto port = server->port();
    auto holder = send_from("127.0.0.2", port, head_of("/holder", kBody) + std::string(c.sent_first, 'h'));
    ASSERT_TRUE(holder);
    ASSERT_TRUE(eventually([&] { return server->counters().peak_body_budget_bytes == kBody; }));

    auto whole = std::async(std::launch::async, [&] {
      return reply_from("127.0.0.3", port, head_of("/whole", kBody) + std::string(kBody, 'w'));
    });
    if (c.holder_gives_way) {
      EXPECT_TRUE(is_busy_reply(read_until_closed(*holder, 10000)));
      EXPECT_EQ(body_of(whole.get()), "/whole");
    } else {
      ASSERT_TRUE(send_all(*holder, std::string(kBody - c.sent_first, 'h')));
      EXPECT_EQ(body_of(read_until_closed(*holder, 10000)), "/holder");
      EXPECT_EQ(body_of(whole.get()), "/whole");
      EXPECT_EQ(server->counters().refused_busy, 0u);
    }
  }
}

}  // namespace
}  // namespace carbunex
