// Layaways and Cashea receivables through the real program: `carbunex
// --web-ui` in a fresh data folder, driven over HTTP as the page drives it.
// The garments (and, for the settlement, a sale with its receivable) are put
// in the store database with plain SQL, as a shop's existing data would be.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/sqlite.h"
#include "db/test_support.h"
#include "support/carbunex_process.h"
#include "support/counter_store_test.h"
#include "support/invoke_replies.h"

namespace carbunex {
namespace {

using carbunex::testing::error_of;
using carbunex::testing::result_of;
using carbunex::testing::WebUiProcess;
using nlohmann::json;

// Checks layaways and Cashea receivables through the running program: each test first writes the
// rows it needs straight into the store with `exec`, then drives commands on `host_` as the page
// would. Results are checked two ways: from each command's reply, and with `number`, which reads
// counts and stock back from the same database the program writes. The tests share no state. Every
// id they use, such as variant 1 or sale 1, assumes that the tables start empty.
class LayawayE2E : public carbunex::testing::CounterStoreTest {
 protected:
  LayawayE2E() : CounterStoreTest(std::nullopt) {}  // the seeded rate

  // Puts the failing statement in front of the database error, so a bad seed shows which SQL was
  // refused.
  void exec(std::string_view sql) {
    auto r = db_->execute(sql);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }
  // Gives -1 when the query fails or returns nothing, so an expectation on a count or on stock
  // fails visibly rather than matching a plausible zero.
  std::int64_t number(std::string_view sql) { return db_->query_int(sql).value_or(-1); }

};

TEST_F(LayawayE2E, LayawayIsCreatedAndPaidOffToCompleted) {
  // The first rows of empty tables: the product and its variant both get id 1, and `variant_id` 1
  // below depends on that.
  exec("INSERT INTO products (name, price_list1_usd, created_at) VALUES ('Vestido', 35.5, '2025-01-01')");
  exec("INSERT INTO product_variants (product_id, sku, size, color, stock) VALUES (1, 'VES-S', 'S', 'Verde', 3)");
  WebUiProcess& host = *host_;

  // Two dresses at 35.5 make a 71.0 total. The padded name comes back trimmed in the list and in
  // the movement note.
  json req = {{"customer_name", " María "}, {"customer_phone", "0412-1234567"}, {"variant_id", 1}, {"qty", 2},
              {"initial_method", "pago_movil"}, {"initial_currency", "VES"}, {"initial_amount_original", 450.0},
              {"reference_code", "5566"}};
  json id = result_of(host.invoke("create_layaway", {{"req", req}}));
  ASSERT_TRUE(id.is_number_integer()) << id.dump();
  // Stock is taken when the layaway is created: 3 - 2 = 1.
  EXPECT_EQ(number("SELECT stock FROM product_variants WHERE id = 1"), 1);

  json listed = result_of(host.invoke("list_layaways"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["customer_name"], "María");
  EXPECT_EQ(listed[0]["product_label"], "Vestido (S/Verde)");
  EXPECT_EQ(listed[0]["total_usd"], 71.0);
  EXPECT_EQ(listed[0]["paid_usd"], 10.0);  // 450 Bs at the seeded rate of 45
  // 71.0 total - 10.0 paid = 61.0 remaining.
  EXPECT_EQ(listed[0]["remaining_usd"], 61.0);
  EXPECT_EQ(listed[0]["status"], "active");

  auto pay = [&](double amount) {
    return host.invoke("add_layaway_payment", {{"req",
                                                {{"layaway_id", id},
                                                 {"method", "efectivo_usd"},
                                                 {"currency", "USD"},
                                                 {"amount_original", amount},
                                                 {"reference_code", ""}}}});
  };
  // A zero payment is refused and not stored.
  EXPECT_EQ(error_of(pay(0.0)), "El monto del abono debe ser mayor a cero.");
  EXPECT_TRUE(result_of(pay(40.0)).is_null());
  EXPECT_EQ(result_of(host.invoke("list_layaways"))[0]["status"], "active");
  // 10 + 40 + 20.99 = 70.99 of 71.0. The one cent still owed is reported as remaining, but the
  // status becomes completed.
  EXPECT_TRUE(result_of(pay(20.99)).is_null());  // one cent short completes it
  listed = result_of(host.invoke("list_layaways"));
  EXPECT_EQ(listed[0]["status"], "completed");
  EXPECT_EQ(listed[0]["paid_usd"], 70.99);
  EXPECT_EQ(listed[0]["remaining_usd"], 0.01);
  // Once completed, a layaway takes no more payments.
  EXPECT_EQ(error_of(pay(0.01)), "Este apartado ya está completado o cancelado.");

  // Three stored payments: the initial 450 Bs, then 40 and 20.99. The two refused payments leave
  // no row.
  EXPECT_EQ(number("SELECT COUNT(*) FROM layaway_payments"), 3);
  EXPECT_EQ(number("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = 'layaway_reserve' AND "
                   "qty_delta = -2 AND note = 'Apartado María'"),
            1);
  EXPECT_EQ(number("SELECT stock FROM product_variants WHERE id = 1"), 1) << "completion does not touch stock";
}

TEST_F(LayawayE2E, CasheaReceivableIsSettledAndAMissingOneIsRefused) {
  // Seeds a register, a sale and its receivable by hand: 70 financed at a 6% MDR gives 70 × 0.94 =
  // 65.8 expected net.
  exec("INSERT INTO cash_registers (opened_by, opened_at) VALUES (1, '2025-03-14T12:00:00+00:00')");
  exec("INSERT INTO sales (ticket_number, cash_register_id, cashier_id, tariff_applied, bcv_rate_applied, "
       "subtotal_list1_usd, total_usd, total_bs, created_at) VALUES ('CBX-250314153045-001', 1, 1, 'list1_bcv', 45, "
       "100, 100, 4500, '2025-03-14T15:30:45+00:00')");
  exec("INSERT INTO cashea_receivables (sync_uuid, sale_id, order_ref, financed_usd, mdr_percent, expected_net_usd, "
       "created_at) VALUES ('c0ffee00-0000-4000-8000-000000000001', 1, 'ORD-9', 70, 6, 65.8, "
       "'2025-03-14T15:30:45+00:00')");
  WebUiProcess& host = *host_;

  json listed = result_of(host.invoke("list_cashea_receivables"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["ticket_number"], "CBX-250314153045-001");
  EXPECT_EQ(listed[0]["status"], "pending");
  EXPECT_TRUE(listed[0]["settled_at"].is_null());

  // An unknown id is refused before anything is written, so no audit row appears.
  EXPECT_EQ(error_of(host.invoke("settle_cashea_receivable", {{"id", 42}, {"settlementNote", "x"}})),
            "Cuenta por cobrar no encontrada.");
  EXPECT_EQ(number("SELECT COUNT(*) FROM app_audit_log WHERE action = 'CASHEA_SETTLE'"), 0);

  // The settlement note is stored trimmed, as the next listing shows.
  EXPECT_TRUE(result_of(host.invoke("settle_cashea_receivable", {{"id", listed[0]["id"]},
                                                                 {"settlementNote", "  Transferencia 889 "}}))
                  .is_null());
  listed = result_of(host.invoke("list_cashea_receivables"));
  EXPECT_EQ(listed[0]["status"], "settled");
  EXPECT_EQ(listed[0]["settlement_note"], "Transferencia 889");
  EXPECT_TRUE(listed[0]["settled_at"].is_string());
  EXPECT_EQ(number("SELECT COUNT(*) FROM app_audit_log WHERE action = 'CASHEA_SETTLE' AND "
                   "details = 'Liquidada orden Cashea #1'"),
            1);
}

TEST_F(LayawayE2E, CasheaSaleCreatesItsReceivableWithTheMdr) {
  exec("INSERT INTO products (name, price_list1_usd, created_at) VALUES ('Chaqueta', 100.0, '2025-01-01')");
  exec("INSERT INTO product_variants (product_id, sku, size, color, stock) VALUES (1, 'CH-L', 'L', 'Negro', 2)");
  WebUiProcess& host = *host_;
  // A shift is opened before selling, as at the counter.
  result_of(host.invoke("open_register", {{"openingUsd", 0.0}, {"openingBs", 0.0}}));

  auto pay = [](const char* method, double amount, const char* ref) {
    return json{{"method", method}, {"currency", "USD"}, {"amount_original", amount}, {"reference_code", ref},
                {"note_serial", ""}};
  };
  // 30 cash + 70 financed covers the 100.0 price exactly. The padded order reference is stored
  // trimmed, both on the receivable and as the financed payment's reference code.
  json req = {{"items", json::array({{{"variant_id", 1}, {"qty", 1}}})},
              {"payments", json::array({pay("efectivo_usd", 30.0, ""), pay("cashea_financiado", 70.0, "")})},
              {"requested_change_usd", 0.0},
              {"change_method_bs", ""},
              {"seller_id", nullptr},
              {"customer_name", "Pedro"},
              {"customer_doc", ""},
              {"cashea_order_ref", " CSH-5501 "}};
  json sale = result_of(host.invoke("create_sale", {{"req", req}}));
  ASSERT_TRUE(sale.is_object()) << sale.dump();

  json listed = result_of(host.invoke("list_cashea_receivables"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["sale_id"], sale["id"]);
  EXPECT_EQ(listed[0]["ticket_number"], sale["ticket_number"]);
  EXPECT_EQ(listed[0]["order_ref"], "CSH-5501");
  EXPECT_EQ(listed[0]["financed_usd"], 70.0);
  EXPECT_EQ(listed[0]["mdr_percent"], 6.0);
  // Derived from the payment: 70 × (1 - 6/100) = 65.8.
  EXPECT_EQ(listed[0]["expected_net_usd"], 65.8);
  EXPECT_EQ(listed[0]["status"], "pending");
  // The receivable carries the sale's own timestamp.
  EXPECT_EQ(listed[0]["created_at"], sale["created_at"]);
  EXPECT_EQ(number("SELECT COUNT(*) FROM sale_payments WHERE method = 'cashea_financiado' AND "
                   "reference_code = 'CSH-5501'"),
            1);

  // Voiding the sale hides its receivable: nothing is owed for it any more.
  EXPECT_TRUE(result_of(host.invoke("void_sale", {{"saleId", sale["id"]}, {"reason", "Cliente desistió"}})).is_null());
  // After the void, the receivable no longer appears in the list.
  EXPECT_EQ(result_of(host.invoke("list_cashea_receivables")), json::array());
}

}  // namespace
}  // namespace carbunex
