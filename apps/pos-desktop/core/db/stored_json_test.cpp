#include "db/stored_json.h"

#include <gtest/gtest.h>

#include "base/json_decode.h"
#include "db/sqlite.h"

namespace carbunex {
namespace {

// The check must say exactly what the JSON reader says, for texts SQLite
// passes and for texts it refuses.
TEST(StoredJson, ReadsExactlyWhatTheJsonReaderReads) {
  auto conn = Connection::open(":memory:");
  ASSERT_TRUE(conn) << conn.error();
  const std::string texts[] = {
      R"({"items":[{"qty":1,"variant_uuid":"V1"}],"total_usd":21.25})",
      R"({"name":"Blusa \"roja\" ñandú 👚"})",
      "null",
      "[1,2]  ",
      "{dañado",
      R"({"a":1,})",
      R"({"a":01})",
      "\"a\x01b\"",
      "\"\xFF\"",                 // not UTF-8
      "\"\xC0\xAF\"",             // overlong
      "\"\xED\xA0\x80\"",         // an encoded surrogate
      "\"\xF4\x90\x80\x80\"",     // above U+10FFFF
      "\"\xE2\x82\"",             // cut short
      R"("\ud800")",              // a lone surrogate escape
      R"("\udc00x")",
      R"("\ud83d\udc5a")",        // a pair
      R"("\u00f1\t")",
      R"("\\u0041")",             // an escaped backslash, then u
      R"({"a":1}{})",
  };
  for (const std::string& t : texts) {
    auto valid = conn->query_int("SELECT json_valid(?1)", {t});
    ASSERT_TRUE(valid) << valid.error();
    EXPECT_EQ(stored_json_reads(t, *valid == 1), Json::accept(t)) << t;
  }
}

TEST(StoredJson, Utf8IsCheckedStrictly) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"", true},          {"abc", true},          {"ñ", true},           {"€", true},
      {"👚", true},        {"\xF4\x8F\xBF\xBF", true}, {"\x80", false},   {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false}, {"\xED\xBF\xBF", false}, {"\xF0\x8F\xBF\xBF", false}, {"\xF5\x80\x80\x80", false},
      {"ñ\xC3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_utf8(c.text), c.ok) << c.text;
}

}  // namespace
}  // namespace carbunex
