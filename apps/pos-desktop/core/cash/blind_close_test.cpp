// The blind close: expected amounts per channel from the opening fund, the
// completed sales' payments, the change and the cash expenses taken from the
// drawer; what a cashier and an owner get back; the list of closes; and the
// register_closed event while cloud sync is on.

#include "cash/blind_close.h"

#include <gtest/gtest.h>

#include <chrono>

#include "cash/expenses.h"
#include "db/sync_meta.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

// Each test starts from the StoreDbTest database. SetUp adds the cashier Ana (user 2, sync uuid
// uuid-ana) and open register 1 on terminal Caja 1, with a fund of 20 USD and 500 Bs. sale() and
// expense() build the shift's movements. Then submit_blind_close runs as kOwner, kCashier or a
// seller, and its returned record is checked against the stored row, the audit log, the outbox or
// list_closed_registers. The actor's role decides whether the expected amounts come back filled
// in.
const ActiveUser kOwner{1, "Dueño / Administrador", UserRole::owner};
const ActiveUser kCashier{2, "Ana", UserRole::cashier};

class BlindCloseTest : public testing::StoreDbTest {
 protected:
  // The base SetUp must run first so the tables exist before these rows are inserted.
  void SetUp() override {
    StoreDbTest::SetUp();
    exec("INSERT INTO users (id, full_name, role, pin_hash, created_at, sync_uuid) "
         "VALUES (2, 'Ana', 'cashier', 'x', 't', 'uuid-ana')");
    exec("INSERT INTO cash_registers (id, opened_by, opened_at, opening_usd, opening_bs, terminal_name, sync_uuid) "
         "VALUES (1, 1, '2025-03-01T12:00:00+00:00', 20, 500, 'Caja 1', 'reg-1')");
  }

  // ASSERT_TRUE inside a helper only returns from the helper, so a failed statement marks the test
  // failed while the calling test body keeps running.
  void exec(const std::string& sql) {
    auto done = conn().exec(sql);
    ASSERT_TRUE(done) << done.error() << "\n" << sql;
  }

  // A failed query returns its error as text instead of a value, so it shows up as a mismatched
  // expectation and not as a crash.
  std::string text(const std::string& sql) {
    auto v = conn().query_text(sql);
    return v ? *v : "ERROR: " + v.error();
  }

  // A sale of register 1 with its payments, as "method:amount" pairs.
  void sale(int id, const char* status, double change_usd, double change_bs, const char* change_method,
            std::vector<std::pair<const char*, double>> pays) {
    const Connection& c = conn();
    // Every sale has the same totals (25 USD, 1000 Bs at rate 40) and cashier 2; only the change,
    // its method and the status vary, and the expected amounts below follow payments and change,
    // not these totals.
    auto r = c.execute(
        "INSERT INTO sales (id, ticket_number, cash_register_id, cashier_id, tariff_applied, bcv_rate_applied, "
        "subtotal_list1_usd, total_usd, total_bs, change_given_usd, change_given_bs, change_method_bs, status, "
        "created_at, terminal_name) VALUES (?1, ?2, 1, 2, 'list1_bcv', 40, 25, 25, 1000, ?3, ?4, ?5, ?6, "
        "'2025-03-01T13:00:00+00:00', 'Caja 1')",
        {std::int64_t{id}, "T-" + std::to_string(id), change_usd, change_bs, std::string(change_method),
         std::string(status)});
    ASSERT_TRUE(r) << r.error();
    for (auto [method, amount] : pays) {
      std::string m = method;
      // ?3 fills both amount_original and amount_usd_eq, and the currency is always USD, so in
      // these tests the method alone decides the channel: efectivo_bs 200 counts as 200 Bs in the
      // first test.
      auto p = c.execute(
          "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, created_at) "
          "VALUES (?1, ?2, 'USD', ?3, ?3, 't')",
          {std::int64_t{id}, m, amount});
      ASSERT_TRUE(p) << p.error();
    }
  }

  // deduct says whether the expense is taken from the drawer; the category and description are
  // fixed.
  CreateExpenseInput expense(const char* currency, double amount, const char* method, bool deduct) {
    return CreateExpenseInput{"Transporte", "Taxi", currency, amount, method, deduct, std::nullopt, ""};
  }

  // Only the declared cash USD varies; every other channel is declared as 0.
  BlindCloseInput declared(double cash_usd, std::string notes = "") {
    return BlindCloseInput{cash_usd, 0, 0, 0, 0, 0, std::move(notes)};
  }

};

