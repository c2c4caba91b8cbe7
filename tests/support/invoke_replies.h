// Small readers of /__invoke replies and a port with nothing behind it,
// shared by the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/net/http_server.h"

namespace carbunex::testing {

// The error text of a failed reply, or a note saying it did not fail.
inline std::string error_of(const nlohmann::json& reply) {
  if (!reply.is_object() || reply.value("ok", true)) return "(no error: " + reply.dump() + ")";
  return reply["error"].get<std::string>();
}

// The result of a successful reply (null, with a test failure, otherwise).
inline nlohmann::json result_of(const nlohmann::json& reply) {
  EXPECT_TRUE(reply.is_object() && reply.value("ok", false)) << reply.dump();
  return reply.is_object() && reply.contains("result") ? reply["result"] : nlohmann::json();
}

// A port that was free a moment ago: the rate sources point there so that a
// fetch never leaves the machine.
inline std::uint16_t closed_port() {
  auto s = HttpServer::start("127.0.0.1", 0, [](const HttpRequest&) { return HttpResponse{}; });
  return s ? (*s)->port() : 1;
}

}  // namespace carbunex::testing
