/*
 * Checks a round trip through mixed-case digits and refusal of malformed input.
 */
#include "base/hex.h"

#include <gtest/gtest.h>

#include <array>

namespace carbunex {
namespace {

TEST(Hex, BytesGoToTextAndBack) {
  const std::array<std::uint8_t, 4> bytes = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(to_hex(bytes), "000fa5ff");
  std::array<std::uint8_t, 4> back{};
  ASSERT_TRUE(hex_to_bytes("000FA5ff", back));
  EXPECT_EQ(back, bytes);
}

TEST(Hex, RefusesOtherLengthsAndNonDigits) {
  std::array<std::uint8_t, 2> out{};
  // For a two-byte output, "", "abc" and "abcdef" fail on length, while "ab g", "zz00" and "0x12"
  // fail on a non-digit.
  for (const char* text : {"", "abc", "abcdef", "ab g", "zz00", "0x12"}) {
    EXPECT_FALSE(hex_to_bytes(text, out)) << text;
  }
}

}  // namespace
}  // namespace carbunex
