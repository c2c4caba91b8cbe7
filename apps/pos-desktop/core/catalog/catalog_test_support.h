// Fixture of the catalogue tests: a fresh store database in a temp folder
// with its connection held for the whole test (store() is what the bodies
// under test take), the seeded owner as the acting user and small helpers
// that insert products and variants with plain SQL and read back what the
// bodies wrote. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "auth/roles.h"
#include "db/sync_meta.h"
#include "db/test_support.h"

namespace carbunex::testing {

class CatalogTest : public StoreDbTest {
 protected:
  void SetUp() override {
    StoreDbTest::SetUp();
    if (HasFatalFailure()) return;
    owner_.id = count("SELECT id FROM users WHERE role = 'owner'");
    owner_.full_name = "Dueño / Administrador";
    owner_.role = UserRole::owner;
  }

  void exec(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto r = conn().execute(sql, params);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }
  std::int64_t count(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto v = conn().query_int(sql, params);
    EXPECT_TRUE(v) << sql << ": " << (v ? "" : v.error());
    return v.value_or(-1);
  }
  std::vector<std::string> column(const std::string& sql) { return query_column(conn(), sql); }
  std::string text(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto v = conn().query_text(sql, params);
    EXPECT_TRUE(v) << sql << ": " << (v ? "" : v.error());
    return v.value_or("");
  }

  std::int64_t add_product(const std::string& name, const std::string& category = "Ropa", bool active = true,
                           double price = 10.0) {
    auto r = conn().execute(
        "INSERT INTO products (sync_uuid, name, category, brand, cost_usd, price_list1_usd, active, created_at) "
        "VALUES (lower(hex(randomblob(16))), ?1, ?2, '', 4.0, ?3, ?4, '2025-01-01T00:00:00+00:00')",
        {name, category, price, active});
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return conn().last_insert_rowid();
  }
  std::int64_t add_variant(std::int64_t product_id, const std::string& sku, std::optional<std::string> barcode = {},
                           std::int64_t stock = 0, const std::string& size = "M") {
    auto r = conn().execute(
        "INSERT INTO product_variants (sync_uuid, product_id, sku, barcode, size, color, stock, min_stock) "
        "VALUES (lower(hex(randomblob(16))), ?1, ?2, ?3, ?4, 'Negro', ?5, 2)",
        {product_id, sku, sql_opt(barcode), size, stock});
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return conn().last_insert_rowid();
  }
  void cloud_on() { ASSERT_TRUE(set_sync_meta(conn(), "cloud_enabled", "1")); }
  ActiveUser as_role(UserRole role) const {
    ActiveUser u = owner_;
    u.role = role;
    return u;
  }

  ActiveUser owner_;
};

}  // namespace carbunex::testing
