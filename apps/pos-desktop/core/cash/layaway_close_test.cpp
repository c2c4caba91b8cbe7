// Layaway payments in the blind close, through the real bodies: a payment
// belongs to the open shift of the terminal that took it, the close expects
// its money in the payment's channel, the owner's audit shows that part on
// its own line, and a payment taken between shifts changes no close.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cash/blind_close.h"
#include "cash/cash_audit.h"
#include "sales/layaways.h"
#include "sales/register_shifts.h"
#include "sales/sale_recording.h"
#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

constexpr const char* kTerminal = "Caja 1";

class LayawayCloseTest : public testing::SalesDbTest {
 protected:
  void SetUp() override {
    SalesDbTest::SetUp();
    if (HasFatalFailure()) return;
    set_setting("bcv_rate", 40.0);
    franela_ = add_garment(18.0, 10);
    vestido_ = add_garment(60.0, 10);
  }

  std::int64_t open(const char* terminal, double usd, double bs = 0.0) {
    auto r = open_register(store(), cashier_, terminal, usd, bs);
    EXPECT_TRUE(r) << r.error();
    return r ? r->id : -1;
  }
  void sell_franela_cash() {
    CreateSaleRequest sale;
    sale.items = {{franela_, 1}};
    sale.payments = {{"efectivo_usd", "USD", 18.0, "", ""}};
    auto sold = create_sale(store(), cashier_, kTerminal, sale);
    ASSERT_TRUE(sold) << sold.error();
  }
  std::int64_t lay_away(const char* terminal, const char* method, const char* currency, double amount) {
    auto id = create_layaway(store(), cashier_, terminal,
                             {"Ana", "0414", vestido_, 1, method, currency, amount, "REF-1"});
    EXPECT_TRUE(id) << id.error();
    return id.value_or(-1);
  }
  void pay(const char* terminal, std::int64_t layaway, const char* method, const char* currency, double amount) {
    auto paid = add_layaway_payment(store(), cashier_, terminal, {layaway, method, currency, amount, "4321"});
    ASSERT_TRUE(paid) << paid.error();
  }
  ClosedRegisterAuditDto close(const ActiveUser& user, const char* terminal, BlindCloseInput declared) {
    auto closed = submit_blind_close(store(), user, terminal, declared);
    EXPECT_TRUE(closed) << closed.error();
    return closed.value_or(ClosedRegisterAuditDto{});
  }
  ClosedRegisterAuditDto listed(std::int64_t register_id) {
    auto rows = list_closed_registers(conn(), UserRole::owner);
    EXPECT_TRUE(rows) << rows.error();
    for (const auto& r : rows.value_or(std::vector<ClosedRegisterAuditDto>{})) {
      if (r.id == register_id) return r;
    }
    ADD_FAILURE() << "register " << register_id << " not listed";
    return {};
  }
  std::vector<std::string> audit_lines(std::int64_t register_id) {
    auto b = get_cash_audit_bundle(conn(), UserRole::owner, register_id);
    EXPECT_TRUE(b) << b.error();
    return b ? b->lines : std::vector<std::string>{};
  }
  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::int64_t franela_ = 0;
  std::int64_t vestido_ = 0;
};

// Float $50, an $18 cash sale and a $20 cash deposit: the $88 in the drawer
// is exactly what the close expects.
TEST_F(LayawayCloseTest, ACashDepositIsExpectedInTheDrawer) {
  const std::int64_t shift = open(kTerminal, 50.0);
  sell_franela_cash();
  lay_away(kTerminal, "efectivo_usd", "USD", 20.0);
  EXPECT_EQ(count("SELECT cash_register_id FROM layaway_payments"), shift);

  // The cashier's blind view is as before: no expected amounts, no layaway part.
  ClosedRegisterAuditDto blind = close(cashier_, kTerminal, {88.0, 0, 0, 0, 0, 0, ""});
  EXPECT_FALSE(blind.show_audit_numbers);
  EXPECT_EQ(blind.expected_cash_usd, 0.0);
  EXPECT_EQ(blind.layaway_cash_usd, 0.0);

  ClosedRegisterAuditDto owner = listed(shift);
  EXPECT_EQ(owner.expected_cash_usd, 88.0);
  EXPECT_EQ(owner.declared_cash_usd, 88.0);
  EXPECT_EQ(owner.layaway_cash_usd, 20.0);
  EXPECT_EQ(owner.layaway_cash_bs + owner.layaway_pago_movil_bs + owner.layaway_punto_bs + owner.layaway_binance_usd,
            0.0);

  auto lines = audit_lines(shift);
  EXPECT_TRUE(has(lines, "Efectivo USD ($)                    88,00            88,00              +0,00"));
  EXPECT_TRUE(has(lines, "  Abonos de apartados               20,00"));
}

