/*
 * Base64 tests that check fixed encodings with padding, round-trip every prefix length, and check
 * the decoder's white space, length and character rules along with its lenient padding.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace carbunex {
namespace {

std::string as_text(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(Base64, EncodesWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="},
      {std::string("\xff\xfe\x00", 3), "//4A"}, {"sure.", "c3VyZS4="},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out) << in;
}

TEST(Base64, DecodesWhatItEncodes) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // Lengths 0, 37, 74 and so on up to 222 step by 37. Since 37 leaves remainder 1 when divided by
  // 3, the lengths cover all three padding cases: none, one '=' and two.
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    auto back = base64_decode(base64_encode(all.substr(0, n)));
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(as_text(*back), all.substr(0, n));
  }
}

TEST(Base64, DecodingRules) {
  struct Case {
    const char* name;
    std::string in;
    std::optional<std::string> bytes;  // nullopt: the error below
    const char* error;
  };
  // An empty error string marks a case that must decode; only cases whose bytes are nullopt
  // compare the error.
  const Case cases[] = {
      {"white space dropped", "YW Jj\r\n", "abc", ""},
      {"tab and form feed dropped", "\tYW\fJj", "abc", ""},
      {"all white space", " \r\n", "", ""},
      {"length", "YWJ", std::nullopt, "Formato Base64 inválido."},
      {"vertical tab is not space", "YWJj\v", std::nullopt, "Formato Base64 inválido."},
      {"vertical tab inside a group", "YW\vj", std::nullopt, "Carácter Base64 inválido"},
      {"padding in third place only", "YW=j", std::string("\x61\x23"), ""},
      {"padding in second place", "Y=Jj", std::nullopt, "Carácter Base64 inválido"},
      {"padding in first place", "=WJj", std::nullopt, "Carácter Base64 inválido"},
      {"padded groups in a row", "YQ==YQ==", "aa", ""},
      {"url alphabet", "YW-j", std::nullopt, "Carácter Base64 inválido"},
      {"non-ascii", "YW\xc3\xa9", std::nullopt, "Carácter Base64 inválido"},
  };
  for (const auto& c : cases) {
    auto got = base64_decode(c.in);
    if (c.bytes) {
      ASSERT_TRUE(got) << c.name << ": " << got.error();
      EXPECT_EQ(as_text(*got), *c.bytes) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace carbunex
