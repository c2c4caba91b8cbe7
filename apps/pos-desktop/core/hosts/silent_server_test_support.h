// A server on 127.0.0.1 that takes every connection and never answers, as
// a sync server that hangs does: the calls sent to it wait until their
// client gives up, or until the test releases them, which closes every
// connection at once so they fail straight away. It counts the connections
// it took, so a test can tell how many calls are on the wire. Test-only.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"

namespace carbunex::testing {

class SilentServer {
 public:
  SilentServer() {
    auto listener = listen_tcp("127.0.0.1", 0);
    if (!listener) return;
    auto port = local_port(*listener);
    if (!port) return;
    port_ = *port;
    thread_ = std::thread([this, l = std::move(*listener)] {
      while (!released_.load()) {
        auto got = accept_within(l, 20);
        if (!got || !got->has_value()) continue;
        std::lock_guard<std::mutex> g(mu_);
        held_.push_back(std::move(**got));
        taken_.fetch_add(1);
      }
    });
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  ~SilentServer() { release(); }

  bool listening() const { return port_ != 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Connections taken so far.
  std::size_t taken() const { return taken_.load(); }

  // Stops listening and closes every connection: the calls waiting fail at
  // once, and later ones find nobody there.
  void release() {
    released_.store(true);
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> g(mu_);
    held_.clear();
  }

 private:
  std::uint16_t port_ = 0;
  std::atomic<bool> released_{false};
  std::atomic<std::size_t> taken_{0};
  std::mutex mu_;
  std::vector<Socket> held_;
  std::thread thread_;
};

}  // namespace carbunex::testing
