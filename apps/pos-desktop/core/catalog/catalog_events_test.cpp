// The catalogue's sync payloads: the product_upsert snapshot with its sorted
// keys and null optionals, a variant row of the wrong kinds left out, and
// nothing written while cloud sync is off.

#include "catalog/catalog_events.h"

#include <gtest/gtest.h>

#include "catalog/catalog_test_support.h"

namespace carbunex {
namespace {

using testing::CatalogTest;
using Json = nlohmann::json;

class CatalogEventsTest : public CatalogTest {};

// Variants are added as C-2 and then C-1, so the id ordering puts C-2 first. The third row's stock
// 'x' can't be read as an integer and is dropped, which leaves two variants.
TEST_F(CatalogEventsTest, ProductSnapshotHasEveryMemberInKeyOrder) {
  auto p = add_product("Camisa");
  add_variant(p, "C-2", std::string("200"), 3);
  add_variant(p, "C-1", std::nullopt, -1);
  exec("INSERT INTO product_variants (product_id, sku, size, color, stock) VALUES (?1, 'ROTA', 'M', 'N', 'x')", {p});
  auto payload = product_upsert_payload(conn(), p);
  ASSERT_TRUE(payload) << payload.error();
  std::string keys;
  // Iterating a sorted-key json yields keys alphabetically, so this one string checks both the
  // full member set and its order.
  for (auto it = payload->begin(); it != payload->end(); ++it) keys += it.key() + ",";
  EXPECT_EQ(keys,
            "active,brand,category,cost_usd,created_at,name,price_list1_usd,price_list2_usd,sync_uuid,"
            "variants,wholesale_min_qty,wholesale_mode,wholesale_price1_usd,wholesale_price2_usd,");
  // These two columns are read without IFNULL, so an unset value reaches the payload as null.
  EXPECT_TRUE((*payload)["price_list2_usd"].is_null());
  EXPECT_TRUE((*payload)["wholesale_min_qty"].is_null());
  EXPECT_EQ((*payload)["active"], true);
  const Json& variants = (*payload)["variants"];
  ASSERT_EQ(variants.size(), 2u);  // the unreadable stock row is left out
  EXPECT_EQ(variants[0]["sku"], "C-2");
  EXPECT_EQ(variants[0]["barcode"], "200");
  EXPECT_TRUE(variants[1]["barcode"].is_null());
  EXPECT_EQ(variants[1]["stock"], -1);
  // Seven keys: sync_uuid, sku, barcode, size, color, stock and min_stock. A variant in the
  // payload carries no row id.
  EXPECT_EQ(variants[1].size(), 7u);

  // An id with no row makes the required query fail.
  EXPECT_FALSE(product_upsert_payload(conn(), 999));
}

// The product's own columns travel as SQLite converts them: a stray value
// never holds back the snapshot.
TEST_F(CatalogEventsTest, ProductColumnsReadAsSqliteConvertsThem) {
  auto p = add_product("Gorra");
  // Each stray value shows a SQLite conversion. '2.5 USD' casts to its numeric prefix 2.5, 'caro'
  // to 0.0, and 2.9 truncates to 2. The integer 7 becomes 7.0, and 'si' casts to 0, so active
  // reads false. A NULL sync_uuid becomes ''.
  exec("UPDATE products SET sync_uuid = NULL, cost_usd = '2.5 USD', price_list2_usd = 'caro', "
       "wholesale_min_qty = 2.9, wholesale_price1_usd = 7, active = 'si', brand = X'4142' WHERE id = ?1",
       {p});
  auto payload = product_upsert_payload(conn(), p);
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_EQ((*payload)["sync_uuid"], "");
  EXPECT_EQ((*payload)["brand"], "AB");
  EXPECT_EQ((*payload)["cost_usd"], 2.5);
  EXPECT_EQ((*payload)["price_list2_usd"], 0.0);
  EXPECT_EQ((*payload)["wholesale_min_qty"], 2);
  EXPECT_EQ((*payload)["wholesale_price1_usd"], 7.0);
  EXPECT_EQ((*payload)["active"], false);
  EXPECT_EQ((*payload)["created_at"], "2025-01-01T00:00:00+00:00");
}

// Both helpers return nothing, so only the outbox's row count shows that neither of them wrote.
TEST_F(CatalogEventsTest, NothingQueuedWhileSyncIsOff) {
  auto p = add_product("Camisa");
  enqueue_product_upsert(store(), p);
  enqueue_stock_adjust(store(), {"v", "purchase", 2, "n", "u", "t"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), 0);
}

// No fixture is needed because these payloads touch no database. The event's braces fill
// variant_uuid, movement_type, qty_delta, note, user_uuid and created_at in that order, and dump()
// prints them sorted.
TEST(CatalogPayloads, InlinePayloadsSortTheirKeys) {
  EXPECT_EQ(stock_adjust_payload({"vu", "purchase", -2, "nota", "uu", "t0"}).dump(),
            R"({"created_at":"t0","movement_type":"purchase","note":"nota","qty_delta":-2,"user_uuid":"uu",)"
            R"("variant_uuid":"vu"})");
  EXPECT_EQ(category_upsert_payload("s", "Ropa", "t").dump(), R"({"created_at":"t","name":"Ropa","sync_uuid":"s"})");
  // An empty sync_uuid is kept as an empty string, not left out.
  EXPECT_EQ(category_delete_payload("", "Ropa").dump(), R"({"name":"Ropa","sync_uuid":""})");
}

}  // namespace
}  // namespace carbunex
