/*
 * Tests JsonTextWriter against the JSON library. Each case writes one value through the writer,
 * then either compares the text with what OrderedJson dumps or parses it back with Json and checks
 * the value. Strings must carry the library's escapes, and doubles must read back to the same
 * value with the same sign. Malformed UTF-8 must still give parseable text. Objects and arrays
 * built by begin, key and end calls must match a library object built in the same key order.
 */
#include "base/json_text_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json_decode.h"

namespace carbunex {
namespace {

// A fresh writer for each value, so no state carries between cases; the auto&& parameter passes
// the argument to whichever value() it selects.
std::string written(auto&& v) {
  JsonTextWriter w;
  w.value(v);
  return w.take();
}

// Texts come out with exactly the escapes the JSON library writes.
TEST(JsonTextWriter, StringsAsTheLibraryWritesThem) {
  // The text built with an explicit length of 13 keeps its embedded NUL, which a plain literal
  // would cut short.
  const std::string kTexts[] = {"",
                                "Franela básica",
                                "comillas \" y barra \\ y /",
                                "salto\nretorno\rtab\tretroceso\bpágina\f",
                                "control \x01 \x1f y DEL \x7f",
                                std::string("nulo \0 dentro", 13),
                                "ñ á € 👕"};
  // Passing a string_view with the full length is what lets the NUL reach the writer.
  for (const std::string& t : kTexts) EXPECT_EQ(written(std::string_view(t)), OrderedJson(t).dump()) << t;
}

// Numbers read back as the same values; whole doubles keep ".0" as the
// library writes them; NaN and infinities are null.
TEST(JsonTextWriter, NumbersReadBackAsTheSameValues) {
  const double kDoubles[] = {0.0, -0.0, 15.0, 6.5, 0.1, 1e-7, 123456.789, 1e300, -2.5e-300, 1e21, 45.67,
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()};
  for (double d : kDoubles) {
    const std::string text = written(d);
    const Json back = Json::parse(text);
    // A whole double must come back as a float, not an integer, which is why 15.0 is written with
    // its ".0".
    ASSERT_TRUE(back.is_number_float()) << text;
    EXPECT_EQ(back.get<double>(), d) << text;
    // Equality alone treats -0.0 and 0.0 as the same, so the sign bit is checked too.
    EXPECT_EQ(std::signbit(back.get<double>()), std::signbit(d)) << text;
  }
  EXPECT_EQ(written(15.0), "15.0");
  EXPECT_EQ(written(6.5), OrderedJson(6.5).dump());
  EXPECT_EQ(written(0.1), OrderedJson(0.1).dump());
  EXPECT_EQ(written(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(written(-std::numeric_limits<double>::infinity()), "null");
  // The int64 extremes must be spelled exactly as the library spells them.
  for (std::int64_t i : {std::int64_t{0}, std::int64_t{-7}, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max()}) {
    EXPECT_EQ(written(i), OrderedJson(i).dump());
  }
}

// A malformed byte becomes U+FFFD and the rest of the text stays.
TEST(JsonTextWriter, MalformedUtf8IsReplacedNotFatal) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case kCases[] = {
      {"a\xFF" "b", "a" + r + "b"},
      {"\xC0\xAF", r + r},                     // overlong slash
      {"\xED\xA0\x80", r + r + r},             // a surrogate
      {"\xE2\x82" "a", r + r + "a"},           // cut short
      {"\xF4\x90\x80\x80", r + r + r + r},     // above U+10FFFF
      {"ok \xE2\x82\xAC", "ok \xE2\x82\xAC"},  // the euro sign stays
  };
  for (const Case& c : kCases) {
    const std::string text = written(std::string_view(c.in));
    Json parsed;
    // The text must parse even when the input was not valid UTF-8.
    ASSERT_NO_THROW(parsed = Json::parse(text)) << text;
    EXPECT_EQ(parsed.get<std::string>(), c.out);
  }
}

// Writing order and the expected object's insertion order are both a, d, e. An empty optional must
// write null, a set optional must write its value, and an empty array and object must be written
// with no stray separators.
TEST(JsonTextWriter, NestedContainersMatchTheLibrary) {
  JsonTextWriter w;
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.value(std::int64_t{1});
  w.value(std::optional<double>{});
  w.begin_object();
  w.key("b");
  w.value(std::optional<std::int64_t>{2});
  w.key("c");
  w.begin_array();
  w.end_array();
  w.end_object();
  w.end_array();
  w.key("d");
  w.value(true);
  w.key("e");
  w.begin_object();
  w.end_object();
  w.end_object();
  OrderedJson expected = OrderedJson::object();
  expected["a"] = OrderedJson::array({1, nullptr, OrderedJson{{"b", 2}, {"c", OrderedJson::array()}}});
  expected["d"] = true;
  expected["e"] = OrderedJson::object();
  EXPECT_EQ(w.take(), expected.dump());
}

}  // namespace
}  // namespace carbunex