TEST_F(BlindCloseTest, ExpectsOpeningPlusPaymentsLessChangeAndDrawerExpenses) {
  sale(1, "completed", 5, 0, "", {{"efectivo_usd", 30}});
  // Sale 2 is voided, so its 50 USD cash and 999 pago móvil never reach any expected amount.
  sale(2, "voided", 0, 0, "", {{"efectivo_usd", 50}, {"pago_movil", 999}});
  // Sale 3's 100 Bs change went out by pago móvil, so it lowers pago móvil rather than cash Bs;
  // sale 4's 50 Bs change was handed over in cash.
  sale(3, "completed", 0, 100, "pago_movil", {{"efectivo_bs", 200}, {"pago_movil", 700}});
  sale(4, "completed", 0, 50, "efectivo_bs", {{"efectivo_bs", 400}, {"punto_venta", 300}, {"binance", 12},
                                                 {"cashea_financiado", 40}});
  // These two are paid in cash and deducted, so 3 USD and 80 Bs come off the expected cash.
  ASSERT_TRUE(create_expense(store(), kCashier, "Caja 1", expense("USD", 3, "efectivo_usd", true)));
  ASSERT_TRUE(create_expense(store(), kCashier, "Caja 1", expense("VES", 80, "efectivo_bs", true)));
  // Neither of these touches the drawer.
  ASSERT_TRUE(create_expense(store(), kCashier, "Caja 1", expense("USD", 7, "pago_movil", true)));
  ASSERT_TRUE(create_expense(store(), kCashier, "Caja 1", expense("USD", 9, "efectivo_usd", false)));

  // The fields in BlindCloseInput order are cash USD, cash Bs, pago móvil, punto, Binance, Cashea
  // and notes; 12.349 comes back as 12.35 and the negative −3 is kept as given.
  auto closed = submit_blind_close(store(), kOwner, "Caja 1", {41.5, 12.349, -3, 300, 12, 40, "  fin  "});
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_TRUE(closed->show_audit_numbers);
  EXPECT_DOUBLE_EQ(closed->expected_cash_usd, 42);        // 20 + 30 − 5 − 3
  EXPECT_DOUBLE_EQ(closed->expected_cash_bs, 970);        // 500 + 600 − 50 − 80
  EXPECT_DOUBLE_EQ(closed->expected_pago_movil_bs, 600);  // 700 − 100
  EXPECT_DOUBLE_EQ(closed->expected_punto_bs, 300);
  EXPECT_DOUBLE_EQ(closed->expected_binance_usd, 12);
  EXPECT_DOUBLE_EQ(closed->expected_cashea_usd, 40);
  EXPECT_DOUBLE_EQ(closed->declared_cash_bs, 12.35);
  EXPECT_DOUBLE_EQ(closed->declared_pago_movil_bs, -3);
  // The returned notes keep their spaces, while the stored close_notes is trimmed to "fin", as the
  // next query shows.
  EXPECT_EQ(closed->close_notes, "  fin  ");
  EXPECT_EQ(closed->closed_by_name, kOwner.full_name);
  EXPECT_EQ(closed->opened_at, "2025-03-01T12:00:00+00:00");

  // SQLite renders a REAL as "42.0" when concatenating.
  EXPECT_EQ(text("SELECT status || '|' || close_notes || '|' || expected_cash_usd || '|' || declared_cash_bs "
                 "FROM cash_registers WHERE id = 1"),
            "closed|fin|42.0|12.35");
  EXPECT_EQ(text("SELECT details FROM app_audit_log WHERE action = 'BLIND_CLOSE'"), "Cierre ciego caja #1 (Caja 1)");

  // Register 1 is closed now, so Caja 1 has no open shift left to close.
  auto again = submit_blind_close(store(), kOwner, "Caja 1", declared(0));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "No hay caja abierta en Caja 1 para cerrar.");
}

TEST_F(BlindCloseTest, CashierSeesNoExpectedAmountsButTheyAreStored) {
  sale(1, "completed", 5, 0, "", {{"efectivo_usd", 30}});
  auto closed = submit_blind_close(store(), kCashier, "Caja 1", declared(45));
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_FALSE(closed->show_audit_numbers);
  // A cashier gets zeros back while the row keeps the real amounts: 20 + 30 − 5 = 45 USD, and 500
  // Bs with no Bs movement.
  EXPECT_EQ(closed->expected_cash_usd, 0);
  EXPECT_EQ(closed->expected_cash_bs, 0);
  EXPECT_EQ(closed->declared_cash_usd, 45);
  EXPECT_EQ(text("SELECT expected_cash_usd || '/' || expected_cash_bs FROM cash_registers WHERE id = 1"),
            "45.0/500.0");

  // A supervisor listing the same close gets show_audit_numbers and the stored 45.
  auto listed = list_closed_registers(conn(), UserRole::supervisor);
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_TRUE((*listed)[0].show_audit_numbers);
  EXPECT_EQ((*listed)[0].expected_cash_usd, 45);
  EXPECT_EQ((*listed)[0].closed_by_name, "Ana");

  auto refused = list_closed_registers(conn(), UserRole::cashier);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kPermissionDeniedText);
}

