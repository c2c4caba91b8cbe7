/*
 * Checks that environment_value keeps "" apart from an unset variable, while environment_setting
 * treats both as none and returns other values unchanged, blanks included.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include "db/test_support.h"

namespace carbunex::platform {
namespace {

using carbunex::testing::ScopedEnv;

// Each ScopedEnv sets or clears the variable for its block only, so the three cases do not see
// each other's values.
TEST(PlatformEnvironment, UnsetEmptyAndSetTellApart) {
  constexpr const char* kName = "CARBUNEX_ENVIRONMENT_PROBE";
  {
    ScopedEnv unset(kName, std::nullopt);
    EXPECT_EQ(environment_value(kName), std::nullopt);
    EXPECT_EQ(environment_setting(kName), std::nullopt);
  }
  {
    ScopedEnv empty(kName, "");
    EXPECT_EQ(environment_value(kName), "");
    EXPECT_EQ(environment_setting(kName), std::nullopt);
  }
  {
    ScopedEnv set(kName, " valor con espacios ");
    EXPECT_EQ(environment_value(kName), " valor con espacios ");
    EXPECT_EQ(environment_setting(kName), " valor con espacios ");
  }
}

}  // namespace
}  // namespace carbunex::platform
