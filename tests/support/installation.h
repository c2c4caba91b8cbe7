// One installation of the program inside a test process: its own data
// folder, store database, session and command dispatcher, spoken to by
// command name as the page would. For end-to-end tests between machines
// (head office and branches); test-only, one thread per object.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/login_throttle.h"
#include "commands/dispatcher.h"
#include "db/test_support.h"

namespace carbunex::testing {

class Installation {
 public:
  Installation() {
    db_ = open_test_db(dir_);
    if (db_) dispatcher_.emplace(CommandContext{*db_, session_, forwarder_});
  }
  bool ok() const { return db_ != nullptr; }

  CommandReply raw(std::string_view name, const Json& args = Json::object()) {
    return dispatcher_->invoke(name, args);
  }
  Json call(std::string_view name, const Json& args = Json::object()) {
    auto r = raw(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.ok ? Json::parse(r.result_json) : Json();
  }
  std::string error(std::string_view name, const Json& args) {
    auto r = raw(name, args);
    EXPECT_FALSE(r.ok) << name << " succeeded: " << r.result_json;
    return r.error;
  }
  void log_in(std::int64_t user_id, const std::string& pin) {
    login_throttle().reset();
    call("login_with_pin", {{"userId", user_id}, {"pin", pin}});
  }
  void log_out() { session_.set_current_user(std::nullopt); }

  // A sale of `qty` of one variant to "Ana", paid in dollars in cash; the
  // sale as create_sale returns it.
  Json sell_cash(std::int64_t variant_id, int qty, double paid_usd) {
    return call("create_sale",
                {{"req",
                  {{"items", {{{"variant_id", variant_id}, {"qty", qty}}}},
                   {"payments", {{{"method", "efectivo_usd"}, {"currency", "USD"}, {"amount_original", paid_usd},
                                  {"reference_code", ""}, {"note_serial", ""}}}},
                   {"requested_change_usd", 0.0}, {"change_method_bs", "efectivo_bs"}, {"seller_id", nullptr},
                   {"customer_name", "Ana"}, {"customer_doc", ""}, {"cashea_order_ref", nullptr},
                   {"request_uuid", nullptr}}}});
  }

  // One text read straight from the store ("?" when the read fails).
  std::string text(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto lock = db_->lock();
    auto v = lock->conn().query_text(sql, params);
    EXPECT_TRUE(v) << sql << ": " << (v ? "" : v.error());
    return v ? *v : "?";
  }
  std::string meta(const std::string& key) {
    return text("SELECT COALESCE((SELECT value FROM sync_meta WHERE key = ?1), '')", {key});
  }

 private:
  TempDir dir_;
  std::unique_ptr<DbState> db_;
  SessionState session_;
  UnavailableForwarder forwarder_;
  std::optional<Dispatcher> dispatcher_;
};

// Arguments of save_product_with_variants: a shirt in blue, by size.
inline Json variant_args(const char* size, int stock, std::optional<std::int64_t> id = std::nullopt) {
  return {{"id", id ? Json(*id) : Json()}, {"sku", ""}, {"barcode", nullptr}, {"size", size},
          {"color", "Azul"}, {"stock", stock}, {"min_stock", 1}};
}

inline Json product_args(std::optional<std::int64_t> id, double price, Json variants) {
  return {{"id", id ? Json(*id) : Json()}, {"name", "Camisa Oxford"}, {"category", "Camisas"}, {"brand", ""},
          {"cost_usd", 8.0}, {"price_list1_usd", price}, {"price_list2_usd", nullptr},
          {"wholesale_mode", "none"}, {"wholesale_min_qty", nullptr}, {"wholesale_price1_usd", nullptr},
          {"wholesale_price2_usd", nullptr}, {"active", true}, {"variants", std::move(variants)}};
}

}  // namespace carbunex::testing
