// A scripted main register for the client's tests: a real listener on
// 127.0.0.1 (a free port) whose thread takes one connection at a time,
// reads the whole request (head and announced body), records it and writes
// the raw reply the test's handler gives, then closes. closed_port() comes
// with it, for calls that must find nobody. Test-only.
#pragma once

#include <atomic>
#include <charconv>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/port_test_support.h"
#include "platform/net/socket.h"

namespace carbunex::testing {

struct RecordedRequest {
  std::string head;  // up to and including the blank line
  std::string body;
  std::string method_line() const { return head.substr(0, head.find("\r\n")); }
};

// Raw reply bytes; none closes the connection without writing anything.
using ScriptedReply = std::function<std::optional<std::string>(const RecordedRequest&)>;

inline std::string http_reply(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class ScriptedServer {
 public:
  explicit ScriptedServer(ScriptedReply reply, std::uint16_t port = 0) : reply_(std::move(reply)) {
    auto l = listen_tcp("127.0.0.1", port);
    if (!l) {
      error_ = l.error();
      return;
    }
    listener_ = std::move(*l);
    port_ = local_port(listener_).value_or(0);
    thread_ = std::thread([this] { serve(); });
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  ~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  bool listening() const { return port_ != 0; }
  const std::string& error() const { return error_; }
  std::uint16_t port() const { return port_; }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      auto c = accept_within(listener_, 50);
      if (!c || !*c) continue;
      Socket conn = std::move(**c);
      set_receive_timeout(conn, 5000);
      RecordedRequest req;
      if (!read_request(conn, req)) continue;
      {
        std::lock_guard<std::mutex> g(mutex_);
        requests_.push_back(req);
      }
      if (auto bytes = reply_(req)) (void)send_all(conn, *bytes);
    }
  }

  static bool read_request(const Socket& conn, RecordedRequest& req) {
    std::string data;
    char buf[8192];
    std::size_t blank = std::string::npos;
    while ((blank = data.find("\r\n\r\n")) == std::string::npos) {
      auto n = receive_some(conn, buf, sizeof buf);
      if (!n || *n == 0) return false;
      data.append(buf, *n);
    }
    req.head = data.substr(0, blank + 4);
    std::size_t length = 0;
    auto at = req.head.find("Content-Length: ");
    if (at != std::string::npos) {
      const char* p = req.head.data() + at + 16;
      std::from_chars(p, req.head.data() + req.head.size(), length);
    }
    req.body = data.substr(blank + 4);
    while (req.body.size() < length) {
      auto n = receive_some(conn, buf, sizeof buf);
      if (!n || *n == 0) return false;
      req.body.append(buf, *n);
    }
    return true;
  }

  ScriptedReply reply_;
  Socket listener_;
  std::uint16_t port_ = 0;
  std::string error_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace carbunex::testing
