// Closing a shift end to end: `carbunex --web-ui` in a fresh data folder, a
// shift opened with $20 / Bs 500, a dollar sale with change, a voided sale
// and a $3 cash expense taken from the drawer, then the blind close, the
// closed registers, the audit lines and the owner's reports as the page
// calls them.
#include <gtest/gtest.h>

#include "cash/cash_audit.h"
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

// Fixture for the cash tests. It uses CounterStoreTest's direct database handle db_, its host_ and
// its call helper in each test.
class CashE2E : public carbunex::testing::CounterStoreTest {
 protected:
  // The 40.0 handed to the base acts as the bolivar rate in these replies. The $3 expense comes
  // back as 120 Bs, and the $25 sale prints as Bs. 1.000,00.
  CashE2E() : CounterStoreTest(40.0) {}

  // Writes a product and one variant straight into the database, skipping the commands. The
  // variant uses the name as its SKU and starts with stock 10. Returns the variant's row id, read
  // after the second insert, because sales refer to variants.
  std::int64_t seed_garment(const std::string& name, double price) {
    EXPECT_TRUE(db_->execute("INSERT INTO products (name, price_list1_usd, created_at) VALUES (?1, ?2, 't')",
                             {name, price}));
    std::int64_t product = db_->last_insert_rowid();
    EXPECT_TRUE(db_->execute("INSERT INTO product_variants (product_id, sku, stock) VALUES (?1, ?2, 10)",
                             {product, name}));
    return db_->last_insert_rowid();
  }

  // Wraps the sale arguments under "req". The sale is one unit of the variant, paid with a single
  // cash-dollar payment of paid_usd, asking for change_usd back. For the first sale that is 30
  // paid with 5 change against the $25 price.
  static json sale(std::int64_t variant, double paid_usd, double change_usd) {
    return {{"req",
             {{"items", json::array({{{"variant_id", variant}, {"qty", 1}}})},
              {"payments", json::array({{{"method", "efectivo_usd"},
                                         {"currency", "USD"},
                                         {"amount_original", paid_usd},
                                         {"reference_code", ""},
                                         {"note_serial", ""}}})},
              {"requested_change_usd", change_usd},
              {"change_method_bs", "efectivo_bs"},
              {"seller_id", nullptr},
              {"customer_name", "Cliente"},
              {"customer_doc", ""},
              {"cashea_order_ref", nullptr}}}};
  }

};

