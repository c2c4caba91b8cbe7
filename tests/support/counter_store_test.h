// The fixture the counter's end-to-end tests share: `carbunex --web-ui` on a
// fresh store whose rate sources point at a closed port, the seeded owner
// logged in with the first-run PIN replaced, the BCV rate set by hand (or
// left at the seeded one), and a
// direct connection to the store file for seeding and checking rows.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "db/sqlite.h"
#include "db/test_support.h"
#include "carbunex_process.h"
#include "owner_session.h"

namespace carbunex::testing {

class CounterStoreTest : public ::testing::Test {
 protected:
  explicit CounterStoreTest(std::optional<double> bcv_rate) : bcv_rate_(bcv_rate) {}

  // Variables the host gets besides (or instead of) the offline store's.
  virtual std::map<std::string, std::optional<std::string>> extra_env() const { return {}; }

  void SetUp() override {
    auto env = offline_store_env(appdata_);
    for (auto& [name, value] : extra_env()) env[name] = value;
    std::string error;
    host_ = WebUiProcess::start(CARBUNEX_EXE, env, &error);
    ASSERT_TRUE(host_) << error;
    ASSERT_NO_FATAL_FAILURE(log_in_owner(*host_));
    if (bcv_rate_) {
      ASSERT_TRUE(call("set_bcv_rate_manual", {{"rate", *bcv_rate_}}).value("ok", false));
    }
    auto conn = Connection::open(db_path());
    ASSERT_TRUE(conn) << conn.error();
    db_.emplace(std::move(*conn));
  }

  nlohmann::json call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object()) {
    return host_->invoke(cmd, args);
  }
  std::string db_path() const { return store_db_path(appdata_); }

  TempDir appdata_;
  std::optional<WebUiProcess> host_;
  std::optional<Connection> db_;

 private:
  std::optional<double> bcv_rate_;
};

}  // namespace carbunex::testing
