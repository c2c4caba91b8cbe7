/*
 * Checks that equal texts match and that any difference, in length or content, does not.
 */
#include "base/constant_time.h"

#include <gtest/gtest.h>

namespace carbunex {
namespace {

TEST(ConstantTimeEquals, ComparesWholeTexts) {
  EXPECT_TRUE(constant_time_equals("", ""));
  EXPECT_TRUE(constant_time_equals("abc", "abc"));
  EXPECT_FALSE(constant_time_equals("abc", "abd"));
  EXPECT_FALSE(constant_time_equals("abc", "ab"));
  EXPECT_FALSE(constant_time_equals("ab", "abc"));
  EXPECT_FALSE(constant_time_equals("", "a"));
  // The trailing NUL matches the zero that pads the shorter text, so only the length check makes
  // this false.
  EXPECT_FALSE(constant_time_equals(std::string_view("a\0", 2), "a"));
}

}  // namespace
}  // namespace carbunex
