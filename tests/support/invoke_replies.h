// Small readers of /__invoke replies, shared by the end-to-end tests, and
// closed_port() (a port with nothing behind it) for them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/net/port_test_support.h"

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

}  // namespace carbunex::testing
