// The stock a device keeps after an exchange: the server's projection plus
// what its own unsent events will still do, never below 0.
#include "sync/stock_reconcile.h"

#include <gtest/gtest.h>

#include "db/test_support.h"

namespace carbunex {
namespace {

class StockReconcileTest : public testing::StoreDbTest {
 protected:
  void SetUp() override {
    StoreDbTest::SetUp();
    ASSERT_TRUE(conn().exec(
        "INSERT INTO products (id, name, price_list1_usd, created_at) VALUES (1, 'Franela', 5, 't');"
        "INSERT INTO product_variants (product_id, sku, sync_uuid, stock) VALUES "
        "(1, 'A', 'VA', 50), (1, 'B', 'VB', 50), (1, 'C', 'VC', 50)"));
  }
  void pending(const std::string& type, const Json& payload, bool sent = false) {
    ASSERT_TRUE(conn().execute(
        "INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at, synced_at) VALUES (?1, ?2, ?3, 't', ?4)",
        {"e" + std::to_string(++n_), type, payload.dump(), sent ? SqlParam{std::string("t")} : SqlParam{nullptr}}));
  }
  std::string stocks() {
    auto rows = testing::query_column(conn(), "SELECT stock FROM product_variants ORDER BY sku");
    return rows[0] + "," + rows[1] + "," + rows[2];
  }
  int n_ = 0;
};

TEST_F(StockReconcileTest, ServerStockPlusPendingEffects) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Json>> outbox;
    std::vector<CloudVariantStock> server;
    const char* expected;
  };
  const Case kCases[] = {
      {"a pending count of +3 on 5", {{"stock_adjust", {{"variant_uuid", "VA"}, {"qty_delta", 3}}}}, {{"VA", 5}},
       "8,50,50"},
      {"a pending sale of 7 on 5 stops at 0",
       {{"sale_completed", {{"items", {{{"variant_uuid", "VA"}, {"qty", 7}}}}}}}, {{"VA", 5}}, "0,50,50"},
      {"a pending void gives back",
       {{"sale_voided", {{"items", {{{"variant_uuid", "VA"}, {"qty", 2}}, {{"variant_uuid", 9}, {"qty", 2}}}}}}},
       {{"VA", 5}}, "7,50,50"},
      {"an exchange moves one in and one out",
       {{"exchange_processed", {{"returned_variant_uuid", "VA"}, {"new_variant_uuid", "VB"}, {"qty", 2}}}},
       {{"VA", 5}, {"VB", 5}}, "7,3,50"},
      {"a layaway takes its quantity", {{"layaway_created", {{"variant_uuid", "VB"}, {"qty", 1}}}}, {{"VB", 5}},
       "50,4,50"},
      {"a missing or fractional quantity counts 0",
       {{"stock_adjust", {{"variant_uuid", "VA"}}}, {"stock_adjust", {{"variant_uuid", "VA"}, {"qty_delta", 1.5}}}},
       {{"VA", 5}}, "5,50,50"},
      {"no server list touches nothing", {{"stock_adjust", {{"variant_uuid", "VA"}, {"qty_delta", 3}}}}, {},
       "50,50,50"},
      {"unknown variants and other event types are passed over",
       {{"product_upsert", {{"variants", {{{"sync_uuid", "VC"}, {"stock", 9}}}}}}}, {{"VC", 1}, {"NADA", 4}},
       "50,50,1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(conn().exec("SAVEPOINT caso"));
    for (const auto& [type, payload] : c.outbox) pending(type, payload);
    pending("stock_adjust", {{"variant_uuid", "VA"}, {"qty_delta", 100}}, /*sent=*/true);
    ASSERT_TRUE(conn().execute("INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at) "
                               "VALUES ('roto', 'stock_adjust', 'no es json', 't')"));
    reconcile_stock(conn(), c.server);
    EXPECT_EQ(stocks(), c.expected);
    ASSERT_TRUE(conn().exec("ROLLBACK TO caso; RELEASE caso"));
  }
}

}  // namespace
}  // namespace carbunex
