// Replies a handler sends later: a kept request holds no worker and no
// place of its address or of the server, so the same address is still
// answered while more requests are kept than either cap; a reply dropped
// unsent closes the connection unanswered, and a handler that neither
// answers nor keeps its reply gets the internal error.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/net/http_server.h"
#include "platform/net/http_server_test_support.h"

namespace carbunex {
namespace {

using carbunex::testing::body_of;
using carbunex::testing::eventually;
using carbunex::testing::head_of;
using carbunex::testing::raw_exchange;
using carbunex::testing::read_until_closed;
using carbunex::testing::send_from;

// Requests to /keep are kept for later, /drop are kept and dropped, /forget
// neither answered nor kept, /throw throw; any other is answered at once.
class Keeper {
 public:
  HttpServer::LaterHandler handler() {
    return [this](const HttpRequest& req, HttpLaterReply& reply) {
      if (req.path == "/keep" || req.path == "/drop") {
        std::lock_guard<std::mutex> g(mu_);
        (req.path == "/keep" ? kept_ : dropped_).push_back(std::move(reply));
        return;
      }
      if (req.path == "/forget") return;
      if (req.path == "/throw") throw std::runtime_error("boom");
      reply.send(HttpResponse{200, "text/plain", "now", {}});
    };
  }
  std::size_t kept() {
    std::lock_guard<std::mutex> g(mu_);
    return kept_.size() + dropped_.size();
  }
  // Answers every kept request from this (another) thread, drops the rest.
  void answer_all() {
    std::vector<HttpLaterReply> kept, dropped;
    {
      std::lock_guard<std::mutex> g(mu_);
      kept.swap(kept_);
      dropped.swap(dropped_);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
      kept[i].send(HttpResponse{200, "text/plain", "later " + std::to_string(i), {}});
    }
  }

 private:
  std::mutex mu_;
  std::vector<HttpLaterReply> kept_;
  std::vector<HttpLaterReply> dropped_;
};

TEST(HttpServerLaterReplies, KeptRequestsHoldNoPlaceAndAreAnsweredFromAnotherThread) {
  HttpLimits limits;
  limits.max_connections = 8;
  limits.max_connections_per_address = 4;
  limits.max_handlers_per_address = 2;
  limits.worker_threads = 2;
  Keeper keeper;
  auto server = HttpServer::start("127.0.0.1", 0, keeper.handler(), limits);
  ASSERT_TRUE(server.has_value()) << server.error();
  const std::uint16_t port = (*server)->port();

  // Three times the server's places, all from one address, one after
  // another (a burst past the address's cap is refused as ever).
  std::vector<Socket> waiting;
  for (std::size_t i = 0; i < 24; ++i) {
    auto sock = send_from("127.0.0.1", port, head_of(i % 6 == 5 ? "/drop" : "/keep", 0));
    ASSERT_TRUE(sock) << i;
    waiting.push_back(std::move(*sock));
    ASSERT_TRUE(eventually([&] { return keeper.kept() == i + 1; })) << i;
  }
  EXPECT_EQ((*server)->counters().open_connections, 0u);

  // The same address is answered at once, as is another.
  for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
    auto now = send_from(from, port, head_of("/now", 0));
    ASSERT_TRUE(now) << from;
    EXPECT_EQ(body_of(read_until_closed(*now)), "now") << from;
  }

  keeper.answer_all();
  int answered = 0;
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    std::string reply = read_until_closed(waiting[i]);
    if (i % 6 == 5) {
      EXPECT_EQ(reply, "") << "a dropped reply closes the connection unanswered";
    } else {
      EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
      EXPECT_EQ(body_of(reply).rfind("later ", 0), 0u) << reply;
      ++answered;
    }
  }
  EXPECT_EQ(answered, 20);
}

TEST(HttpServerLaterReplies, AHandlerThatNeitherAnswersNorKeepsItsReplyGetsTheInternalError) {
  Keeper keeper;
  auto server = HttpServer::start("127.0.0.1", 0, keeper.handler());
  ASSERT_TRUE(server.has_value()) << server.error();
  for (const char* path : {"/forget", "/throw"}) {
    std::string reply = raw_exchange((*server)->port(), head_of(path, 0));
    EXPECT_EQ(reply.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << path << ": " << reply;
    EXPECT_EQ(body_of(reply), R"({"ok":false,"error":"Error interno del servidor."})") << path;
  }
}

}  // namespace
}  // namespace carbunex
