// The counter end to end: `carbunex --web-ui` in a fresh data folder, the
// catalogue seeded with plain SQL in its database file, then shifts, sales,
// voids and exchanges driven over HTTP as the page drives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "db/sqlite.h"
#include "db/test_support.h"
#include "platform/net/http_server.h"
#include "support/carbunex_process.h"
#include "support/invoke_replies.h"
#include "support/counter_store_test.h"
#include "support/owner_session.h"

namespace carbunex {
namespace {

using carbunex::testing::error_of;
using carbunex::testing::result_of;
using nlohmann::json;

class SalesE2E : public carbunex::testing::CounterStoreTest {
 protected:
  // Passes 36.5 as the BCV rate the fixture sets by hand; every bolívar amount below turns into
  // dollars at this rate, so 730 Bs counts as 20 USD.
  SalesE2E() : CounterStoreTest(36.5) {}

  // Inserts one product row and one blue variant whose SKU is the name joined to the size, such as
  // "Blusa-S"; it returns the variant's id, not the product's, because sales and stock checks
  // refer to variants.
  std::int64_t seed_garment(const std::string& name, double price, std::int64_t stock, const std::string& size) {
    EXPECT_TRUE(db_->execute("INSERT INTO products (name, price_list1_usd, created_at) VALUES (?1, ?2, 't')",
                             {name, price}));
    std::int64_t product = db_->last_insert_rowid();
    EXPECT_TRUE(db_->execute("INSERT INTO product_variants (product_id, sku, size, color, stock) "
                             "VALUES (?1, ?2, ?3, 'Azul', ?4)",
                             {product, name + "-" + size, size, stock}));
    return db_->last_insert_rowid();
  }
  // Reads one integer straight from the store file. A failed read is recorded as a test failure
  // with its SQL and yields -1, so later comparisons fail instead of reading an empty optional.
  std::int64_t value(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto v = db_->query_int(sql, params);
    EXPECT_TRUE(v) << sql;
    return v ? *v : -1;
  }
  // A save_user call with a null id creates the user; the reply's result is the new user's id.
  std::int64_t new_user(const std::string& name, const std::string& role, const std::string& pin) {
    json id = result_of(call("save_user", {{"input",
                                            {{"id", nullptr},
                                             {"full_name", name},
                                             {"role", role},
                                             {"pin", pin},
                                             {"commission_pct", 0.0},
                                             {"active", true}}}}));
    return id.get<std::int64_t>();
  }
  // Logs out first so the PIN login replaces whoever holds the session, whether the owner from the
  // fixture or an earlier user.
  void login(std::int64_t id, const std::string& pin) {
    ASSERT_TRUE(call("logout_user").value("ok", false));
    ASSERT_TRUE(call("login_with_pin", {{"userId", id}, {"pin", pin}}).value("ok", false));
  }

