/*
 * Tests the sync_meta readers and writer on the fixture's database. An upsert replaces a value
 * rather than adding a row. After the table is dropped, reads give none while the write fails.
 * Only the exact text "1" turns cloud sync on. Sync_uuid lookups return the stored uuid, give
 * empty or none for missing rows and null uuids, and give empty for any name outside the
 * synchronised tables.
 */
#include "db/sync_meta.h"

#include <gtest/gtest.h>

#include "db/test_support.h"

namespace carbunex {
namespace {

using SyncMetaTest = testing::StoreDbTest;

TEST_F(SyncMetaTest, StoresReplacesAndReadsValues) {
  EXPECT_EQ(sync_meta_get(conn(), "store_code"), std::nullopt);
  ASSERT_TRUE(set_sync_meta(conn(), "store_code", "ABC"));
  ASSERT_TRUE(set_sync_meta(conn(), "store_code", "XYZ"));
  EXPECT_EQ(sync_meta_get(conn(), "store_code"), "XYZ");
  ASSERT_TRUE(set_sync_meta(conn(), "last_error", ""));
  EXPECT_EQ(sync_meta_get(conn(), "last_error"), "");
  // The second write replaced the first, leaving a single row for the key.
  EXPECT_EQ(testing::query_count(conn(), "SELECT COUNT(*) FROM sync_meta WHERE key = 'store_code'"), 1);
}

TEST_F(SyncMetaTest, ReadFailuresAreNone) {
  ASSERT_TRUE(conn().exec("DROP TABLE sync_meta"));
  EXPECT_EQ(sync_meta_get(conn(), "device_id"), std::nullopt);
  EXPECT_FALSE(cloud_sync_enabled(conn()));
  EXPECT_FALSE(set_sync_meta(conn(), "k", "v"));
}

TEST_F(SyncMetaTest, CloudSyncIsOnOnlyForTheTextOne) {
  EXPECT_FALSE(cloud_sync_enabled(conn()));
  // Near misses with spaces, a leading zero, another spelling or the empty text must all leave
  // sync off.
  for (const char* v : {"0", "true", " 1", "1 ", "01", ""}) {
    ASSERT_TRUE(set_sync_meta(conn(), "cloud_enabled", v));
    EXPECT_FALSE(cloud_sync_enabled(conn())) << v;
  }
  ASSERT_TRUE(set_sync_meta(conn(), "cloud_enabled", "1"));
  EXPECT_TRUE(cloud_sync_enabled(conn()));
}

TEST_F(SyncMetaTest, SyncUuidLookups) {
  std::string owner = testing::query_column(conn(), "SELECT sync_uuid FROM users WHERE id = 1")[0];
  EXPECT_EQ(sync_uuid_for(conn(), "users", 1), owner);
  EXPECT_EQ(user_sync_uuid(conn(), 1), owner);
  EXPECT_EQ(sync_uuid_for(conn(), "users", 999), "");
  EXPECT_EQ(user_sync_uuid(conn(), 999), std::nullopt);
  EXPECT_EQ(user_sync_uuid(conn(), std::nullopt), std::nullopt);

  ASSERT_TRUE(conn().execute("UPDATE users SET sync_uuid = NULL WHERE id = 1"));
  EXPECT_EQ(sync_uuid_for(conn(), "users", 1), "");
  EXPECT_EQ(user_sync_uuid(conn(), 1), std::nullopt);
}

TEST_F(SyncMetaTest, SyncUuidRefusesNamesThatAreNotSynchronisedTables) {
  // An injected clause, a different letter case, the empty name and unsynchronised tables are all
  // refused before any SQL is built.
  for (const char* table : {"sync_meta", "users WHERE 1=1 --", "USERS", "", "app_audit_log"}) {
    EXPECT_EQ(sync_uuid_for(conn(), table, 1), "") << table;
  }
  // Every synchronised table is accepted.
  ASSERT_TRUE(conn().execute("UPDATE categories SET sync_uuid = 'cat-1' WHERE id = 1"));
  EXPECT_EQ(sync_uuid_for(conn(), "categories", 1), "cat-1");
}

}  // namespace
}  // namespace carbunex
