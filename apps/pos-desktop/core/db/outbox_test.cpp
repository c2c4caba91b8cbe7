/*
 * Checks the sync outbox on a seeded test store: the cloud_enabled gate, the form of a stored row,
 * and that events roll back with the caller's transaction. It also covers the command-clock stamp,
 * error reporting, and the exact settings and user payloads, both when built alone and when
 * enqueued.
 */
#include "db/outbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>

#include "db/sync_meta.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

using testing::query_column;
using testing::query_count;

class OutboxTest : public testing::StoreDbTest {
 protected:
  // "1" is the only value these tests show turning recording on.
  void cloud_on() { ASSERT_TRUE(set_sync_meta(conn(), "cloud_enabled", "1")); }
  std::int64_t pending() { return query_count(conn(), "SELECT COUNT(*) FROM sync_outbox"); }
  // Ordered by id, so payloads come back in the order they were enqueued.
  std::vector<std::string> payloads() { return query_column(conn(), "SELECT payload_json FROM sync_outbox ORDER BY id"); }
};

TEST_F(OutboxTest, WritesNothingWhileCloudSyncIsOff) {
  // Three off states: the flag unset, "0", and "true". A truthy word is not enough.
  for (std::optional<std::string> v : {std::optional<std::string>{}, std::optional<std::string>{"0"},
                                       std::optional<std::string>{"true"}}) {
    if (v) {
      ASSERT_TRUE(set_sync_meta(conn(), "cloud_enabled", *v));
    }
    // Returns success even though nothing is written.
    EXPECT_TRUE(enqueue_outbox_event(store(), "category_upsert", {{"name", "Ropa"}}));
    enqueue_settings_upsert(store());
    enqueue_user_upsert(store(), 1);
  }
  EXPECT_EQ(pending(), 0);
}

TEST_F(OutboxTest, StoresCompactSortedPayloadAsPendingEvent) {
  cloud_on();
  nlohmann::json payload = nlohmann::json::object();
  // Keys go in as b, a, c. The stored text must list them sorted, write nullptr and NaN as null,
  // and keep ñ as a raw character rather than an escape.
  payload["b"] = 1;
  payload["a"] = {{"z", "ñ"}, {"y", nullptr}};
  payload["c"] = std::nan("");
  ASSERT_TRUE(enqueue_outbox_event(store(), "stock_adjust", payload));
  auto row = query_column(conn(), "SELECT event_uuid || '|' || event_type || '|' || payload_json || '|' || "
                                  "(synced_at IS NULL) || '|' || created_at FROM sync_outbox");
  ASSERT_EQ(row.size(), 1u);
  const std::regex form(
      R"(^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\|stock_adjust\|)"
      R"(\{"a":\{"y":null,"z":"ñ"\},"b":1,"c":null\}\|1\|\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00$)");
  EXPECT_TRUE(std::regex_match(row[0], form)) << row[0];
}

TEST_F(OutboxTest, EventsFollowTheCallersTransaction) {
  cloud_on();
  {
    // tx is never committed. Leaving the block drops it, and the zero count below shows both
    // events were undone with it.
    auto tx = Transaction::begin(conn());
    ASSERT_TRUE(tx);
    ASSERT_TRUE(enqueue_outbox_event(store(), "sale_completed", {{"n", 1}}));
    ASSERT_TRUE(enqueue_outbox_event(store(), "sale_completed", {{"n", 2}}));
  }
  EXPECT_EQ(pending(), 0);
}

TEST_F(OutboxTest, EventsCarryTheCommandsTime) {
  cloud_on();
  // 1500 ms past midnight renders as .500, so stamps carry millisecond precision from the fixed
  // clock.
  fix_clock(std::chrono::sys_days{std::chrono::year{2026} / 7 / 1} + std::chrono::milliseconds{1500});
  ASSERT_TRUE(enqueue_outbox_event(store(), "category_upsert", {{"name", "Ropa"}}));
  enqueue_settings_upsert(store());
  // The direct event and the settings event both take their stamp from the store's clock, so
  // DISTINCT gives one value.
  EXPECT_EQ(query_column(conn(), "SELECT DISTINCT created_at FROM sync_outbox"),
            std::vector<std::string>{"2026-07-01T00:00:01.500+00:00"});
}

