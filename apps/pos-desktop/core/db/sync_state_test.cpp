/*
 * These tests check the sync_state helpers against a freshly migrated store database that the
 * fixture holds open. They cover the device id, which is made once and then kept, and a blank
 * stored value, which is treated as unset and replaced. They also cover the terminal name's
 * fallback from sync_meta to the network configuration and then to "Caja #1", and the branch
 * code's fallback to "SUC-01".
 */
#include "db/sync_state.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/network_config.h"
#include "db/sync_meta.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

using SyncStateTest = testing::StoreDbTest;

// Matches a lowercase version-4 UUID: the third group starts with 4 and the fourth with 8, 9, a or
// b.
const std::regex kUuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

TEST_F(SyncStateTest, DeviceIdIsMadeOnceAndKept) {
  auto stored = sync_meta_get(conn(), "device_id");
  ASSERT_TRUE(stored);  // the migration made it
  EXPECT_EQ(ensure_device_id(conn()), *stored);
  EXPECT_EQ(ensure_device_id(conn()), *stored);
}

// The stored value trims to nothing, so it counts as unset: a new id replaces it and is written
// back.
TEST_F(SyncStateTest, BlankDeviceIdIsReplacedAndStored) {
  ASSERT_TRUE(set_sync_meta(conn(), "device_id", " \t\xc2\xa0"));
  std::string id = ensure_device_id(conn());
  EXPECT_TRUE(std::regex_match(id, kUuid)) << id;
  EXPECT_EQ(sync_meta_get(conn(), "device_id"), id);
}

// With the sync_meta table dropped, both the read and the store fail, so each call makes a new id
// and two calls disagree.
TEST_F(SyncStateTest, DeviceIdThatCannotBeStoredIsStillReturned) {
  ASSERT_TRUE(conn().exec("DROP TABLE sync_meta"));
  std::string a = ensure_device_id(conn());
  EXPECT_TRUE(std::regex_match(a, kUuid)) << a;
  EXPECT_NE(ensure_device_id(conn()), a);
}

TEST_F(SyncStateTest, TerminalNameFallsBackToTheConfigurationThenTheDefault) {
  EXPECT_EQ(sync_terminal_name(conn(), load_network_config().terminal_name), "Caja #1");  // no configuration file

  LocalNetworkConfig cfg = default_network_config();
  cfg.terminal_name = "Caja 3";
  ASSERT_TRUE(write_local_network_config_json(cfg));
  EXPECT_EQ(sync_terminal_name(conn(), load_network_config().terminal_name), "Caja 3");

  // A blank stored name is skipped and the configured name is used instead.
  ASSERT_TRUE(set_sync_meta(conn(), "terminal_name", "   "));
  EXPECT_EQ(sync_terminal_name(conn(), load_network_config().terminal_name), "Caja 3");
  ASSERT_TRUE(set_sync_meta(conn(), "terminal_name", " Caja Norte "));
  EXPECT_EQ(sync_terminal_name(conn(), load_network_config().terminal_name), " Caja Norte ");  // used as stored

  // Once both the stored name and the configured name are blank, only the built-in default is
  // left.
  ASSERT_TRUE(set_sync_meta(conn(), "terminal_name", ""));
  cfg.terminal_name = "  ";
  ASSERT_TRUE(write_local_network_config_json(cfg));
  EXPECT_EQ(sync_terminal_name(conn(), load_network_config().terminal_name), "Caja #1");
}

TEST_F(SyncStateTest, LocalBranchCode) {
  EXPECT_EQ(local_branch_code(conn()), "SUC-01");
  ASSERT_TRUE(set_sync_meta(conn(), "local_branch_code", "SUC-07"));
  EXPECT_EQ(local_branch_code(conn()), "SUC-07");
  ASSERT_TRUE(set_sync_meta(conn(), "local_branch_code", "  "));
  EXPECT_EQ(local_branch_code(conn()), "SUC-01");
  // A missing row and a blank value give the same default.
  ASSERT_TRUE(conn().exec("DELETE FROM sync_meta"));
  EXPECT_EQ(local_branch_code(conn()), "SUC-01");
}

}  // namespace
}  // namespace carbunex
