// Test-only fixture for the counter's rule functions: a real store database
// in a temp folder whose connection the test holds (StoreDbTest), so tests
// call the rules with store() as a command body does, plus plain-SQL seeding
// of products, variants, users and settings. Tests whose threads take the
// lock themselves let go of it with release_lock() and run each call through
// as_command(). Used from the test's own thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "auth/roles.h"
#include "db/test_support.h"

namespace carbunex::testing {

class SalesDbTest : public StoreDbTest {
 protected:
  void SetUp() override {
    StoreDbTest::SetUp();
    if (HasFatalFailure()) return;
    owner_ = ActiveUser{1, "Dueño", UserRole::owner};
    cashier_ = add_user("Carla Cajera", "cashier");
    supervisor_ = add_user("Samuel Supervisor", "supervisor");
  }

  void exec(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto r = conn().execute(sql, params);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }
  std::int64_t count(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto v = conn().query_int(sql, params);
    EXPECT_TRUE(v) << sql << ": " << (v ? "" : v.error());
    return v ? *v : -1;
  }
  double number(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto v = conn().query_double(sql, params);
    EXPECT_TRUE(v) << sql << ": " << (v ? "" : v.error());
    return v ? *v : -1.0;
  }
  std::string text(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto v = conn().query_text(sql, params);
    EXPECT_TRUE(v) << sql << ": " << (v ? "" : v.error());
    return v ? *v : std::string("<error>");
  }
  std::int64_t last_id(const std::string& table) { return count("SELECT MAX(id) FROM " + table); }

  ActiveUser add_user(const std::string& name, const std::string& role) {
    exec("INSERT INTO users (full_name, role, pin_hash, created_at, sync_uuid) VALUES (?1, ?2, 'x', 't', ?3)",
         {name, role, "uuid-" + name});
    return ActiveUser{last_id("users"), name, *parse_user_role(role)};
  }

  struct ProductSpec {
    std::string name = "Franela";
    double price1 = 10.0;
    std::optional<double> price2;
    std::string wholesale_mode = "none";
    std::optional<std::int64_t> min_qty;
    std::optional<double> wholesale1;
    std::optional<double> wholesale2;
    bool active = true;
  };
  std::int64_t add_product(const ProductSpec& p) {
    exec("INSERT INTO products (name, price_list1_usd, price_list2_usd, wholesale_mode, wholesale_min_qty, "
         "wholesale_price1_usd, wholesale_price2_usd, active, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 't')",
         {p.name, p.price1, sql_opt(p.price2), p.wholesale_mode, sql_opt(p.min_qty), sql_opt(p.wholesale1),
          sql_opt(p.wholesale2), std::int64_t{p.active ? 1 : 0}});
    return last_id("products");
  }
  std::int64_t add_variant(std::int64_t product_id, std::int64_t stock, const std::string& size = "M",
                           const std::string& color = "Negro") {
    static int serial = 0;
    std::string sku = "SKU-" + std::to_string(product_id) + "-" + std::to_string(++serial);
    exec("INSERT INTO product_variants (product_id, sku, size, color, stock, sync_uuid) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
         {product_id, sku, size, color, stock, "v-" + sku});
    return last_id("product_variants");
  }
  // A product with one variant; returns the variant id.
  std::int64_t add_garment(double price1, std::int64_t stock, std::optional<double> price2 = std::nullopt) {
    ProductSpec p;
    p.price1 = price1;
    p.price2 = price2;
    return add_variant(add_product(p), stock);
  }
  std::int64_t stock_of(std::int64_t variant_id) {
    return count("SELECT stock FROM product_variants WHERE id = ?1", {variant_id});
  }
  void set_setting(const std::string& column, const SqlParam& value) {
    exec("UPDATE store_settings SET " + column + " = ?1 WHERE id = 1", {value});
  }

  // The fixture's hold on the database, let go of until this guard is
  // destroyed (the fixture's helpers must not run meanwhile).
  class ReleasedLock {
   public:
    explicit ReleasedLock(SalesDbTest& test) : test_(test) { test_.lock_.reset(); }
    ReleasedLock(const ReleasedLock&) = delete;
    ReleasedLock& operator=(const ReleasedLock&) = delete;
    ~ReleasedLock() {
      auto lock = test_.db_->lock();
      if (lock) test_.lock_.emplace(std::move(*lock));
    }

   private:
    SalesDbTest& test_;
  };
  [[nodiscard]] ReleasedLock release_lock() { return ReleasedLock(*this); }

  // Runs fn(store) as a command body runs: with the lock of `state` taken
  // for the call alone and the test's clock.
  template <class Fn>
  auto as_command(DbState& state, Fn&& fn) -> decltype(fn(std::declval<const Store&>())) {
    auto lock = state.lock();
    if (!lock) return fail(lock.error());
    Store s{lock->conn(), clock_ ? static_cast<const Clock&>(*clock_) : system_clock()};
    return fn(s);
  }

  ActiveUser owner_;
  ActiveUser cashier_;
  ActiveUser supervisor_;
};

}  // namespace carbunex::testing
