/*
 * Tests SqliteSyncStore against real files in temporary folders: opening and reopening, refusals
 * with the system's text, foreign keys, all-or-nothing batches and provisioning, and payloads that
 * no longer read. Then, through SyncService, it checks how each event type moves the stock
 * projection and how provisioning seeds it once. Triggers that raise ABORT on an event uuid 'bad'
 * give a real failure in the middle of a batch.
 */
#include "cloud_sync/sqlite_sync_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "cloud_sync/sync_service.h"
#include "cloud_sync/test_support.h"

namespace carbunex::cloud_sync {
namespace {

using testing::event;
using testing::TempDir;

// A record with a 32-character token and no events yet; current_seq is given as 0.
StoreRecord store_named(const std::string& code) { return StoreRecord{code, std::string(32, 'a'), "Tienda", 0}; }

// An event of a type that moves no stock, with no stock changes.
BatchEvent plain(const std::string& uuid) { return BatchEvent{uuid, uuid, "expense_upsert", "{}", "t", {}}; }

EventBatch batch_of(std::vector<BatchEvent> events) { return EventBatch{"dev", "Caja", "now", std::move(events)}; }

// A failed query both fails the expectation and returns -1, so the caller's comparison fails too.
std::int64_t count(const SqliteSyncStore& s, const std::string& sql) {
  auto n = s.connection().query_int(sql);
  EXPECT_TRUE(n.has_value()) << n.error();
  return n.value_or(-1);
}

TEST(SqliteSyncStore, OpeningCreatesTheFoldersAndKeepsAnExistingFile) {
  TempDir tmp;
  auto path = tmp.path() / "a" / "b" / "hub.db";
  {
    auto store = SqliteSyncStore::open(path);
    ASSERT_TRUE(store.has_value()) << store.error();
    EXPECT_EQ(count(**store, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                             "('stores', 'cloud_events', 'cloud_variant_stock', 'cloud_branch_packages')"),
              4);
    EXPECT_EQ(count(**store, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                             "('idx_cloud_events_seq', 'idx_branch_packages_seq')"),
              2);
    ASSERT_TRUE((*store)->create_store(store_named("STR-AAAAAA"), "now", batch_of({plain("e1")})).has_value());
  }
  // Reopening reruns the schema, which must keep the store and its one event, numbered 1.
  auto again = SqliteSyncStore::open(path);
  ASSERT_TRUE(again.has_value()) << again.error();
  auto found = (*again)->find_store("STR-AAAAAA");
  ASSERT_TRUE(found.has_value() && found->has_value());
  EXPECT_EQ((*found)->current_seq, 1);
  EXPECT_EQ(count(**again, "SELECT COUNT(*) FROM cloud_events"), 1);
}

TEST(SqliteSyncStore, RefusesWhatItCannotOpenWithTheSystemsText) {
  TempDir tmp;
  std::filesystem::create_directories(tmp.path() / "taken");
  auto as_folder = SqliteSyncStore::open(tmp.path() / "taken");  // a folder, not a database file
  EXPECT_FALSE(as_folder.has_value());
  { std::ofstream(tmp.path() / "file") << "x"; }
  // A regular file where a folder is needed makes create_directories fail, and its message is
  // returned.
  auto under_file = SqliteSyncStore::open(tmp.path() / "file" / "hub.db");
  ASSERT_FALSE(under_file.has_value());
  EXPECT_FALSE(under_file.error().empty());
}

TEST(SqliteSyncStore, ForeignKeysHoldEventsToTheirStore) {
  TempDir tmp;
  auto store = SqliteSyncStore::open(tmp.path() / "hub.db");
  ASSERT_TRUE(store.has_value());
  // Inserted outside the store object, the row still meets the foreign key that open turned on.
  auto orphan = (*store)->connection().execute(
      "INSERT INTO cloud_events (store_code, server_seq, event_uuid, device_id, terminal_name, event_type, "
      "payload_json, created_at) VALUES ('STR-NADA', 1, 'u', 'd', 't', 'x', '{}', 'c')");
  ASSERT_FALSE(orphan.has_value());
  EXPECT_NE(orphan.error().find("FOREIGN KEY"), std::string::npos) << orphan.error();
}

TEST(SqliteSyncStore, ABatchIsStoredWholeOrNotAtAll) {
  TempDir tmp;
  auto store = SqliteSyncStore::open(tmp.path() / "hub.db");
  ASSERT_TRUE(store.has_value());
  SqliteSyncStore& s = **store;
  ASSERT_TRUE(s.create_store(store_named("STR-AAAAAA"), "now", batch_of({plain("e1")})).has_value());
  // A real failure half-way through a batch: the third event cannot be written.
  ASSERT_TRUE(s.connection()
                  .exec("CREATE TRIGGER refuse BEFORE INSERT ON cloud_events WHEN NEW.event_uuid = 'bad' "
                        "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END")
                  .has_value());
  BatchEvent moving = plain("e2");
  moving.stock_changes = {{StockChange::Kind::delta, "v1", 5}};
  // e2 and e3 are inserted before bad aborts; the failure must undo them along with e2's stock
  // move and the rename, leaving seq 1 and the old name.
  auto failed = s.append_events("STR-AAAAAA", batch_of({moving, plain("e3"), plain("bad"), plain("e4")}), "Nuevo");
  ASSERT_FALSE(failed.has_value());
  // The trigger's own message reaches the caller unchanged.
  EXPECT_EQ(failed.error(), "disco lleno");
  EXPECT_EQ(count(s, "SELECT COUNT(*) FROM cloud_events"), 1);
  EXPECT_EQ(count(s, "SELECT COUNT(*) FROM cloud_variant_stock"), 0);
  auto found = s.find_store("STR-AAAAAA");
  EXPECT_EQ((*found)->current_seq, 1);
  EXPECT_EQ((*found)->store_name, "Tienda");

  // Without bad, the same two events are stored and seq goes from 1 to 3, which shows the failed
  // attempt kept none of them.
  auto ok = s.append_events("STR-AAAAAA", batch_of({moving, plain("e3")}), std::nullopt);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(ok->current_seq, 3);
}

// A payload edited by hand in the file is read as null, so the reply that
// carries it still reads on every device; the others come as stored.
TEST(SqliteSyncStore, AStoredPayloadThatDoesNotReadIsReadAsNull) {
  TempDir tmp;
  auto opened = SqliteSyncStore::open(tmp.path() / "hub.db");
  ASSERT_TRUE(opened.has_value()) << opened.error();
  SqliteSyncStore& s = **opened;
  ASSERT_TRUE(s.create_store(store_named("STR-AAAAAA"), "now",
                             batch_of({plain("ok"), plain("json"), plain("utf8"), plain("escape")}))
                  .has_value());
  const std::pair<const char*, std::string> edits[] = {
      {"ok", R"({"note":"ñ \u00f1"})"}, {"json", "{roto"}, {"utf8", "{\"note\":\"\xC0\xAF\"}"}, {"escape", R"({"n":"\udc00"})"}};
  for (const auto& [uuid, text] : edits) {
    ASSERT_TRUE(s.connection().execute("UPDATE cloud_events SET payload_json = ?1 WHERE event_uuid = ?2", {text, uuid}));
  }
  // Reading from 0 returns all four events in one page of 10.
  auto page = s.read_events_after("STR-AAAAAA", 0, 10);
  ASSERT_TRUE(page.has_value()) << page.error();
  std::map<std::string, std::string> payloads;
  for (const StoredEvent& e : page->events) payloads[e.event_uuid] = e.payload_json;
  EXPECT_EQ(payloads, (std::map<std::string, std::string>{
                          {"ok", R"({"note":"ñ \u00f1"})"}, {"json", "null"}, {"utf8", "null"}, {"escape", "null"}}));
}

TEST(SqliteSyncStore, ProvisioningLeavesNothingBehindWhenItFails) {
  TempDir tmp;
  auto store = SqliteSyncStore::open(tmp.path() / "hub.db");
  ASSERT_TRUE(store.has_value());
  SqliteSyncStore& s = **store;
  ASSERT_TRUE(s.connection()
                  .exec("CREATE TRIGGER refuse BEFORE INSERT ON cloud_events WHEN NEW.event_uuid = 'bad' "
                        "BEGIN SELECT RAISE(ABORT, 'sin espacio'); END")
                  .has_value());
  // The second event fails after the store row and e1 were written in the same transaction, so
  // both tables end empty.
  auto failed = s.create_store(store_named("STR-BBBBBB"), "now", batch_of({plain("e1"), plain("bad")}));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(count(s, "SELECT COUNT(*) FROM stores"), 0);
  EXPECT_EQ(count(s, "SELECT COUNT(*) FROM cloud_events"), 0);
}

// The projection through the handlers: each case pushes its events in
// order (one batch each) and reads the projected stock of every variant.
struct ProjectionCase {
  const char* name;
  std::vector<std::pair<std::string, Json>> pushed;  // (event type, payload)
  // Expected projected stock per variant uuid; a variant with no row is absent.
  std::map<std::string, std::int32_t> stocks;
};

// A sale payload with one item of the given variant and quantity; qty is Json so cases can pass
// non-integers.
Json sale(const std::string& variant, Json qty) { return {{"items", {{{"variant_uuid", variant}, {"qty", qty}}}}}; }
// A product_upsert payload with one variant and its starting stock.
Json product(const std::string& variant, Json stock) {
  return {{"variants", {{{"sync_uuid", variant}, {"stock", stock}}}}};
}

TEST(SyncServiceProjection, EachEventTypeMovesTheStockItNames) {
  // Worked examples: with 3 in stock, a sale of 5 clamps to 0 and its void adds all 5 back, giving
  // 5; 4294967297 is 2^32 + 1, read as 1; a repeated product_upsert is ignored, keeping 7.
  const ProjectionCase cases[] = {
      {"a new variant starts at its stock", {{"product_upsert", product("v", 7)}}, {{"v", 7}}},
      {"a known variant keeps its projection",
       {{"product_upsert", product("v", 7)}, {"product_upsert", product("v", 50)}},
       {{"v", 7}}},
      {"a negative starting stock starts at 0", {{"product_upsert", product("v", -2)}}, {{"v", 0}}},
      {"an empty variant uuid is still seeded", {{"product_upsert", product("", 3)}}, {{"", 3}}},
      {"a sale takes its units, never below 0",
       {{"product_upsert", product("v", 3)}, {"sale_completed", sale("v", 5)}},
       {{"v", 0}}},
      {"a void after a clamped sale gives back all its units",
       {{"product_upsert", product("v", 3)}, {"sale_completed", sale("v", 5)}, {"sale_voided", sale("v", 5)}},
       {{"v", 5}}},
      {"an adjustment adds its delta", {{"stock_adjust", {{"variant_uuid", "v"}, {"qty_delta", 4}}}}, {{"v", 4}}},
      {"an adjustment of 0 makes no row", {{"stock_adjust", {{"variant_uuid", "v"}, {"qty_delta", 0}}}}, {}},
      {"an adjustment without a variant makes no row", {{"stock_adjust", {{"variant_uuid", " "}, {"qty_delta", 3}}}}, {}},
      {"a quantity that is not an integer counts as 0",
       {{"stock_adjust", {{"variant_uuid", "v"}, {"qty_delta", "4"}}},
        {"stock_adjust", {{"variant_uuid", "w"}, {"qty_delta", 2.5}}}},
       {}},
      {"quantities are read as their low 32 bits",
       {{"stock_adjust", {{"variant_uuid", "v"}, {"qty_delta", 4294967297LL}}}},
       {{"v", 1}}},
      {"an exchange moves both variants",
       {{"product_upsert", {{"variants", {{{"sync_uuid", "a"}, {"stock", 2}}, {{"sync_uuid", "b"}, {"stock", 2}}}}}},
        {"exchange_processed", {{"returned_variant_uuid", "a"}, {"new_variant_uuid", "b"}, {"qty", 1}}}},
       {{"a", 3}, {"b", 1}}},
      {"a layaway takes its units",
       {{"product_upsert", product("v", 4)}, {"layaway_created", {{"variant_uuid", "v"}, {"qty", 3}}}},
       {{"v", 1}}},
      {"other types are relayed only", {{"expense_upsert", {{"variant_uuid", "v"}, {"qty", 3}}}}, {}},
      {"types are compared exactly", {{"Stock_Adjust", {{"variant_uuid", "v"}, {"qty_delta", 3}}}}, {}},
  };
  // Each case gets its own file and service, so projections never carry over between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    auto service = SqliteSyncStore::open(tmp.path() / "hub.db");
    ASSERT_TRUE(service.has_value());
    SyncService svc(std::move(*service));
    // Provisioning with no events starts the store empty.
    auto store = svc.provision({"T", "d", "Caja", {}});
    ASSERT_TRUE(store.has_value()) << store.error();
    int n = 0;
    for (const auto& [type, payload] : c.pushed) {
      // One event per sync request, pushed in the case's order.
      SyncRequest req{"d", "Caja", 0, {event("e" + std::to_string(++n), type, payload)}};
      auto r = svc.sync(req, store->store_code, store->sync_token);
      ASSERT_TRUE(r.has_value()) << r.error();
    }
    // A sync that pushes nothing reads back the projection.
    auto r = svc.sync({"d", "Caja", 0, {}}, store->store_code, store->sync_token);
    ASSERT_TRUE(r.has_value());
    std::map<std::string, std::int32_t> got;
    for (const auto& s : r->variant_stocks) got[s.variant_uuid] = s.stock;
    EXPECT_EQ(got, c.stocks);
  }
}

// Provisioning seeds v from product_upsert at 10 and does not apply the history's sales, void,
// layaway or adjustment, which that 10 already includes; only afterwards does a sale of 3 take it
// to 7.
TEST(SyncServiceProjection, ProvisioningSeedsEachVariantOnceFromItsCurrentStock) {
  TempDir tmp;
  auto opened = SqliteSyncStore::open(tmp.path() / "hub.db");
  ASSERT_TRUE(opened.has_value());
  SyncService svc(std::move(*opened));
  // The shop's database as it stands: 10 left of v after two sales, one of
  // them voided, a layaway and an adjustment, all already in that 10.
  std::vector<IncomingSyncEvent> first = {
      event("p1", "product_upsert", product("v", 10)),
      event("s1", "sale_completed", sale("v", 3)),
      event("s2", "sale_completed", sale("v", 2)),
      event("s2v", "sale_voided", {{"items", Json::array()}}),
      event("l1", "layaway_created", {{"variant_uuid", "v"}, {"qty", 1}}),
      event("a1", "stock_adjust", {{"variant_uuid", "v"}, {"qty_delta", -4}}),
  };
  auto store = svc.provision({"T", "d", "Caja", first});
  ASSERT_TRUE(store.has_value()) << store.error();
  // All six history events are stored and numbered.
  EXPECT_EQ(store->server_seq, 6);
  auto r = svc.sync({"d", "Caja", 0, {}}, store->store_code, store->sync_token);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->variant_stocks.size(), 1u);
  EXPECT_EQ(r->variant_stocks[0].stock, 10);
  EXPECT_EQ(r->events.size(), 6u) << "the history is still relayed to joining devices";

  // Pushed afterwards, the same kinds of event move the projection again.
  auto after = svc.sync({"d", "Caja", 6, {event("s3", "sale_completed", sale("v", 3))}}, store->store_code,
                        store->sync_token);
  ASSERT_TRUE(after.has_value());
  ASSERT_EQ(after->variant_stocks.size(), 1u);
  EXPECT_EQ(after->variant_stocks[0].stock, 7);
}

}  // namespace
}  // namespace carbunex::cloud_sync