TEST_F(OutboxTest, ReportsWriterAndDatabaseErrors) {
  cloud_on();
  // A lone 0xff byte is not valid UTF-8, so dumping the payload throws and comes back as an error.
  auto bad_text = enqueue_outbox_event(store(), "category_upsert", {{"name", std::string("\xff")}});
  ASSERT_FALSE(bad_text);
  EXPECT_NE(bad_text.error().find("invalid UTF-8"), std::string::npos) << bad_text.error();
  // With the table gone, SQLite's own message is passed through unchanged.
  ASSERT_TRUE(conn().exec("DROP TABLE sync_outbox"));
  auto no_table = enqueue_outbox_event(store(), "category_upsert", {{"name", "x"}});
  ASSERT_FALSE(no_table);
  EXPECT_EQ(no_table.error(), "no such table: sync_outbox");
}

TEST_F(OutboxTest, SettingsPayloadHasTheSixteenSharedSettings) {
  // printer_name stays out of the payload. enable_igtf = 5 reads back as true and 0 as false.
  // bcv_rate 50 serialises as 50.0. The unset members come from first-run seeding.
  ASSERT_TRUE(conn().execute(
      "UPDATE store_settings SET rif = 'J-1', enable_cashea = 0, enable_igtf = 5, auto_show_receipt = 1, "
      "printer_name = 'POS-80', bcv_rate = 50, updated_at = 'u', bcv_updated_at = 'b' WHERE id = 1"));
  auto p = build_settings_payload(conn());
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->dump(),
            R"({"address":"Barinas, Venezuela","auto_show_receipt":true,"bcv_rate":50.0,"bcv_updated_at":"b",)"
            R"("binance_rate_factor":1.0,"cashea_default_mdr_pct":6.0,"dual_price_rule":"all_foreign",)"
            R"("enable_binance":true,"enable_cashea":false,"enable_dual_price":true,"enable_igtf":true,)"
            R"("igtf_percent":3.0,"phone":"","rif":"J-1","store_name":"Mi Tienda CARBUNEX","updated_at":"u"})");

  // The payload is built before sync is turned on, and the enqueued event must store exactly the
  // same text.
  cloud_on();
  enqueue_settings_upsert(store());
  EXPECT_EQ(query_column(conn(), "SELECT event_type FROM sync_outbox"), std::vector<std::string>{"settings_upsert"});
  EXPECT_EQ(payloads(), std::vector<std::string>{p->dump()});
}

TEST_F(OutboxTest, SettingsPayloadReportsAMissingOrDamagedRow) {
  // 'abc' in bcv_rate fails at index 4, its place counted from 0 in the builder's SELECT list.
  ASSERT_TRUE(conn().execute("UPDATE store_settings SET bcv_rate = 'abc' WHERE id = 1"));
  auto damaged = build_settings_payload(conn());
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error(), "Invalid column type at index: 4");
  ASSERT_TRUE(conn().execute("DELETE FROM store_settings"));
  auto missing = build_settings_payload(conn());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Query returned no rows");
  cloud_on();
  enqueue_settings_upsert(store());  // the lost event never fails the caller
  EXPECT_EQ(pending(), 0);
}

TEST_F(OutboxTest, UserPayloadListsItsMembersInKeyOrder) {
  // The NULL sync_uuid comes back as "", and the 0 flags come back as false.
  ASSERT_TRUE(conn().execute(
      "INSERT INTO users (full_name, role, pin_hash, must_change_pin, commission_pct, active, created_at, sync_uuid) "
      "VALUES ('Ana', 'seller', 'h$1', 0, 2.5, 0, 't0', NULL)"));
  auto id = conn().last_insert_rowid();
  auto p = user_upsert_payload(conn(), id);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->dump(),
            R"({"active":false,"commission_pct":2.5,"created_at":"t0","full_name":"Ana","must_change_pin":false,)"
            R"("pin_hash":"h$1","role":"seller","sync_uuid":""})");
  auto missing = user_upsert_payload(conn(), 999);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Query returned no rows");

  cloud_on();
  enqueue_user_upsert(store(), id);
  // The unknown user adds nothing, so only Ana's payload is stored.
  enqueue_user_upsert(store(), 999);
  EXPECT_EQ(payloads(), std::vector<std::string>{p->dump()});
}

}  // namespace
}  // namespace carbunex