  // Only cash dollars, Binance and Cashea financing are sent in USD; every other method, Pago
  // Móvil included, is sent in VES.
  static json payment(const std::string& method, double amount, const std::string& ref = "") {
    bool usd = method == "efectivo_usd" || method == "binance" || method == "cashea_financiado";
    return {{"method", method}, {"currency", usd ? "USD" : "VES"}, {"amount_original", amount},
            {"reference_code", ref}, {"note_serial", ""}};
  }
  // Builds the create_sale arguments as the page sends them: no change asked, no seller, customer
  // "Ana", and a Cashea order reference only when one is given.
  static json sale(const json& items, const json& payments, const json& cashea_ref = nullptr) {
    return {{"req",
             {{"items", items},
              {"payments", payments},
              {"requested_change_usd", 0.0},
              {"change_method_bs", "efectivo_bs"},
              {"seller_id", nullptr},
              {"customer_name", "Ana"},
              {"customer_doc", ""},
              {"cashea_order_ref", cashea_ref}}}};
  }

};

TEST_F(SalesE2E, ShiftSaleVoidAndExchange) {
  std::int64_t small = seed_garment("Blusa", 20.0, 5, "S");
  std::int64_t large = seed_garment("Blusa", 20.0, 5, "L");  // another product at the same price
  std::int64_t dress = seed_garment("Vestido", 25.0, 3, "M");
  std::int64_t cashier = new_user("Ana Cajera", "cashier", "1111");
  std::int64_t supervisor = new_user("Sara Supervisora", "supervisor", "2222");
  login(cashier, "1111");

  // No shift yet: the register message comes first.
  json two_small = json::array({{{"variant_id", small}, {"qty", 2}}});
  // 20 USD cash plus 730 Bs, which is 20 USD at 36.5, pays exactly for two blouses at 20.0 each.
  json mixed = json::array({payment("efectivo_usd", 20.0), payment("pago_movil", 730.0, "4321")});
  EXPECT_EQ(error_of(call("create_sale", sale(two_small, mixed))),
            "No hay turno de caja abierto en Caja #1. Abra la caja antes de cobrar.");
  EXPECT_TRUE(result_of(call("get_active_register")).is_null());

  json reg = result_of(call("open_register", {{"openingUsd", 50}, {"openingBs", 100.456}}));
  EXPECT_EQ(reg["terminal_name"], "Caja #1");
  // The opening bolívar amount is stored rounded to two decimals, so 100.456 comes back as 100.46.
  EXPECT_EQ(reg["opening_bs"], 100.46);

  json preview = result_of(call("preview_sale_totals", {{"items", two_small}, {"payments", mixed},
                                                        {"requestedChangeUsd", 0.0}}));
  EXPECT_EQ(preview["total_usd"], 40.0);
  EXPECT_EQ(preview["normalized_payments"][1][0]["method"], "pago_movil");
  // The preview pairs each payment with its dollar value: 730 Bs / 36.5 = 20.0.
  EXPECT_EQ(preview["normalized_payments"][1][1], 20.0);

  json sold = result_of(call("create_sale", sale(two_small, mixed)));
  // The ticket number has twelve digits between its prefix and the sequence, and the first sale of
  // the shift ends in 001.
  EXPECT_TRUE(std::regex_match(sold["ticket_number"].get<std::string>(), std::regex(R"(CBX-\d{12}-001)")))
      << sold.dump();
  EXPECT_EQ(sold["total_usd"], 40.0);
  EXPECT_EQ(sold["cashier_name"], "Ana Cajera");
  // Stock for the small size was seeded at 5 and two were sold, so 3 remain; one sale movement of
  // -2 records the change.
  EXPECT_EQ(value("SELECT stock FROM product_variants WHERE id = ?1", {small}), 3);
  EXPECT_EQ(value("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = 'sale' AND qty_delta = -2"), 1);
  EXPECT_EQ(result_of(call("get_active_register"))["sales_count"], 1);

  // The same Pago Móvil reference the same day is refused.
  json one_small = json::array({{{"variant_id", small}, {"qty", 1}}});
  EXPECT_EQ(error_of(call("create_sale", sale(one_small, json::array({payment("pago_movil", 730.0, "4321")})))),
            "Alerta antifraude: la referencia de Pago Móvil '4321' ya fue registrada en otra venta hoy.");

  // A Cashea sale leaves a receivable with the provider's discount applied.
  json cashea = result_of(call("create_sale", sale(json::array({{{"variant_id", dress}, {"qty", 1}}}),
                                                   json::array({payment("cashea_financiado", 25.0)}), "CSH-9")));
  // The 25.0 Cashea payment leaves one receivable expected to bring in 23.5 net, so 1.5 is held
  // back.
  json receivables = result_of(call("list_cashea_receivables"));
  ASSERT_EQ(receivables.size(), 1u);
  EXPECT_EQ(receivables[0]["financed_usd"], 25.0);
  EXPECT_EQ(receivables[0]["expected_net_usd"], 23.5);

  // A cashier may not void; a supervisor may, once.
  EXPECT_EQ(error_of(call("void_sale", {{"saleId", cashea["id"]}, {"reason", "x"}})),
            "Permiso denegado: su rol actual no tiene autorización para esta acción.");
  login(supervisor, "2222");
  EXPECT_TRUE(result_of(call("void_sale", {{"saleId", cashea["id"]}, {"reason", "error de cobro"}})).is_null());
  // The dress was seeded at 3 and one was sold; voiding the sale puts it back, so stock returns to
  // 3 and its receivable disappears.
  EXPECT_EQ(value("SELECT stock FROM product_variants WHERE id = ?1", {dress}), 3);
  EXPECT_TRUE(result_of(call("list_cashea_receivables")).empty());
  // A second void of the same sale is refused, even by a supervisor.
  EXPECT_EQ(error_of(call("void_sale", {{"saleId", cashea["id"]}, {"reason", "otra"}})), "Esta venta ya fue anulada.");

  json recent = result_of(call("list_recent_sales", {{"limit", 10}}));
  // Neither refused attempt left a sale, so only two are listed, newest first: the voided Cashea
  // sale, then the first sale.
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0]["status"], "voided");
  EXPECT_EQ(recent[1]["status"], "completed");

