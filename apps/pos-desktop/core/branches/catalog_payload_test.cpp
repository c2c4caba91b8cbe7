// The catalogue payloads: the strict reader of their JSON, the loaders'
// view of the store, and writing a snapshot into another store (stock taken
// or kept, names and owners merged, settings of the wrong type falling back).
#include <gtest/gtest.h>

#include "branches/catalog_apply.h"
#include "branches/catalog_snapshot.h"
#include "branches/branch_registry.h"
#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

// A valid product must read before the cases below can fail for just one reason each.
TEST(CatalogPayloadReader, RefusesWhatIsMissingRepeatedOrTrailing) {
  const std::string product =
      R"({"sync_uuid":"p","name":"Camisa","category":"Ropa","brand":"","cost_usd":5,"price_list1_usd":10,)"
      R"("wholesale_mode":"none","active":true,"created_at":"t","variants":[]})";
  auto read = [](std::string text) { return read_payload<CatalogProductSnapshot>(text); };
  auto ok = read(product);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_FALSE(ok->price_list2_usd);  // an absent optional is none

  struct Case {
    const char* name;
    std::string text;
    std::string error_start;
  };
  std::string no_cost = product;
  // The text "cost_usd":5, is exactly 13 characters long, so erase removes the key, its value and
  // its comma.
  no_cost.erase(no_cost.find(R"("cost_usd":5,)"), 13);
  // Each case breaks the valid text in one way: a missing key, a repeated key, trailing text, or a
  // fractional integer.
  const Case kCases[] = {
      {"a required key missing", no_cost, "missing field `cost_usd`"},
      {"a key given twice", R"({"name":"a",)" + product.substr(1), "duplicate field `name`"},
      {"text after the value", product + "x", "parse error"},
      {"an integer that is a fraction",
       product.substr(0, product.size() - 3) + R"([{"sync_uuid":"v","sku":"s","size":"M","color":"c","stock":2.5,)"
                                                R"("min_stock":1}]})",
       "invalid type"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = read(c.text);
    ASSERT_FALSE(r);
    // rfind at position 0 returns 0 only when the error text starts with the expected prefix.
    EXPECT_EQ(r.error().rfind(c.error_start, 0), 0u) << r.error();
  }
}

class CatalogSnapshotTest : public testing::SalesDbTest {};

TEST_F(CatalogSnapshotTest, LoadersTakeEveryRowAndTheBranchStockOfTheTarget) {
  std::int64_t shirt = add_product({.name = "Camisa", .active = false});
  std::int64_t s = add_variant(shirt, 4, "S");
  add_variant(shirt, 6, "M");
  add_product({.name = "Sin tallas"});
  // The S variant loses its sync_uuid, so it loads as empty text and its branch stock line is
  // looked up by ''.
  exec("UPDATE product_variants SET sync_uuid = NULL WHERE id = ?1", {s});
  add_user("Vera Vendedora", "seller");
  auto branch = create_branch(store(), owner_, {"Valencia", "", ""});
  ASSERT_TRUE(branch);
  // Only the S variant's line matches '', so it gets 2 while the M line stays at 0.
  exec("UPDATE branch_stocks SET stock = 2 WHERE variant_uuid = ''");

  // Without a branch the loader gives the variants' own stock (4 and 6); with the branch it gives
  // the assigned stock (2 and 0).
  auto own = load_catalog_products(conn(), std::nullopt);
  auto assigned = load_catalog_products(conn(), branch->id);
  ASSERT_TRUE(own && assigned);
  ASSERT_EQ(own->size(), 2u);
  EXPECT_FALSE((*own)[0].active);
  EXPECT_EQ((*own)[0].variants[0].sync_uuid, "");
  EXPECT_EQ((*own)[0].variants[0].stock, 4);
  EXPECT_EQ((*own)[0].variants[1].stock, 6);
  EXPECT_EQ((*assigned)[0].variants[0].stock, 2);
  EXPECT_EQ((*assigned)[0].variants[1].stock, 0);
  // A product with no variants still loads, with an empty list.
  EXPECT_TRUE((*own)[1].variants.empty());
  auto users = load_catalog_users(conn());
  ASSERT_TRUE(users);
  EXPECT_EQ(users->back().role, "seller");

  auto update = build_catalog_update_package(conn(), branch->id);
  ASSERT_TRUE(update) << update.error();
  EXPECT_EQ(update->branch_code, "SUC-02");
  // 999 is a branch id with no row, so the builder returns the not-found text.
  EXPECT_EQ(build_branch_init_package(conn(), 999).error(), kBranchNotFoundText);
}

// An assigned stock that does not read (not a number, beyond 32 bits) is
// no stock for the branch; the others still travel.
TEST_F(CatalogSnapshotTest, AnUnreadableAssignedStockIsNone) {
  std::int64_t shirt = add_product({.name = "Camisa"});
  std::int64_t s = add_variant(shirt, 4, "S");
  std::int64_t m = add_variant(shirt, 6, "M");
  auto branch = create_branch(store(), owner_, {"Valencia", "", ""});
  ASSERT_TRUE(branch);
  const std::string s_uuid = text("SELECT sync_uuid FROM product_variants WHERE id = ?1", {s});
  const std::string m_uuid = text("SELECT sync_uuid FROM product_variants WHERE id = ?1", {m});
  // 3000000000 is above the 32-bit limit of 2147483647, so this line reads as stock 0 while M
  // keeps 7.
  exec("UPDATE branch_stocks SET stock = 3000000000 WHERE variant_uuid = ?1", {s_uuid});
  exec("UPDATE branch_stocks SET stock = 7 WHERE variant_uuid = ?1", {m_uuid});
  auto assigned = load_catalog_products(conn(), branch->id);
  ASSERT_TRUE(assigned) << assigned.error();
  ASSERT_EQ((*assigned)[0].variants.size(), 2u);
  EXPECT_EQ((*assigned)[0].variants[0].stock, 0);
  EXPECT_EQ((*assigned)[0].variants[1].stock, 7);
  // A text that is not a number does not read either, and turns the earlier 7 into 0.
  exec("UPDATE branch_stocks SET stock = 'x' WHERE variant_uuid = ?1", {m_uuid});
  assigned = load_catalog_products(conn(), branch->id);
  ASSERT_TRUE(assigned) << assigned.error();
  EXPECT_EQ((*assigned)[0].variants[1].stock, 0);
}

TEST_F(CatalogSnapshotTest, ApplyingMergesByUuidNameSkuAndRoleAndTakesStockOnlyWhenAsked) {
  std::int64_t shirt = add_product({.name = "Camisa"});
  std::int64_t s = add_variant(shirt, 4, "S");
  // The product gets the sync_uuid the snapshot uses, so the apply matches it by uuid.
  exec("UPDATE products SET sync_uuid = 'p-1' WHERE id = ?1", {shirt});
  // An upper-case category that differs only in case from the snapshot's "Calzado Formal".
  exec("INSERT INTO categories (name, created_at) VALUES ('CALZADO FORMAL', 't')");
  const std::string sku = text("SELECT sku FROM product_variants WHERE id = ?1", {s});

  // The first variant has another uuid but the existing SKU, so it merges into the S variant. The
  // second variant is new, and its barcode is only spaces.
  CatalogProductSnapshot p{"p-1", "Camisa Oxford", "Ropa", "", 5.0, 24.5, std::nullopt, "none", std::nullopt,
                           std::nullopt, std::nullopt, true, "t",
                           {{"v-hq", sku, std::nullopt, "Small", "Azul", 9, 1},
                            {"v-new", "SKU-NEW", "  ", "L", "Azul", 5, 1}}};
  std::vector<CatalogUserSnapshot> users = {{"u-owner", "Dueña Central", "owner", "hash-o", false, 0, true, "t"},
                                            {"u-sup", "Samuel", "supervisor", "hash-s", false, 0, true, "t"}};
  Json settings = {{"store_name", "Central"}, {"enable_igtf", 1}, {"bcv_rate", "41"}, {"igtf_percent", 2.5}};

  // Without assign_stock the matched variant keeps its stock of 4, and the test expects stock 0
  // for the new variant. The count returned is 1, one per product snapshot.
  auto kept = apply_catalog_snapshot(store(), settings, {{"c-1", "Calzado Formal", "t"}}, users, {p}, false);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(*kept, 1u);
  EXPECT_EQ(number("SELECT price_list1_usd FROM products WHERE id = ?1", {shirt}), 24.5);
  EXPECT_EQ(text("SELECT size || ':' || stock || ':' || sync_uuid FROM product_variants WHERE id = ?1", {s}),
            "Small:4:v-hq");
  EXPECT_EQ(count("SELECT stock FROM product_variants WHERE sku = 'SKU-NEW' AND barcode IS NULL"), 0);
  // The category is matched by name regardless of case, and it takes the snapshot's spelling and
  // uuid.
  EXPECT_EQ(text("SELECT name || ':' || sync_uuid FROM categories WHERE lower(name) = 'calzado formal'"),
            "Calzado Formal:c-1");
  // The owner snapshot is merged into the existing owner, user id 1, by its role.
  EXPECT_EQ(text("SELECT full_name || ':' || pin_hash FROM users WHERE id = 1"), "Dueña Central:hash-o");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE full_name = 'Samuel' AND role = 'supervisor'"), 1);
  // enable_igtf given as an integer and bcv_rate given as a string fall back to stored defaults,
  // while igtf_percent, a number, is kept.
  EXPECT_EQ(text("SELECT store_name || ':' || enable_igtf || ':' || bcv_rate || ':' || igtf_percent "
                 "FROM store_settings"),
            "Central:0:45.0:2.5");

  // A null Json is not an object, so every setting falls back to its default. With assign_stock
  // the variants take the package stock, 9 and 5.
  auto assigned = apply_catalog_snapshot(store(), Json(), {}, {}, {p}, true);
  ASSERT_TRUE(assigned);
  EXPECT_EQ(stock_of(s), 9);
  EXPECT_EQ(count("SELECT stock FROM product_variants WHERE sku = 'SKU-NEW'"), 5);
  EXPECT_EQ(text("SELECT store_name FROM store_settings"), "Mi Tienda CARBUNEX");  // not an object: defaults
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_audit_log"), 0);
}

TEST_F(CatalogSnapshotTest, AFailingRowStopsTheApplyWithTheDatabaseText) {
  // A role the users table does not accept makes the insert fail, and the database's CHECK text
  // comes back as the error.
  std::vector<CatalogUserSnapshot> users = {{"u-x", "X", "gerente", "h", false, 0, true, "t"}};
  auto r = apply_catalog_snapshot(store(), Json::object(), {}, users, {}, false);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("CHECK"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace carbunex
