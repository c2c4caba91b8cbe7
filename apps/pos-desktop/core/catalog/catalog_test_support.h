// Fixture of the catalogue tests: a fresh store database in a temp folder,
// the seeded owner as the acting user and small helpers that insert products
// and variants with plain SQL and read back what the bodies wrote. The
// database is locked only briefly by each helper, so the bodies under test
// can take the lock themselves. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "auth/roles.h"
#include "db/sync_meta.h"
#include "db/test_support.h"

namespace carbunex::testing {

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = open_test_db(dir_);
    ASSERT_NE(db_, nullptr);
    owner_.id = count("SELECT id FROM users WHERE role = 'owner'");
    owner_.full_name = "Dueño / Administrador";
    owner_.role = UserRole::owner;
  }

  DbState& db() { return *db_; }

  void exec(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto lock = db_->lock();
    ASSERT_TRUE(lock);
    auto r = lock->conn().execute(sql, params);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }
  std::int64_t count(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto lock = db_->lock();
    if (!lock) return -1;
    auto v = lock->conn().query_int(sql, params);
    EXPECT_TRUE(v) << sql << ": " << (v ? "" : v.error());
    return v.value_or(-1);
  }
  std::vector<std::string> column(const std::string& sql) {
    auto lock = db_->lock();
    if (!lock) return {};
    return query_column(lock->conn(), sql);
  }
  std::string text(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto lock = db_->lock();
    if (!lock) return {};
    auto v = lock->conn().query_text(sql, params);
    EXPECT_TRUE(v) << sql << ": " << (v ? "" : v.error());
    return v.value_or("");
  }

  std::int64_t add_product(const std::string& name, const std::string& category = "Ropa", bool active = true,
                           double price = 10.0) {
    auto lock = db_->lock();
    auto r = lock->conn().execute(
        "INSERT INTO products (sync_uuid, name, category, brand, cost_usd, price_list1_usd, active, created_at) "
        "VALUES (lower(hex(randomblob(16))), ?1, ?2, '', 4.0, ?3, ?4, '2025-01-01T00:00:00+00:00')",
        {name, category, price, active});
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return lock->conn().last_insert_rowid();
  }
  std::int64_t add_variant(std::int64_t product_id, const std::string& sku, std::optional<std::string> barcode = {},
                           std::int64_t stock = 0, const std::string& size = "M") {
    auto lock = db_->lock();
    auto r = lock->conn().execute(
        "INSERT INTO product_variants (sync_uuid, product_id, sku, barcode, size, color, stock, min_stock) "
        "VALUES (lower(hex(randomblob(16))), ?1, ?2, ?3, ?4, 'Negro', ?5, 2)",
        {product_id, sku, sql_opt(barcode), size, stock});
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return lock->conn().last_insert_rowid();
  }
  void cloud_on() {
    auto lock = db_->lock();
    ASSERT_TRUE(set_sync_meta(lock->conn(), "cloud_enabled", "1"));
  }
  ActiveUser as_role(UserRole role) const {
    ActiveUser u = owner_;
    u.role = role;
    return u;
  }

  TempDir dir_;
  ScopedEnv local_app_data_{"LOCALAPPDATA", dir_.path().string()};
  std::unique_ptr<DbState> db_;
  ActiveUser owner_;
};

}  // namespace carbunex::testing