TEST_F(BlindCloseTest, OnlyThisTerminalsOwnOpenShiftCloses) {
  // Register 2 belongs to another device, and 3 and 4 both sit on Caja 3; register 3 is moved to
  // branch SUC-09 next.
  exec("INSERT INTO cash_registers (id, opened_by, opened_at, terminal_name, origin_device_id) "
       "VALUES (2, 1, 't', 'Caja 2', 'another-device'), (3, 1, 't', 'Caja 3', ''), (4, 1, 't', 'Caja 3', '')");
  exec("UPDATE cash_registers SET branch_code = 'SUC-09' WHERE id = 3");
  // Caja 2 is another device's shift, "caja 1" differs from Caja 1 only in case, and Caja 9 has no
  // register; all three fail with the same message.
  for (const char* terminal : {"Caja 2", "caja 1", "Caja 9"}) {
    auto r = submit_blind_close(store(), kOwner, terminal, declared(0));
    ASSERT_FALSE(r) << terminal;
    EXPECT_EQ(r.error(), "No hay caja abierta en " + std::string(terminal) + " para cerrar.");
  }
  auto r = submit_blind_close(store(), kOwner, "Caja 3", declared(0));
  ASSERT_TRUE(r) << r.error();
  // Of the two Caja 3 shifts, register 4 is the one closed, not 3.
  EXPECT_EQ(r->id, 4);
  // A seller is refused with the permission text even on Caja 1, whose shift is open.
  auto seller = submit_blind_close(store(), ActiveUser{3, "V", UserRole::seller}, "Caja 1", declared(0));
  ASSERT_FALSE(seller);
  EXPECT_EQ(seller.error(), kPermissionDeniedText);
}

TEST_F(BlindCloseTest, ListShowsThirtyNewestAndSkipsMissingCloser) {
  // An old close whose closing user row is gone (as after a bad restore).
  exec("PRAGMA foreign_keys = OFF");
  for (int i = 10; i < 45; ++i) {
    // Ids 10 to 44 give 35 closed rows. The declared columns hold 1–6 and the expected columns
    // 7–12, so a swapped column shows up in the last checks.
    exec("INSERT INTO cash_registers (id, opened_by, opened_at, closed_by, closed_at, status, "
         "declared_cash_usd, declared_cash_bs, declared_pago_movil_bs, declared_punto_bs, declared_binance_usd, "
         "declared_cashea_usd, expected_cash_usd, expected_cash_bs, expected_pago_movil_bs, expected_punto_bs, "
         "expected_binance_usd, expected_cashea_usd) VALUES (" +
         std::to_string(i) + ", 1, 'o', " + (i == 44 ? "99" : "2") + ", 'c', 'closed', 1,2,3,4,5,6,7,8,9,10,11,12)");
  }
  exec("PRAGMA foreign_keys = ON");
  auto listed = list_closed_registers(conn(), UserRole::owner);
  ASSERT_TRUE(listed) << listed.error();
  // Row 44 drops out for its missing closer, leaving 34, and the list keeps 30 of them, from 43
  // down to 14.
  ASSERT_EQ(listed->size(), 30u);
  EXPECT_EQ(listed->front().id, 43);
  EXPECT_EQ(listed->back().id, 14);
  EXPECT_EQ(listed->front().expected_cashea_usd, 12);
  EXPECT_EQ(listed->front().declared_cashea_usd, 6);
}

TEST_F(BlindCloseTest, RegisterClosedEventWhileCloudSyncIsOn) {
  ASSERT_TRUE(set_sync_meta(conn(), "cloud_enabled", "1"));
  // The close, its event and its audit row carry the command's instant.
  using namespace std::chrono;
  // 22:00 UTC on 1 March 2025, the instant every written timestamp must carry.
  fix_clock(sys_days{2025y / March / 1} + 22h);
  auto closed = submit_blind_close(store(), kCashier, "Caja 1", {1, 2, 3, 4, 5, 6, " n "});
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_EQ(closed->closed_at, "2025-03-01T22:00:00+00:00");
  EXPECT_EQ(text("SELECT closed_at FROM cash_registers WHERE id = 1"), closed->closed_at);
  EXPECT_EQ(text("SELECT created_at FROM sync_outbox WHERE event_type = 'register_closed'"), closed->closed_at);
  EXPECT_EQ(text("SELECT created_at FROM app_audit_log WHERE action = 'BLIND_CLOSE'"), closed->closed_at);
  auto payload = Json::parse(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'register_closed'"));
  EXPECT_EQ(payload["sync_uuid"], "reg-1");
  EXPECT_EQ(payload["closed_by_uuid"], "uuid-ana");
  EXPECT_EQ(payload["closed_at"], closed->closed_at);
  EXPECT_EQ(payload["declared_cashea_usd"], 6.0);
  // These are the stored expected amounts, 20 USD and 500 Bs with no sales, even though a cashier
  // closed and got zeros back.
  EXPECT_EQ(payload["expected_cash_usd"], 20.0);
  EXPECT_EQ(payload["expected_cash_bs"], 500.0);
  // The payload carries the notes trimmed from " n ".
  EXPECT_EQ(payload["close_notes"], "n");
  EXPECT_EQ(payload["layaway_cash_usd"], 0.0);
  // There are 21 keys: sync_uuid, closed_by_uuid, closed_at, six declared, six expected,
  // close_notes and five layaway amounts.
  EXPECT_EQ(payload.size(), 21u);
}

}  // namespace
}  // namespace carbunex
