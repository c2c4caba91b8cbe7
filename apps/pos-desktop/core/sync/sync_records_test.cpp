// Decoding of the sync linking records: every field is required, and the
// Wi-Fi hub port is an unsigned 16-bit integer where 0 asks for the default.

#include "sync/sync_records.h"

#include <gtest/gtest.h>

namespace carbunex {
namespace {

TEST(SyncRecords, WifiClientPort) {
  struct Case {
    const char* port;  // JSON text, or nullptr for an absent key
    const char* detail;
  };
  const Case kCases[] = {
      {nullptr, "missing field `port`"},
      {"null", "invalid type: null, expected u16"},
      {"0", ""},
      {"8787", ""},
      {"65535", ""},
      {"65536", "invalid value: integer `65536`, expected u16"},
      {"-1", "invalid value: integer `-1`, expected u16"},
      {R"("8787")", "invalid type: string \"8787\", expected u16"},
      {"8787.0", "invalid type: floating point `8787.0`, expected u16"},
  };
  for (const auto& c : kCases) {
    Json j = Json::parse(
        R"({"host_ip": "192.168.0.10", "store_code": "T1", "sync_token": "s", "terminal_name": "Caja #2"})");
    if (c.port) j["port"] = Json::parse(c.port);
    JoinWifiClientInput out;
    EXPECT_EQ(decode_field(j, out), c.detail) << (c.port ? c.port : "(absent)");
    if (std::string(c.detail).empty()) {
      EXPECT_EQ(Json(out.port), Json::parse(c.port));
    }
  }
}

TEST(SyncRecords, EveryCloudFieldIsRequiredAndEmptyTextIsStillText) {
  JoinCloudStoreInput join;
  EXPECT_EQ(decode_field(Json::parse(R"({"cloud_url": "", "store_code": "", "sync_token": ""})"), join),
            "missing field `terminal_name`");
  // Empty texts decode; the command itself asks for the missing values.
  ASSERT_EQ(decode_field(Json::parse(R"(["", "", "", ""])"), join), "");
  EXPECT_EQ(join, JoinCloudStoreInput{});

  ConnectBranchCloudInput branch;
  EXPECT_EQ(decode_field(Json::parse(R"({"cloud_url": "https://x", "hub_sync_token": "t"})"), branch),
            "missing field `hub_store_code`");
}

}  // namespace
}  // namespace carbunex
