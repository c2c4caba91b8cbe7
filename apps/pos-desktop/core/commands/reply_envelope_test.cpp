/*
 * Tests pin the command wire format: the exact bytes of success and error replies, including
 * replies that carry malformed UTF-8. They also check that repair_utf8 agrees with the JSON
 * library's replacing writer on valid and broken inputs, and which calls read_command_request
 * accepts or refuses and with which message. A last test sends a damaged name written into a test
 * database through the dispatcher and reads it back as JSON. Table-driven tests run each case
 * under SCOPED_TRACE, so a failure names its case.
 */
#include "commands/reply_envelope.h"

#include <gtest/gtest.h>

#include "db/test_support.h"

namespace carbunex {
namespace {

// One reply and the text reply_envelope must make of it, compared byte for byte, so key order and
// escaping are part of the expectation.
struct EnvelopeCase {
  const char* name;
  CommandReply reply;
  std::string wire;  // the exact bytes both hosts send
};

// Error replies put "error" before "ok" because the library writes the object with its keys
// sorted, while success replies are joined by hand with "ok" first; the cases fix both orders.
TEST(ReplyEnvelope, WireBytesOfEveryKindOfReply) {
  const EnvelopeCase cases[] = {
      {"result", {true, R"([{"id":1,"full_name":"Dueño"}])", {}}, R"({"ok":true,"result":[{"id":1,"full_name":"Dueño"}]})"},
      {"null result", {true, "null", {}}, R"({"ok":true,"result":null})"},
      {"error", {false, {}, "PIN incorrecto."}, R"({"error":"PIN incorrecto.","ok":false})"},
      {"error with quotes and a line end", {false, {}, "dijo \"no\"\nfin"}, R"({"error":"dijo \"no\"\nfin","ok":false})"},
      {"bad UTF-8 in the error", {false, {}, "Nombre \xff\xfe roto"}, "{\"error\":\"Nombre \xEF\xBF\xBD\xEF\xBF\xBD roto\",\"ok\":false}"},
      {"error cut inside a character", {false, {}, "caf\xc3"}, "{\"error\":\"caf\xEF\xBF\xBD\",\"ok\":false}"},
      {"bad UTF-8 in the result", {true, "[\"caf\xe9\",\"ok\"]", {}}, "{\"ok\":true,\"result\":[\"caf\xEF\xBF\xBD\",\"ok\"]}"},
      {"result cut inside a character", {true, "\"\xe2\x82\"", {}}, "{\"ok\":true,\"result\":\"\xEF\xBF\xBD\"}"},
  };
  // Each case must match its bytes and also parse back as JSON, so a repaired reply stays readable
  // by the page.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string wire;
    ASSERT_NO_THROW(wire = reply_envelope(c.reply));
    EXPECT_EQ(wire, c.wire);
    EXPECT_FALSE(Json::parse(wire, nullptr, false).is_discarded()) << "not JSON: " << wire;
  }
  // The accented message passes through unescaped, because error_envelope dumps without forcing
  // ASCII.
  EXPECT_EQ(error_envelope("Método no permitido."), R"({"error":"Método no permitido.","ok":false})");
}

// Repaired text is what the JSON library's replacing writer makes of the
// same bytes, so a result and an error show a damaged value alike.
TEST(ReplyEnvelope, RepairReplacesLikeTheJsonWriter) {
  // The inputs cover plain and multibyte text, lone and cut-off sequences, overlong forms, a
  // surrogate, leads past the last code point and valid text that ends a string.
  const std::string texts[] = {
      "plain ascii",     "ñandú €5 😀",      "\xff",           "\x80 lone continuation",
      "a\xc3",           "\xc3\x28",         "\xe0\x80\x80",   "\xed\xa0\x80 surrogate",
      "\xf4\x90\x80\x80", "\xf0\x9f\x98",    "\xf0\x9f\x98x",  "\xc0\xaf overlong",
      "\xe2\x82 then \xe2\x82\xac", "\xf5\xf6\xf7\xf8", "ok\xed\x9f\xbf",
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t);
    // Wrapping repair_utf8's output in quotes compares it with the library's output only because
    // none of these texts has a quote, backslash or control character that the writer would
    // escape.
    std::string by_library = Json(t).dump(-1, ' ', false, Json::error_handler_t::replace);
    EXPECT_EQ("\"" + repair_utf8(t) + "\"", by_library);
  }
}