  // A size exchange of the first sale: S back, the dearer dress out.
  json exchange = {{"req",
                    {{"original_sale_id", sold["id"]},
                     {"returned_variant_id", small},
                     {"new_variant_id", dress},
                     {"qty", 1},
                     {"note", "talla"}}}};
  json diff = result_of(call("process_size_exchange", exchange));
  // The reply is the price difference the customer owes: dress 25.0 - blouse 20.0 = 5.0. Small
  // stock goes from 3 to 4 and dress stock from 2 to 2... from 3 to 2.
  EXPECT_EQ(diff, 5.0);
  EXPECT_EQ(value("SELECT stock FROM product_variants WHERE id = ?1", {small}), 4);
  EXPECT_EQ(value("SELECT stock FROM product_variants WHERE id = ?1", {dress}), 2);
  // The large size was never part of that sale.
  exchange["req"]["returned_variant_id"] = large;
  EXPECT_EQ(error_of(call("process_size_exchange", exchange)), "La prenda devuelta no forma parte de esta venta.");

  json dashboard = result_of(call("get_dashboard_summary"));
  // The voided sale is left out of today's figures, so the dashboard counts only the first sale
  // and its 40.0, with nothing pending from Cashea.
  EXPECT_EQ(dashboard["today_sales_count"], 1);
  EXPECT_EQ(dashboard["today_sales_usd"], 40.0);
  EXPECT_EQ(dashboard["pending_cashea_usd"], 0.0);

  json open = result_of(call("list_all_open_registers"));
  ASSERT_EQ(open.size(), 1u);
  // The open register's total matches the 40.0 of the one completed sale.
  EXPECT_EQ(open[0]["total_sold_usd"], 40.0);
}

// The page keeps one request id per cart across its retries: a retry is
// answered with the stored sale. An amount past the bound is refused as
// the page sent it, before anything is written.
TEST_F(SalesE2E, ARetriedSaleIsStoredOnceAndHugeAmountsAreRefused) {
  std::int64_t shirt = seed_garment("Camisa", 10.0, 5, "M");
  std::int64_t cashier = new_user("Ana Cajera", "cashier", "1111");
  login(cashier, "1111");
  // The shift opens with zero cash in both currencies; sales need an open shift.
  result_of(call("open_register", {{"openingUsd", 0}, {"openingBs", 0}}));

  json cart = sale(json::array({{{"variant_id", shirt}, {"qty", 1}}}), json::array({payment("efectivo_usd", 10.0)}));
  cart["req"]["request_uuid"] = "6a1f0c3e-2b4d-4e8f-9a0b-1c2d3e4f5a6b";
  json first = result_of(call("create_sale", cart));
  // The same request_uuid is sent again, as the page does on a retry.
  json again = result_of(call("create_sale", cart));
  EXPECT_EQ(again, first);
  EXPECT_EQ(value("SELECT COUNT(*) FROM sales"), 1);
  // The shirt's stock went from 5 to 4 once, so the retry sold nothing new.
  EXPECT_EQ(value("SELECT stock FROM product_variants WHERE id = ?1", {shirt}), 4);

  cart["req"]["request_uuid"] = "7b2e1d4f-3c5e-4f90-8b1c-2d3e4f5a6b7c";
  // A fresh uuid stops the reply from being matched to the stored sale, so the amount check is the
  // one that decides; 1e308 is a finite double past the allowed maximum.
  cart["req"]["payments"][0]["amount_original"] = 1e308;
  EXPECT_EQ(error_of(call("create_sale", cart)), "El monto del pago efectivo_usd supera el máximo permitido.");
  // The refusal wrote no sale row.
  EXPECT_EQ(value("SELECT COUNT(*) FROM sales"), 1);
}

}  // namespace
}  // namespace carbunex