TEST_F(CashE2E, BlindCloseOfAShiftWithChangeVoidAndDrawerExpense) {
  std::int64_t blouse = seed_garment("Blusa", 25.0);
  // The shift opens with $20 and Bs 500, and every expected figure below starts from these.
  ASSERT_TRUE(call("open_register", {{"openingUsd", 20}, {"openingBs", 500}}).value("ok", false));

  json sold = result_of(call("create_sale", sale(blouse, 30.0, 5.0)));
  ASSERT_EQ(sold["total_usd"], 25.0) << sold.dump();
  // The change is read from the sales row itself, because only the total is checked in the reply.
  auto change = db_->query_double("SELECT change_given_usd FROM sales WHERE id = ?1", {sold["id"].get<std::int64_t>()});
  ASSERT_TRUE(change);
  EXPECT_EQ(*change, 5.0);
  // A second sale of the same blouse is paid exactly and then voided. It must leave no trace in
  // expected cash, sale counts or report totals.
  json voided = result_of(call("create_sale", sale(blouse, 25.0, 0.0)));
  ASSERT_TRUE(result_of(call("void_sale", {{"saleId", voided["id"]}, {"reason", "error"}})).is_null());

  // deduct_from_register true ties the $3 expense to the open register. It shows as a non-null
  // cash_register_id and lowers the expected dollar cash.
  json expense = result_of(call("create_expense", {{"input",
                                                    {{"category", "Transporte"},
                                                     {"description", "Taxi"},
                                                     {"currency", "USD"},
                                                     {"amount", 3},
                                                     {"payment_method", "efectivo_usd"},
                                                     {"deduct_from_register", true},
                                                     {"notes", ""}}}}));
  EXPECT_EQ(expense["deduct_from_register"], true);
  EXPECT_EQ(expense["amount_bs"], 120.0);
  EXPECT_FALSE(expense["cash_register_id"].is_null());

  // The declaration is one dollar short of the expected 42 and matches the bolivars. The notes
  // carry surrounding spaces that come back trimmed in the list and in the audit lines.
  json closed = result_of(call("submit_blind_close", {{"input",
                                                       {{"declared_cash_usd", 41.0},
                                                        {"declared_cash_bs", 500.0},
                                                        {"declared_pago_movil_bs", 0.0},
                                                        {"declared_punto_bs", 0.0},
                                                        {"declared_binance_usd", 0.0},
                                                        {"declared_cashea_usd", 0.0},
                                                        {"close_notes", " faltó un dólar "}}}}));
  // As owner, the reply includes the expected figures; the cashier test shows the same reply with
  // them hidden.
  EXPECT_EQ(closed["show_audit_numbers"], true);
  EXPECT_EQ(closed["expected_cash_usd"], 42.0);  // 20 + 30 − 5 − 3; the voided sale counts nowhere
  EXPECT_EQ(closed["expected_cash_bs"], 500.0);
  EXPECT_EQ(closed["declared_cash_usd"], 41.0);
  // Once closed, no register is open on Caja #1, so a second close is refused with this text. The
  // input here is sent as a positional array.
  EXPECT_EQ(error_of(call("submit_blind_close", {{"input", {0, 0, 0, 0, 0, 0, ""}}})),
            "No hay caja abierta en Caja #1 para cerrar.");

  // The page gets the record's fields in declared order.
  auto raw = host_->post_invoke(json{{"cmd", "list_closed_registers"}, {"args", json::object()}}.dump());
  // The raw HTTP body is matched as text, because parsing it into json would not prove the key
  // order.
  ASSERT_TRUE(raw);
  EXPECT_NE(raw->body.find("[{\"id\":1,\"branch_code\":\"SUC-01\",\"terminal_name\":\"Caja #1\",\"opened_at\":"),
            std::string::npos)
      << raw->body;
  // The same list through the parsed helper holds exactly one closed register with both amounts.
  json closes = result_of(call("list_closed_registers"));
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0]["declared_cash_usd"], 41.0);
  EXPECT_EQ(closes[0]["expected_cash_usd"], 42.0);
  EXPECT_EQ(closes[0]["close_notes"], "faltó un dólar");

  // The audit lines read from the same file.
  auto conn = Connection::open(db_path());
  ASSERT_TRUE(conn);
  auto bundle = get_cash_audit_bundle(*conn, UserRole::owner, closes[0]["id"].get<std::int64_t>());
  ASSERT_TRUE(bundle) << bundle.error();
  // Each index below names a fixed line of the 22-line report.
  ASSERT_EQ(bundle->lines.size(), 22u);
  EXPECT_EQ(bundle->lines[0], "MI TIENDA CARBUNEX - CIERRE DE CAJA #1 (Caja #1)");
  // Only one sale counts because the voided one is left out. Bs. 1.000,00 is $25 at 40, written
  // with dot thousands and comma decimals.
  EXPECT_EQ(bundle->lines[5], "Ventas Turno  : 1 ventas  |  Total: $25,00 USD / Bs. 1.000,00");
  // Expected 42,00, declared 41,00, difference -1,00, which is declared minus expected.
  EXPECT_EQ(bundle->lines[10], "Efectivo USD ($)                    42,00            41,00              -1,00");
  EXPECT_EQ(bundle->lines[19], "Notas de cierre: faltó un dólar");

  // The period net profit of 22 is the $25 sale less the $3 expense.
  json report = result_of(call("list_expenses"));
  EXPECT_EQ(report["count"], 1);
  EXPECT_EQ(report["period_sales_usd"], 25.0);
  EXPECT_EQ(report["period_net_profit_usd"], 22.0);
  // The query's month 0 comes back as month 1 in the reply. The range summary still counts the
  // single unvoided sale, with its $25 in dollar cash.
  json analytics = result_of(call("get_sales_analytics", {{"query",
                                                           {{"year", 2020},
                                                            {"month", 0},
                                                            {"date_from", ""},
                                                            {"date_to", ""},
                                                            {"branch_filter", "ALL"}}}}));
  EXPECT_EQ(analytics["range_summary"]["sales_count"], 1);
  EXPECT_EQ(analytics["range_summary"]["cash_usd"], 25.0);
  EXPECT_EQ(analytics["month"], 1);
  // Only the shape is checked: the commissions report is an array.
  EXPECT_TRUE(result_of(call("get_commissions_report", {{"dateFrom", "2025-01-01"}, {"dateTo", "2025-12-31"}}))
                  .is_array());
}

TEST_F(CashE2E, CashierClosesBlindAndIsKeptFromTheReports) {
  // The owner creates a cashier, and the reply is the new user's id, reused for the login.
  json id = result_of(call("save_user", {{"input",
                                          {{"id", nullptr},
                                           {"full_name", "Ana"},
                                           {"role", "cashier"},
                                           {"pin", "1111"},
                                           {"commission_pct", 0.0},
                                           {"active", true}}}}));
  // The owner session ends first, so the PIN login below switches the host to the cashier.
  ASSERT_TRUE(call("logout_user").value("ok", false));
  ASSERT_TRUE(call("login_with_pin", {{"userId", id}, {"pin", "1111"}}).value("ok", false));
  ASSERT_TRUE(call("open_register", {{"openingUsd", 20}, {"openingBs", 500}}).value("ok", false));
  // The cashier declares $19 against a drawer that opened with $20.
  json closed = result_of(call("submit_blind_close", {{"input", {19, 500, 0, 0, 0, 0, ""}}}));
  // For a cashier the close is blind: the reply hides the audit numbers and reports expected cash
  // as 0.
  EXPECT_EQ(closed["show_audit_numbers"], false);
  EXPECT_EQ(closed["expected_cash_usd"], 0.0);
  // The stored register still keeps the real expected $20, which is the opening cash with no
  // sales.
  auto stored = db_->query_double("SELECT expected_cash_usd FROM cash_registers");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, 20.0);
  const std::string denied = "Permiso denegado: su rol actual no tiene autorización para esta acción.";
  // The cashier is refused each owner report and the expense deletion with the same permission
  // text.
  EXPECT_EQ(error_of(call("list_closed_registers")), denied);
  EXPECT_EQ(error_of(call("get_commissions_report", {{"dateFrom", "2025-01-01"}, {"dateTo", "2025-01-31"}})), denied);
  EXPECT_EQ(error_of(call("get_sales_analytics", {{"query", {2025, 1, "", "", nullptr, nullptr}}})), denied);
  EXPECT_EQ(error_of(call("delete_expense", {{"expenseId", 1}})), denied);
}

}  // namespace
}  // namespace carbunex
