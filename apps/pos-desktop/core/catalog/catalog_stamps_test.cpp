// Every catalogue body stamps what it writes with the clock of its store
// (the command's clock), never the system's: products, categories, stock
// movements, the audit log and the sync outbox, with cloud sync on.

#include <gtest/gtest.h>

#include <chrono>

#include "catalog/bulk_import.h"
#include "catalog/catalog_test_support.h"
#include "catalog/categories.h"
#include "catalog/ean13.h"
#include "catalog/products.h"
#include "catalog/stock_movements.h"

namespace carbunex {
namespace {

// Adds nothing to CatalogTest; it only gives this test its own fixture name.
class CatalogStampsTest : public testing::CatalogTest {};

TEST_F(CatalogStampsTest, EveryRowIsStampedWithTheStoresClock) {
  using namespace std::chrono;
  // The store's clock is fixed to a known instant, and kStamp is its text form. A body that read
  // the system clock would write some other time and fail below.
  fix_clock(sys_days{year{2025} / 3 / 14} + hours{15} + minutes{30});
  const std::string kStamp = "2025-03-14T15:30:00+00:00";
  // With cloud sync on, the bodies also write outbox events, whose payload created_at is checked
  // as well.
  cloud_on();

  ProductWithVariantsDto p;
  p.name = "Camisa";
  p.category = "Camisas";
  p.price_list1_usd = 12.0;
  p.wholesale_mode = "none";
  p.variants = {{std::nullopt, "", std::nullopt, "M", "Azul", 3, 1}};
  auto id = save_product_with_variants(store(), owner_, /*auto_barcode=*/false, p);
  ASSERT_TRUE(id) << id.error();
  // The product has exactly one variant, so this query reads that variant's id.
  auto variant = count("SELECT id FROM product_variants WHERE product_id = ?1", {*id});
  ASSERT_TRUE(adjust_variant_stock(store(), owner_, variant, 2, "ajuste", ""));
  ASSERT_TRUE(record_merchandise_entry(store(), owner_, {"Prov", {{variant, 4, 5.5}}}));
  ASSERT_TRUE(assign_missing_barcodes(store(), owner_));
  ASSERT_TRUE(create_category(store(), owner_, "Gorras"));
  BulkImportProductRow row;
  row.name = "Gorra";
  row.category = "Hogar";
  row.price_list1_usd = 8.0;
  row.stock = 2;
  // The row's category "Hogar" does not exist before the import, and the count below expects it to
  // be created.
  ASSERT_TRUE(bulk_import_products(store(), owner_, {row}, "update", false));

  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE name IN ('Camisas', 'Gorras', 'Hogar')"), 3);
  EXPECT_GT(count("SELECT COUNT(*) FROM sync_outbox"), 0);
  // Every value returned by each query must equal kStamp. This includes the created_at inside the
  // JSON payloads of the stock, category and product events.
  for (const char* sql :
       {"SELECT created_at FROM products", "SELECT created_at FROM inventory_movements",
        "SELECT created_at FROM app_audit_log", "SELECT created_at FROM sync_outbox",
        "SELECT created_at FROM categories WHERE name IN ('Camisas', 'Gorras', 'Hogar')",
        "SELECT json_extract(payload_json, '$.created_at') FROM sync_outbox "
        "WHERE event_type IN ('stock_adjust', 'category_upsert', 'product_upsert')"}) {
    for (const auto& s : column(sql)) EXPECT_EQ(s, kStamp) << sql;
  }
}

}  // namespace
}  // namespace carbunex