// A bolivar-cash and a Pago Móvil instalment of one shift land in their own
// channels, next to the dollar deposit that opened the layaway.
TEST_F(LayawayCloseTest, BolivarInstalmentsLandInTheirChannels) {
  const std::int64_t shift = open(kTerminal, 10.0, 500.0);
  std::int64_t layaway = lay_away(kTerminal, "efectivo_usd", "USD", 20.0);
  pay(kTerminal, layaway, "efectivo_bs", "VES", 400.0);  // $10
  pay(kTerminal, layaway, "pago_movil", "VES", 800.0);   // $20
  EXPECT_EQ(number("SELECT paid_usd FROM layaways"), 50.0);

  ClosedRegisterAuditDto closed = close(owner_, kTerminal, {30.0, 900.0, 800.0, 0, 0, 0, ""});
  EXPECT_TRUE(closed.show_audit_numbers);
  EXPECT_EQ(closed.expected_cash_usd, 30.0);
  EXPECT_EQ(closed.expected_cash_bs, 900.0);
  EXPECT_EQ(closed.expected_pago_movil_bs, 800.0);
  EXPECT_EQ(closed.expected_punto_bs, 0.0);
  EXPECT_EQ(closed.layaway_cash_usd, 20.0);
  EXPECT_EQ(closed.layaway_cash_bs, 400.0);
  EXPECT_EQ(closed.layaway_pago_movil_bs, 800.0);
  ClosedRegisterAuditDto stored = listed(shift);
  EXPECT_EQ(stored.expected_cash_bs, 900.0);
  EXPECT_EQ(stored.layaway_cash_bs, 400.0);
  EXPECT_EQ(stored.layaway_pago_movil_bs, 800.0);

  auto lines = audit_lines(shift);
  EXPECT_TRUE(has(lines, "Efectivo Bolívares (Bs.)           900,00           900,00              +0,00"));
  EXPECT_TRUE(has(lines, "  Abonos de apartados              400,00"));
  EXPECT_TRUE(has(lines, "  Abonos de apartados                          800,00"));
}

// With no shift open the payment belongs to none: neither the shift closed
// before it nor the one opened after expects its money.
TEST_F(LayawayCloseTest, APaymentBetweenShiftsChangesNoClose) {
  const std::int64_t first = open(kTerminal, 50.0);
  std::int64_t layaway = lay_away(kTerminal, "efectivo_usd", "USD", 20.0);
  close(owner_, kTerminal, {70.0, 0, 0, 0, 0, 0, ""});

  pay(kTerminal, layaway, "efectivo_usd", "USD", 15.0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM layaway_payments WHERE cash_register_id IS NULL"), 1);
  EXPECT_EQ(number("SELECT paid_usd FROM layaways"), 35.0);

  const std::int64_t second = open(kTerminal, 50.0);
  ClosedRegisterAuditDto after = close(owner_, kTerminal, {50.0, 0, 0, 0, 0, 0, ""});
  EXPECT_EQ(after.id, second);
  EXPECT_EQ(after.expected_cash_usd, 50.0);
  EXPECT_EQ(after.layaway_cash_usd, 0.0);
  EXPECT_EQ(listed(first).expected_cash_usd, 70.0);
  EXPECT_EQ(listed(first).layaway_cash_usd, 20.0);
  EXPECT_EQ(audit_lines(second).size(), 21u);  // the report of a shift without layaways is unchanged
}

// Each terminal's payment belongs to its own shift only.
TEST_F(LayawayCloseTest, APaymentBelongsToTheTerminalThatTookIt) {
  const std::int64_t one = open(kTerminal, 0.0);
  const std::int64_t two = open("Caja 2", 0.0);
  std::int64_t layaway = lay_away("Caja 2", "pago_movil", "VES", 400.0);
  pay(kTerminal, layaway, "efectivo_usd", "USD", 5.0);
  pay("Caja 3", layaway, "efectivo_usd", "USD", 1.0);  // a terminal with no shift open

  EXPECT_EQ(close(owner_, "Caja 2", {}).expected_pago_movil_bs, 400.0);
  ClosedRegisterAuditDto first = close(owner_, kTerminal, {});
  EXPECT_EQ(first.id, one);
  EXPECT_EQ(first.expected_cash_usd, 5.0);
  EXPECT_EQ(first.expected_pago_movil_bs, 0.0);
  EXPECT_EQ(listed(two).layaway_pago_movil_bs, 400.0);
}

}  // namespace
}  // namespace carbunex
