// Helpers of the HTTP server's tests: a handler that echoes what the server
// read, a server started on a free port of 127.0.0.1, raw exchanges that
// send exactly the given bytes (and whether the server then ends the
// connection), and a poll for a state the server reaches on its own.
// Test-only.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/wait_test_support.h"
#include "platform/net/http_server.h"
#include "platform/net/socket.h"

namespace carbunex::testing {

inline constexpr const char* kJson = "application/json; charset=utf-8";

// The head of a POST that announces `content_length` bytes of body.
inline std::string head_of(std::string_view path, std::size_t content_length) {
  return "POST " + std::string(path) + " HTTP/1.1\r\nContent-Length: " + std::to_string(content_length) + "\r\n\r\n";
}

// Polls until `done` holds or 30 seconds pass.
template <class F>
bool eventually(F done) {
  return wait_until(done, std::chrono::seconds(30));
}

// Answers every request with what the server read, so tests can see it.
inline HttpResponse echo(const HttpRequest& req) {
  nlohmann::ordered_json headers = nlohmann::ordered_json::array();
  for (const auto& [n, v] : req.headers) headers.push_back({n, v});
  nlohmann::ordered_json j = {{"method", req.method}, {"path", req.path}, {"headers", headers}, {"body", req.body}};
  return HttpResponse{200, "application/json; charset=utf-8", j.dump(), {}};
}

inline std::unique_ptr<HttpServer> start_server(HttpServer::Handler h, HttpLimits limits = {},
                                                HttpServer::HeadCheck check = nullptr) {
  auto s = HttpServer::start("127.0.0.1", 0, std::move(h), limits, std::move(check));
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error());
  return s ? std::move(*s) : nullptr;
}

// An echoing server that counts in `handled` the requests it answers;
// `handled` must outlive it.
inline std::unique_ptr<HttpServer> counting_echo_server(std::atomic<int>& handled, HttpLimits limits) {
  return start_server(
      [&handled](const HttpRequest& r) {
        ++handled;
        return echo(r);
      },
      limits);
}

// A connection that has sent `bytes` and keeps its sending side open.
inline std::optional<Socket> open_and_send(std::uint16_t port, std::string_view bytes) {
  auto sock = connect_tcp("127.0.0.1", port, 2000);
  EXPECT_TRUE(sock.has_value());
  if (!sock) return std::nullopt;
  // The server may hang up before everything is sent (a refused request).
  (void)send_all(*sock, bytes);
  return std::move(*sock);
}

// A connection to 127.0.0.1:port from the loopback address `source` (such
// as 127.0.0.2, to stand for another machine), with the given receive
// buffer when not 0 (a small one makes a reader that takes little).
inline std::optional<Socket> connect_from(const char* source, std::uint16_t port, int receive_buffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  Socket sock(fd);
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    return std::nullopt;
  }
  return sock;
}

// A connection from `source` that has sent `bytes`; nullopt when either
// step fails.
inline std::optional<Socket> send_from(const char* source, std::uint16_t port, std::string_view bytes,
                                       int receive_buffer = 0) {
  auto sock = connect_from(source, port, receive_buffer);
  if (!sock || !send_all(*sock, bytes)) return std::nullopt;
  return sock;
}

// Everything the server sends until it closes; empty means "no reply".
inline std::string read_until_closed(const Socket& sock, int timeout_ms = 20000) {
  set_receive_timeout(sock, timeout_ms);
  std::string out;
  char buf[4096];
  for (;;) {
    auto n = receive_some(sock, buf, sizeof buf);
    if (!n || *n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

// The whole reply to `bytes` sent from `source`; empty when none came.
inline std::string reply_from(const char* source, std::uint16_t port, std::string_view bytes,
                              int timeout_ms = 10000) {
  auto s = send_from(source, port, bytes);
  return s ? read_until_closed(*s, timeout_ms) : std::string();
}

// Sends `first_bytes` from `source` and then one more byte every 50 ms until
// the server hangs up; returns what it sent back (empty: no reply).
inline std::string trickle_until_closed(const char* source, std::uint16_t port, std::string_view first_bytes) {
  auto sock = send_from(source, port, first_bytes);
  EXPECT_TRUE(sock) << "could not connect and send from " << source;
  if (!sock) return {};
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done.load() && send_all(*sock, "a")) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  std::string reply = read_until_closed(*sock, 20000);
  done = true;
  trickle.join();
  return reply;
}

// Sends raw bytes, optionally closes the sending side, and reads the whole
// reply until the server closes. An empty result means "no reply".
inline std::string raw_exchange(std::uint16_t port, std::string_view bytes, bool close_write = true) {
  auto sock = open_and_send(port, bytes);
  if (!sock) return {};
  if (close_write) ::shutdown(sock->fd(), SHUT_WR);
  return read_until_closed(*sock);
}

// What a server sent to a peer that keeps its sending side open, and
// whether the server then ended the connection by itself (a timed-out or
// reset read leaves `ended` false).
struct ReplyAndEnd {
  std::string reply;
  bool ended = false;
};
inline ReplyAndEnd reply_and_end(std::uint16_t port, std::string_view bytes, int timeout_ms = 10000) {
  ReplyAndEnd out;
  auto sock = open_and_send(port, bytes);
  if (!sock) return out;
  set_receive_timeout(*sock, timeout_ms);
  char buf[4096];
  for (;;) {
    auto n = receive_some(*sock, buf, sizeof buf);
    if (!n) return out;
    if (*n == 0) {
      out.ended = true;
      return out;
    }
    out.reply.append(buf, *n);
  }
}

// The status line of a raw reply, without its line end.
inline std::string status_line_of(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

// The JSON body of a raw reply; null when there is no head.
inline nlohmann::ordered_json echoed(const std::string& reply) {
  auto blank = reply.find("\r\n\r\n");
  if (blank == std::string::npos) return nullptr;
  return nlohmann::ordered_json::parse(reply.substr(blank + 4));
}

// The body of a raw reply.
inline std::string body_of(const std::string& reply) {
  auto blank = reply.find("\r\n\r\n");
  return blank == std::string::npos ? std::string() : reply.substr(blank + 4);
}

}  // namespace carbunex::testing
