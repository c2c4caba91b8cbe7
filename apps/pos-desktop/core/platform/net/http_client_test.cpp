/*
 * Exercises the client against the program's HttpServer for well-formed round trips and against
 * RawServer for replies a real server would not send. Each RawServer listens on a system-chosen
 * local port and answers from its own thread until destroyed, so a case needs only its port.
 */
#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/net/http_server.h"
#include "platform/net/port_test_support.h"
#include "platform/net/socket.h"

namespace carbunex {
namespace {

// A listener that answers each connection with fixed bytes (after reading
// the request head), then closes; for replies a real server never sends.
class RawServer {
 public:
  explicit RawServer(std::string reply, bool answer = true) : reply_(std::move(reply)), answer_(answer) {
    // Port 0 lets the system pick a free port, read back through local_port.
    auto s = listen_tcp("127.0.0.1", 0);
    EXPECT_TRUE(s.has_value());
    listener_ = std::move(*s);
    port_ = *local_port(listener_);
    thread_ = std::thread([this] {
      while (!stop_) {
        // Accept waits at most 20 ms, so stop_ is checked often and the destructor's join returns
        // promptly.
        auto conn = accept_within(listener_, 20);
        if (!conn || !conn->has_value()) continue;
        Socket c = std::move(**conn);
        std::string got;
        char buf[1024];
        set_receive_timeout(c, 2000);
        // Reads until the request head ends, the peer closes or two seconds pass, so the fixed
        // reply goes out only after the client has sent its head.
        while (got.find("\r\n\r\n") == std::string::npos) {
          auto n = receive_some(c, buf, sizeof buf);
          if (!n || *n == 0) break;
          got.append(buf, *n);
        }
        if (!answer_) {
          // Hold the connection open, silent, until the test ends.
          while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        (void)send_all(c, reply_);
      }
    });
  }
  ~RawServer() {
    // stop_ is set before join so both the accept loop and the silent wait end.
    stop_ = true;
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  std::string reply_;
  bool answer_;
  Socket listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(HttpClient, RoundTripWithHeadersAndBody) {
  HttpRequest seen;
  auto server = HttpServer::start("127.0.0.1", 0, [&](const HttpRequest& r) {
    seen = r;
    // The extra header value " v " comes back trimmed as "v" through the client's head parsing.
    return HttpResponse{201, "application/json; charset=utf-8", "{\"ok\":true}", {{"X-Extra", " v "}}};
  });
  ASSERT_TRUE(server.has_value());
  std::uint16_t port = (*server)->port();

  auto reply = http_request("127.0.0.1", port, "POST", "/rpc?a=1", {{"X-Pairing-Key", "4821"}}, "{\"m\":1}");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->body, "{\"ok\":true}");
  EXPECT_EQ(reply->header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(reply->header("x-extra"), "v");
  EXPECT_EQ(reply->header("connection"), "close");

  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/rpc?a=1");
  EXPECT_EQ(seen.body, "{\"m\":1}");
  EXPECT_EQ(seen.header("host"), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(seen.header("x-pairing-key"), "4821");
  // {"m":1} is seven bytes, the length the client announced.
  EXPECT_EQ(seen.header("content-length"), "7");

  // A Host given by the caller replaces the default one; an empty body is
  // announced as 0.
  auto other = http_request("127.0.0.1", port, "GET", "/", {{"Host", "example.com"}}, "");
  ASSERT_TRUE(other.has_value()) << other.error();
  EXPECT_EQ(seen.header("host"), "example.com");
  EXPECT_EQ(seen.header("content-length"), "0");
  // Exactly one Host header: the caller's replaced the default rather than being added beside it.
  int hosts = 0;
  for (const auto& h : seen.headers) hosts += h.first == "host";
  EXPECT_EQ(hosts, 1);
}

TEST(HttpClient, BadRepliesAreFailures) {
  // "" and the head without a blank line fail for lacking a reply head, "hello" lacks a status
  // line, and the cut-short body holds 3 of the 10 announced bytes.
  const std::pair<const char*, std::string> cases[] = {
      {"nothing at all", ""},
      {"head without the blank line", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"},
      {"not HTTP", "hello\r\n\r\n"},
      {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    RawServer raw(bytes);
    auto reply = http_exchange("127.0.0.1", raw.port(), "GET", "/", {}, "");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().kind, HttpFailure::bad_reply);
  }
  // Without a length the body runs to the end of the stream; extra bytes
  // past an announced length are dropped.
  RawServer loose("HTTP/1.1 404 Not Found\r\n\r\n{\"a\":1}");
  auto reply = http_exchange("127.0.0.1", loose.port(), "GET", "/", {}, "");
  ASSERT_TRUE(reply.has_value());
  // A 404 is a valid reply, not a failure; status codes are left to the caller.
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(reply->body, "{\"a\":1}");
  RawServer extra("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokjunk");
  reply = http_exchange("127.0.0.1", extra.port(), "GET", "/", {}, "");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->body, "ok");
}

TEST(HttpClient, TransportFailuresSayWhere) {
  const std::uint16_t closed_port = testing::closed_port();
  auto refused = http_exchange("127.0.0.1", closed_port, "GET", "/", {}, "");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, HttpFailure::connect);
  auto worded = http_request("127.0.0.1", closed_port, "GET", "/", {}, "");
  ASSERT_FALSE(worded.has_value());
  // rfind at position 0 checks that the message starts with the expected prefix.
  EXPECT_EQ(worded.error().rfind("No se pudo conectar con 127.0.0.1:" + std::to_string(closed_port) + ": ", 0), 0u)
      << worded.error();

  // A server that never answers ends the call at the receive time-out.
  RawServer silent("", false);
  HttpClientTimeouts quick;
  // Shortened to 200 ms so the silent server fails the call quickly.
  quick.receive_ms = 200;
  auto slow = http_exchange("127.0.0.1", silent.port(), "GET", "/", {}, "", quick);
  ASSERT_FALSE(slow.has_value());
  EXPECT_EQ(slow.error().kind, HttpFailure::receive);
}

TEST(HttpClient, OversizedReplyIsRefused) {
  RawServer big("HTTP/1.1 200 OK\r\n\r\n" + std::string(64 * 1024, 'x'));
  // The 64 KiB body exceeds the 1024-byte limit passed as the last argument.
  auto reply = http_exchange("127.0.0.1", big.port(), "GET", "/", {}, "", {}, 1024);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().kind, HttpFailure::bad_reply);
}

}  // namespace
}  // namespace carbunex
