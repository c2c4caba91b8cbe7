// The HTTP server under peers that hog it from one address or stop reading:
// one address holds at most its share of the places, a reply the peer does
// not read costs a buffer but no worker, a reply the peer stops taking is
// dropped, and refusals are told in the server's own words (413 and 503).
// Real sockets on 127.0.0.1, with 127.0.0.2 and 127.0.0.3 standing for
// other machines; limits are small so each test ends in a few seconds.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/net/http_server.h"
#include "platform/net/http_server_test_support.h"
#include "platform/net/socket.h"

namespace carbunex {
namespace {

using namespace carbunex::testing;

constexpr const char* kBusyBody = "{\"ok\":false,\"error\":\"Servidor ocupado: intente de nuevo en unos segundos.\"}";

// `count` connections from `source`, each of which has sent `bytes`; fewer
// when one could not be opened or sent.
std::vector<Socket> senders_from(const char* source, std::uint16_t port, int count, std::string_view bytes,
                                 int receive_buffer = 0) {
  std::vector<Socket> out;
  for (int i = 0; i < count; ++i) {
    auto s = send_from(source, port, bytes, receive_buffer);
    if (!s) break;
    out.push_back(std::move(*s));
  }
  return out;
}

// A server that answers /big with `big_bytes` of body and anything else
// with its path.
std::unique_ptr<HttpServer> big_reply_server(HttpLimits limits, std::size_t big_bytes) {
  return start_server(
      [big_bytes](const HttpRequest& r) {
        if (r.path == "/big") return HttpResponse{200, kJson, std::string(big_bytes, 'r'), {}};
        return HttpResponse{200, kJson, r.path, {}};
      },
      limits);
}

TEST(HttpServerPeers, OneAddressGivesWayWithinItsOwnShare) {
  HttpLimits limits;
  limits.max_connections = 8;
  limits.max_connections_per_address = 2;
  auto server = start_server(echo, limits);
  ASSERT_TRUE(server);
  const auto port = server->port();

  // Two from 127.0.0.2 that announce a body and never send it.
  std::vector<Socket> hogs = senders_from("127.0.0.2", port, 2, head_of("/hog", 100));
  ASSERT_EQ(hogs.size(), 2u);
  ASSERT_TRUE(eventually([&] { return server->counters().open_connections == 2; }));

  // A third from the same address takes the place of the oldest, which is
  // told the server is busy; the newest is served.
  auto third = send_from("127.0.0.2", port, head_of("/third", 2) + "ok");
  ASSERT_TRUE(third);
  std::string refused = read_until_closed(hogs[0], 5000);
  EXPECT_EQ(refused.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << refused.substr(0, 60);
  EXPECT_NE(refused.find("\r\nRetry-After: 2\r\n"), std::string::npos) << refused;
  EXPECT_EQ(body_of(refused), kBusyBody);
  EXPECT_EQ(echoed(read_until_closed(*third, 5000))["path"], "/third");

  // Another address is not touched by any of it.
  EXPECT_EQ(echoed(reply_from("127.0.0.3", port, head_of("/other", 0)))["path"], "/other");
  EXPECT_LE(server->counters().peak_open_connections, 3u);
}

TEST(HttpServerPeers, AnAddressWhoseRepliesAreAllUnreadIsToldBusyAndOthersAreServed) {
  HttpLimits limits;
  limits.max_connections = 8;
  limits.max_connections_per_address = 2;
  limits.address_wait_ms = 300;
  limits.worker_threads = 2;
  constexpr std::size_t kBig = 8u << 20;
  auto server = big_reply_server(limits, kBig);
  ASSERT_TRUE(server);
  const auto port = server->port();

  std::vector<Socket> unread = senders_from("127.0.0.2", port, 2, head_of("/big", 0), 4096);
  ASSERT_EQ(unread.size(), 2u);
  ASSERT_TRUE(eventually([&] { return server->counters().replies_in_delivery == 2; }));
  // Its places hold replies, not requests: nothing of its own gives way,
  // and the newest is told so once it has waited its time.
  auto third = connect_from("127.0.0.2", port);
  ASSERT_TRUE(third);
  std::string refused = read_until_closed(*third, 5000);
  EXPECT_EQ(refused.rfind("HTTP/1.1 503 ", 0), 0u) << refused.substr(0, 60);
  EXPECT_EQ(body_of(refused), kBusyBody);

  EXPECT_EQ(body_of(reply_from("127.0.0.3", port, head_of("/other", 0))), "/other");
}

TEST(HttpServerPeers, ANonReaderHoldsNoWorker) {
  HttpLimits limits;
  limits.worker_threads = 1;
  constexpr std::size_t kBig = 16u << 20;  // far more than the system buffers hold
  auto server = big_reply_server(limits, kBig);
  ASSERT_TRUE(server);

  auto reader = send_from("127.0.0.2", server->port(), head_of("/big", 0), 4096);
  ASSERT_TRUE(reader);
  ASSERT_TRUE(eventually([&] { return server->counters().replies_in_delivery == 1; }));

  // The one worker is free: a fresh request is answered while the big reply
  // waits, unread.
  HttpClientTimeouts timeouts;
  timeouts.receive_ms = 10000;
  auto small = http_request("127.0.0.1", server->port(), "GET", "/small", {}, "", timeouts);
  ASSERT_TRUE(small.has_value()) << small.error();
  EXPECT_EQ(small->body, "/small");
  EXPECT_EQ(server->counters().replies_in_delivery, 1u);

  // Once the peer reads, the whole reply arrives.
  std::string reply = read_until_closed(*reader, 20000);
  EXPECT_EQ(body_of(reply).size(), kBig);
}

TEST(HttpServerPeers, AReplyThePeerStopsTakingIsDropped) {
  HttpLimits limits;
  limits.send_stall_timeout_ms = 300;
  limits.worker_threads = 1;
  constexpr std::size_t kBig = 16u << 20;
  auto server = big_reply_server(limits, kBig);
  ASSERT_TRUE(server);

  auto reader = send_from("127.0.0.2", server->port(), head_of("/big", 0), 4096);
  ASSERT_TRUE(reader);
  // Not read for well over the stall time-out: the server lets it go.
  ASSERT_TRUE(eventually([&] { return server->counters().dropped_replies == 1; }));
  EXPECT_TRUE(eventually([&] { return server->counters().replies_in_delivery == 0; }));
  std::string got = read_until_closed(*reader, 5000);
  EXPECT_LT(got.size(), kBig) << "the reply should have been cut off";
  auto after = http_request("127.0.0.1", server->port(), "GET", "/after", {}, "");
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_EQ(after->body, "/after");
}

TEST(HttpServerPeers, ABodyTooSlowForItsLengthIsCutOffUnanswered) {
  HttpLimits limits;
  limits.receive_timeout_ms = 60000;  // each byte comes in time
  limits.request_timeout_ms = 60000;
  limits.body_grace_ms = 300;
  limits.min_body_bytes_per_second = 1000;  // 100 bytes: 0.4 s in all
  std::atomic<int> handled{0};
  auto server = counting_echo_server(handled, limits);
  ASSERT_TRUE(server);
  // 20 bytes a second: the body would need 5 s.
  EXPECT_EQ(trickle_until_closed("127.0.0.2", server->port(), head_of("/slow", 100)), "");
  EXPECT_EQ(handled.load(), 0);
}

TEST(HttpServerPeers, ABodyAboveTheLimitGetsTheServersTooLargeReply) {
  HttpLimits limits;
  limits.max_body_bytes = 1000;
  HttpRefusals refusals;
  refusals.too_large = HttpResponse{413, kJson, R"({"ok":false,"error":"Demasiado grande."})", {}};
  auto told = HttpServer::start("127.0.0.1", 0, echo, limits, nullptr, refusals);
  ASSERT_TRUE(told.has_value()) << told.error();
  auto silent = start_server(echo, limits);
  ASSERT_TRUE(silent);

  const std::string too_large = R"({"ok":false,"error":"Demasiado grande."})";
  struct Case {
    const char* name;
    HttpServer* server;
    std::string request;  // a refused one sends only its head
    std::string status;   // empty: no reply
    std::string body;
  };
  const Case cases[] = {
      {"at the limit", told->get(), head_of("/", 1000) + std::string(1000, 'b'), "HTTP/1.1 200 OK\r\n", ""},
      {"one above, with a reply", told->get(), head_of("/", 1001), "HTTP/1.1 413 Payload Too Large\r\n", too_large},
      {"far above, with a reply", told->get(), head_of("/", 1u << 30), "HTTP/1.1 413 Payload Too Large\r\n",
       too_large},
      {"one above, without one", silent.get(), head_of("/", 1001), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reply = raw_exchange(c.server->port(), c.request);
    if (c.status.empty()) {
      EXPECT_EQ(reply, "");
      continue;
    }
    EXPECT_EQ(reply.rfind(c.status, 0), 0u) << reply.substr(0, 60);
    if (!c.body.empty()) {
      EXPECT_EQ(body_of(reply), c.body);
    }
  }
}

}  // namespace
}  // namespace carbunex
