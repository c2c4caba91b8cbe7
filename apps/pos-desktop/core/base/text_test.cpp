#include "base/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace carbunex {
namespace {

TEST(TextFormatTest, FormatMoneyCases) {
  struct Case {
    double in;
    const char* out;
  };
  const Case cases[] = {
      {2345.5, "2.345,50"},       {0.005, "0,01"},   {-2345.678, "-2.345,68"}, {-0.004, "0,00"},
      {-0.00495, "-0,00"},        {999999.999, "1.000.000,00"},                  {0.0, "0,00"},
      {9876543.21, "9.876.543,21"}, {100.0, "100,00"}, {1000.0, "1.000,00"},
      {std::nan(""), "0,00"},     {std::numeric_limits<double>::infinity(), "0,00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_money(c.in), c.out) << c.in;
}

TEST(TextFormatTest, CountsCharactersNotBytes) {
  EXPECT_EQ(char_count("Ñandú"), 5u);
  EXPECT_EQ(take_chars("Ñandú", 2), "Ña");
  EXPECT_EQ(take_chars("abc", 9), "abc");
  EXPECT_EQ(repeat_char(U'=', 3), "===");
  EXPECT_EQ(repeat_char(U'-', 0), "");
  EXPECT_EQ(two_columns("Ñ", "á", 5), "Ñ   á");
}

TEST(TextFormatTest, UpperCasesAccentsAndSharpS) {
  EXPECT_EQ(upper_text("Boutique Ñandú"), "BOUTIQUE ÑANDÚ");
  EXPECT_EQ(upper_text("panadería straße"), "PANADERÍA STRASSE");
}

TEST(TextFormatTest, TrimsUnicodeSpace) {
  EXPECT_EQ(trim_text("\xC2\xA0 V-1 \t"), "V-1");
  EXPECT_EQ(trim_text("   "), "");
}

// One trim for names, notes, references and PINs: every ASCII control space
// and the Unicode ones go at the ends; the middle is kept byte for byte,
// even a byte that is not valid UTF-8.
TEST(TextFormatTest, TrimKeepsTheMiddleAsGiven) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"\t\n\v\f\r Ana \r\n", "Ana"},
      {"  María  José  ", "María  José"},
      {"\xE3\x80\x80Ref 12\xE2\x80\xAF", "Ref 12"},
      {" a\xFFz ", "a\xFFz"},
      {"\xFF ", "\xFF"},
      {" \xC2", "\xC2"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_text(c.in), c.out) << c.in;
}

TEST(TextFormatTest, WrapTextCases) {
  using V = std::vector<std::string>;
  const std::string forty(40, 'x');
  EXPECT_EQ(wrap_text("  short  ", 32), V{"  short  "});
  EXPECT_EQ(wrap_text(forty + " fin", 32), (V{std::string(32, 'x'), std::string(8, 'x') + " fin"}));
  EXPECT_EQ(wrap_text("ab " + forty, 32), (V{"ab", forty}));
  EXPECT_EQ(wrap_text("uno dos tres cuatro", 8), (V{"uno dos", "tres", "cuatro"}));
  EXPECT_EQ(wrap_text(std::string(40, ' '), 32), V{""});
  // Accented letters count once: 10 characters fit in 10.
  EXPECT_EQ(wrap_text("ñññññ ñññ", 9), V{"ñññññ ñññ"});
}

TEST(TextFormatTest, TwoColumns) {
  EXPECT_EQ(two_columns("ab", "cd", 8), "ab    cd");
  EXPECT_EQ(two_columns("abc", "def", 7), "abc def");   // l + r + 1 == width
  EXPECT_EQ(two_columns("abcd", "efgh", 6), "abcd efgh");  // longer than width
}

}  // namespace
}  // namespace carbunex
