// The start every end-to-end test of the counter shares: a fresh store whose
// rate sources point at a closed port, and the seeded owner logged in with the
// first-run PIN replaced.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "db/test_support.h"
#include "carbunex_process.h"
#include "invoke_replies.h"

namespace carbunex::testing {

inline constexpr const char* kOwnerTestPin = "2468";

// LOCALAPPDATA at `appdata` and both rate sources at a port nothing answers.
inline std::map<std::string, std::optional<std::string>> offline_store_env(const TempDir& appdata) {
  std::string base = "http://127.0.0.1:" + std::to_string(closed_port());
  return {{"LOCALAPPDATA", appdata.path().string()},
          {"CARBUNEX_BCV_URL", base + "/"},
          {"CARBUNEX_RATE_API_URL", base + "/v1/dolares/oficial"}};
}

// Use with ASSERT_NO_FATAL_FAILURE.
inline void log_in_owner(const WebUiProcess& host) {
  ASSERT_EQ(result_of(host.invoke("login_with_pin", {{"userId", 1}, {"pin", "6318"}}))["must_change_pin"], true);
  ASSERT_EQ(result_of(host.invoke("change_my_pin", {{"currentPin", "6318"}, {"newPin", kOwnerTestPin}}))
                ["must_change_pin"],
            false);
}

inline std::string store_db_path(const TempDir& appdata) {
  return (appdata.path() / "CARBUNEX" / "data" / "carbunex_pos.db").string();
}

}  // namespace carbunex::testing