// With cmd empty the call must fail with exactly error; otherwise args is compared with the
// library's default dump, which sorts keys.
struct RequestCase {
  std::string text;
  std::string cmd;    // empty: refused
  std::string args;   // as JSON text
  std::string error;
};

// Covers absent args defaulting to {}, extra top-level keys ignored, empty and trailing text, a
// non-object body, a missing or non-string cmd, null or array args, and invalid UTF-8 in a call,
// which the parser refuses instead of repairing.
TEST(ReplyEnvelope, CallsAreReadOrRefusedWithTheirReason) {
  const RequestCase cases[] = {
      {R"({"cmd":"list_users_public"})", "list_users_public", "{}", ""},
      {R"({"cmd":"login_with_pin","args":{"userId":1,"pin":"0000"},"extra":true})", "login_with_pin",
       R"({"pin":"0000","userId":1})", ""},
      {"", "", "", "Solicitud inválida: el cuerpo no es JSON válido."},
      {"{\"cmd\":\"x\"} trailing", "", "", "Solicitud inválida: el cuerpo no es JSON válido."},
      {"[1]", "", "", "Solicitud inválida: el cuerpo debe ser un objeto JSON."},
      {R"({"args":{}})", "", "", "Solicitud inválida: falta el nombre del comando (\"cmd\") o no es un texto."},
      {R"({"cmd":["x"]})", "", "", "Solicitud inválida: falta el nombre del comando (\"cmd\") o no es un texto."},
      {R"({"cmd":"x","args":null})", "", "", "Solicitud inválida: los argumentos (\"args\") deben ser un objeto JSON."},
      {R"({"cmd":"x","args":[1]})", "", "", "Solicitud inválida: los argumentos (\"args\") deben ser un objeto JSON."},
      {"{\"cmd\":\"caf\xe9\"}", "", "", "Solicitud inválida: el cuerpo no es JSON válido."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto call = read_command_request(c.text);
    if (c.cmd.empty()) {
      ASSERT_FALSE(call.has_value());
      EXPECT_EQ(call.error(), c.error);
    } else {
      ASSERT_TRUE(call.has_value()) << call.error();
      EXPECT_EQ(call->cmd, c.cmd);
      // In the second case "pin" comes before "userId" because of that sorting, and the unknown
      // "extra" key is not carried into args.
      EXPECT_EQ(call->args.dump(), c.args);
    }
  }
}

// A damaged name in the store reaches a command's result: nothing is thrown
// out of the dispatcher or the codec, and the page reads the name with
// U+FFFD where the bad bytes were.
TEST(ReplyEnvelope, DamagedStoredTextNeverBreaksTheReply) {
  carbunex::testing::TempDir dir;
  carbunex::testing::ScopedEnv appdata{"LOCALAPPDATA", dir.path().string()};
  auto db = carbunex::testing::open_test_db(dir);
  ASSERT_NE(db, nullptr);
  {
    // The write runs in its own block, so the store's lock is released before the dispatcher runs
    // a command on the same database.
    auto lock = db->lock();
    ASSERT_TRUE(lock.has_value()) << lock.error();
    // The bound text stores bytes that are not valid UTF-8 as user 1's full name.
    auto written = lock->conn().execute("UPDATE users SET full_name = ?1 WHERE id = 1",
                                        {std::string("Due\xf1o \xff roto")});
    ASSERT_TRUE(written.has_value()) << written.error();
  }
  SessionState session;
  UnavailableForwarder forwarder;
  Dispatcher dispatcher{CommandContext{*db, session, forwarder}};

  std::string wire;
  ASSERT_NO_THROW(wire = reply_envelope(dispatcher.invoke("list_users_public", Json::object())));
  Json parsed = Json::parse(wire, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << wire;
  ASSERT_EQ(parsed.value("ok", false), true) << wire;
  // Each of the two broken spots becomes one U+FFFD, and the text around them survives.
  EXPECT_EQ(parsed["result"][0]["full_name"], "Due\xEF\xBF\xBDo \xEF\xBF\xBD roto");
}

}  // namespace
}  // namespace carbunex
