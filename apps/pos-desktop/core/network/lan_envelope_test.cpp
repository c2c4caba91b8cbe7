// Writing the reply envelope of /rpc: its own key order, the result's
// sorted objects, and values JSON cannot carry.
#include "network/lan_envelope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace carbunex {
namespace {

// Each case compares the whole body, so the envelope's key order is checked along with its values.
TEST(RpcReplyBody, KeepsItsOwnKeyOrderAndNeverFailsToWrite) {
  struct Case {
    const char* name;
    Outcome<Json> outcome;
    const char* body;
  };
  // The record comes back with a before b, a NaN result is written as null, and the stray 0xFF
  // byte becomes the three UTF-8 bytes of U+FFFD.
  const Case cases[] = {
      {"a record", Json{{"b", 1}, {"a", "x"}}, R"({"ok":true,"result":{"a":"x","b":1},"error":null})"},
      {"nothing", Json(nullptr), R"({"ok":true,"result":null,"error":null})"},
      {"a number that is not finite", Json(std::nan("")), R"({"ok":true,"result":null,"error":null})"},
      {"an error", fail("PIN incorrecto."), R"({"ok":false,"result":null,"error":"PIN incorrecto."})"},
      {"an error that is not UTF-8", fail(std::string("BD \xff")),
       "{\"ok\":false,\"result\":null,\"error\":\"BD \xEF\xBF\xBD\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rpc_reply_body(c.outcome), c.body);
  }
}

// The keys are given out of order here and are still read by name.
TEST(RpcRequestEnvelope, ReadsTheTokenAndTheTerminal) {
  auto r = read_rpc_request(R"({"auth_token":"abc","method":"m","params":[1],"terminal_name":" Caja #2 "})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->method, "m");
  EXPECT_EQ(r->params, Json::array({1}));
  EXPECT_EQ(r->terminal_name, " Caja #2 ") << "trimmed by the dispatcher, not the reader";
  EXPECT_EQ(r->auth_token, "abc");

  // Only method is required: absent params read as null, an absent terminal as empty, and a null
  // token as none.
  auto bare = read_rpc_request(R"({"method":"m","auth_token":null})");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_TRUE(bare->params.is_null());
  EXPECT_EQ(bare->terminal_name, "");
  EXPECT_FALSE(bare->auth_token);
}

}  // namespace
}  // namespace carbunex
