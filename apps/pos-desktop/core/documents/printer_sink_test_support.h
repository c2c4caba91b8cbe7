// Test-only network printer: listens on 127.0.0.1, accepts one connection
// and keeps every byte it receives until the sender closes. The bytes come
// back through `received`, read on a thread of its own; no connection
// within 60 s (a job through a print scheduler is slow on a busy machine)
// reads as "<no connection>".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <string>

#include "platform/net/socket.h"

namespace carbunex::testing {

struct PrinterSink {
  Socket listener;
  std::uint16_t port = 0;
  std::future<std::string> received;

  PrinterSink() {
    auto l = listen_tcp("127.0.0.1", 0);
    EXPECT_TRUE(l);
    listener = std::move(*l);
    port = *local_port(listener);
    received = std::async(std::launch::async, [this] {
      auto conn = accept_within(listener, 60000);
      if (!conn || !*conn) return std::string("<no connection>");
      std::string all;
      char buf[4096];
      while (true) {
        auto n = receive_some(**conn, buf, sizeof buf);
        if (!n || *n == 0) break;
        all.append(buf, *n);
      }
      return all;
    });
  }

  // The printer name that sends to this sink.
  std::string name() const { return "tcp://127.0.0.1:" + std::to_string(port); }
};

}  // namespace carbunex::testing
