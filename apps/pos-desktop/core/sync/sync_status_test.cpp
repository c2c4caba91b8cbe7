// The sync state as the page sees it: the status of a new installation, how
// stored values read back, and the one cleaning rule of server addresses.
#include "sync/sync_status.h"

#include <gtest/gtest.h>

#include "app/network_config.h"
#include "db/test_support.h"
#include "sync/sync_now.h"

namespace carbunex {
namespace {

using testing::StoreDbTest;

// Each row pairs typed text with its cleaned form, and the typed text goes into the failure
// message so a failing row names itself. "///" loses every slash and ends empty. "http:/h" has one
// slash too few to match a scheme, so it is taken as a host.
TEST(NormalizeCloudUrl, CleansEveryAddressOneWay) {
  struct Case {
    const char* typed;
    const char* cleaned;
  };
  const Case kCases[] = {
      {"  192.168.1.20:8787//  ", "http://192.168.1.20:8787"},
      {"https://192.168.1.20/", "https://192.168.1.20"},
      {"http://sync.tienda.com", "http://sync.tienda.com"},
      {"\t\u00a0sync.tienda.com/api///\n", "http://sync.tienda.com/api"},
      // A scheme typed in capitals is the same scheme, written once.
      {"HTTP://192.168.1.20", "http://192.168.1.20"},
      {"Https://Sync.Tienda.com/", "https://Sync.Tienda.com"},
      {"hTtP://h:1", "http://h:1"},
      // Not a scheme of ours: the text is taken as a host.
      {"httpx://h", "http://httpx://h"},
      {"http:/h", "http://http:/h"},
      {"///", ""},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(normalize_cloud_url(c.typed), c.cleaned) << c.typed;
}

class SyncStatusTest : public StoreDbTest {};

TEST_F(SyncStatusTest, NewInstallationShowsSyncOffWithAStableDeviceId) {
  CloudSyncStatusDto st = read_cloud_sync_status_locked(conn());
  EXPECT_FALSE(st.enabled);
  EXPECT_EQ(st.cloud_url, "");
  EXPECT_EQ(st.store_code, "");
  // 36 characters is the length of a UUID's usual text form.
  EXPECT_EQ(st.device_id.size(), 36u);
  EXPECT_EQ(st.terminal_name, load_network_config().terminal_name);
  EXPECT_EQ(st.last_pulled_seq, 0);
  EXPECT_EQ(st.pending_outbox_count, 0);
  EXPECT_EQ(st.last_sync_at, std::nullopt);
  EXPECT_EQ(st.last_error, std::nullopt);
  EXPECT_FALSE(st.branch_hub_enabled);
  EXPECT_EQ(st.branch_hub_url, "");
  EXPECT_EQ(st.branch_last_sync_at, std::nullopt);
  EXPECT_EQ(st.set_aside_count, 0);
  // A second read must give the same id, because the first read stored the new one through
  // ensure_device_id.
  EXPECT_EQ(read_cloud_sync_status_locked(conn()).device_id, st.device_id);
}

TEST_F(SyncStatusTest, StoredValuesReadAsTheStatusShowsThem) {
  struct Case {
    const char* key;
    const char* stored;
    std::function<void(const CloudSyncStatusDto&)> check;
  };
  // The rows run in order on one database, and each write replaces only its own key, so later rows
  // still see the values of earlier ones. Only an exact "1" is expected to turn sync on. An
  // out-of-range sequence reads as 0, like any other bad number.
  const Case kCases[] = {
      {"cloud_enabled", "true", [](auto& s) { EXPECT_FALSE(s.enabled); }},
      {"cloud_enabled", " 1", [](auto& s) { EXPECT_FALSE(s.enabled); }},
      {"cloud_enabled", "1", [](auto& s) { EXPECT_TRUE(s.enabled); }},
      {"last_pulled_seq", "12a", [](auto& s) { EXPECT_EQ(s.last_pulled_seq, 0); }},
      {"last_pulled_seq", "", [](auto& s) { EXPECT_EQ(s.last_pulled_seq, 0); }},
      {"last_pulled_seq", " 7", [](auto& s) { EXPECT_EQ(s.last_pulled_seq, 0); }},
      {"last_pulled_seq", "+7", [](auto& s) { EXPECT_EQ(s.last_pulled_seq, 7); }},
      {"last_pulled_seq", "-3", [](auto& s) { EXPECT_EQ(s.last_pulled_seq, -3); }},
      {"last_pulled_seq", "99999999999999999999", [](auto& s) { EXPECT_EQ(s.last_pulled_seq, 0); }},
      {"last_error", "", [](auto& s) { EXPECT_EQ(s.last_error, std::nullopt); }},
      {"last_error", "Sin conexión", [](auto& s) { EXPECT_EQ(s.last_error, "Sin conexión"); }},
      {"last_sync_at", "", [](auto& s) { EXPECT_EQ(s.last_sync_at, std::nullopt); }},
      {"branch_hub_enabled", "1", [](auto& s) { EXPECT_TRUE(s.branch_hub_enabled); }},
      {"terminal_name", "Caja Norte", [](auto& s) { EXPECT_EQ(s.terminal_name, "Caja Norte"); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
    // ASSERT stops the whole test when a write fails, since the check would then read a stale
    // value.
    ASSERT_TRUE(set_sync_meta(conn(), c.key, c.stored));
    c.check(read_cloud_sync_status_locked(conn()));
  }
}

TEST_F(SyncStatusTest, BlankDeviceIdAndTerminalNameAreReplaced) {
  // Three spaces count as unset, so the read makes a new id and stores it in place of the blank
  // one.
  ASSERT_TRUE(set_sync_meta(conn(), "device_id", "   "));
  std::string id = read_cloud_sync_status_locked(conn()).device_id;
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(sync_meta_get(conn(), "device_id"), id);

  LocalNetworkConfig cfg = load_network_config();
  cfg.terminal_name = "  ";
  // Both sources of the name are made blank, the file first and then sync_meta, so only the
  // built-in "Caja #1" is left.
  ASSERT_TRUE(write_local_network_config_json(cfg));
  ASSERT_TRUE(set_sync_meta(conn(), "terminal_name", " "));
  EXPECT_EQ(read_cloud_sync_status_locked(conn()).terminal_name, "Caja #1");
}

TEST_F(SyncStatusTest, PendingCountCountsOnlyUnsentEvents) {
  ASSERT_TRUE(conn().exec(
      "INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at, synced_at) VALUES "
      "('a','x','{}','t',NULL), ('b','x','{}','t','t2'), ('c','x','{}','t',NULL)"));
  // Row 'b' has a synced_at and is left out, so the count is 2 of the 3 rows.
  EXPECT_EQ(read_cloud_sync_status_locked(conn()).pending_outbox_count, 2);
}

TEST_F(SyncStatusTest, SwitchingOffKeepsTheLinkAndSetsTheNetworkMode) {
  struct Case {
    NetworkMode before;
    NetworkMode after;
  };
  // Only the cloud_sync mode is expected to fall back to standalone; server_host and standalone
  // stay as they were.
  const Case kCases[] = {{NetworkMode::cloud_sync, NetworkMode::standalone},
                         {NetworkMode::server_host, NetworkMode::server_host},
                         {NetworkMode::standalone, NetworkMode::standalone}};
  lock_.reset();  // the switch takes the lock itself
  for (const auto& c : kCases) {
    LocalNetworkConfig cfg = load_network_config();
    cfg.mode = c.before;
    // Set to true every round so the check below shows that the switch clears it.
    cfg.host_wifi_hub = true;
    ASSERT_TRUE(write_local_network_config_json(cfg));
    {
      auto lock = db().lock();
      // Written again each round because the previous round switched both links off.
      ASSERT_TRUE(set_sync_meta(lock->conn(), "cloud_enabled", "1"));
      ASSERT_TRUE(set_sync_meta(lock->conn(), "cloud_url", "http://h:1"));
      ASSERT_TRUE(set_sync_meta(lock->conn(), "branch_hub_enabled", "1"));
      ASSERT_TRUE(set_sync_meta(lock->conn(), "branch_hub_url", "http://b:2"));
    }
    auto st = switch_off_cloud_sync(db());
    ASSERT_TRUE(st) << st.error();
    EXPECT_FALSE(st->enabled);
    EXPECT_EQ(st->cloud_url, "http://h:1");
    EXPECT_EQ(load_network_config().mode, c.after);
    EXPECT_FALSE(load_network_config().host_wifi_hub);

    // The branch hub is switched off after the cloud link, on the same database. Its address is
    // expected to stay, like the cloud URL.
    auto hub = switch_off_branch_hub(db());
    ASSERT_TRUE(hub) << hub.error();
    EXPECT_FALSE(hub->branch_hub_enabled);
    EXPECT_EQ(hub->branch_hub_url, "http://b:2");
  }
}

}  // namespace
}  // namespace carbunex
