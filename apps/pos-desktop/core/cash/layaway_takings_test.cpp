// Which channel a layaway payment counts in and for how much, in the
// channel's currency: one row per method and currency a payment row can
// hold, the page's pairs and the odd ones a caller may send.

#include "cash/layaway_takings.h"

#include <gtest/gtest.h>

#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

class LayawayTakingsTest : public testing::SalesDbTest {
 protected:
  void SetUp() override {
    SalesDbTest::SetUp();
    if (HasFatalFailure()) return;
    std::int64_t variant = add_garment(100.0, 5);
    exec("INSERT INTO cash_registers (id, opened_by, opened_at) VALUES (1, 1, 't'), (2, 1, 't')");
    exec("INSERT INTO layaways (id, customer_name, variant_id, total_usd, created_at) VALUES (1, 'Ana', ?1, 100, 't')",
         {variant});
  }

  void pay(const char* method, const char* currency, double amount, double usd,
           SqlParam register_id = std::int64_t{1}) {
    exec("INSERT INTO layaway_payments (layaway_id, method, currency, amount_original, amount_usd_eq, cashier_id, "
         "created_at, cash_register_id) VALUES (1, ?1, ?2, ?3, ?4, 1, 't', ?5)",
         {std::string(method), std::string(currency), amount, usd, register_id});
  }
};

TEST_F(LayawayTakingsTest, EachPaymentCountsInItsMethodsChannelAndCurrency) {
  struct Case {
    const char* name;
    const char* method;
    const char* currency;
    double amount;
    double usd;  // the dollar value the layaway was credited
    LayawayTakings expected;
  };
  // At a rate of 40 Bs. per dollar.
  const Case cases[] = {
      {"dollar cash", "efectivo_usd", "USD", 20, 20, {.cash_usd = 20}},
      {"bolivar cash", "efectivo_bs", "VES", 400, 10, {.cash_bs = 400}},
      {"pago movil", "pago_movil", "VES", 800, 20, {.pago_movil_bs = 800}},
      {"card", "punto_venta", "VES", 120, 3, {.punto_bs = 120}},
      {"binance", "binance", "USD", 7.5, 7.5, {.binance_usd = 7.5}},
      {"bolivars under dollar cash: the dollars credited", "efectivo_usd", "VES", 450, 11.25, {.cash_usd = 11.25}},
      {"bolivars under binance", "binance", "VES", 80, 2, {.binance_usd = 2}},
      {"dollars under pago movil: their bolivars", "pago_movil", "USD", 5, 5, {.pago_movil_bs = 200}},
      {"dollars under bolivar cash", "efectivo_bs", "USD", 2.5, 2.5, {.cash_bs = 100}},
      {"cashea is no money in hand", "cashea_financiado", "USD", 30, 30, {}},
      {"an unknown method counts nowhere", "zelle", "USD", 9, 9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM layaway_payments");
    pay(c.method, c.currency, c.amount, c.usd);
    EXPECT_EQ(register_layaway_takings(conn(), 1, 40.0), c.expected);
  }
}

TEST_F(LayawayTakingsTest, OnlyTheRegistersOwnPaymentsAddUpRoundedToCents) {
  pay("efectivo_usd", "USD", 10.004, 10.0);
  pay("efectivo_usd", "USD", 5.0, 5.0);
  pay("efectivo_usd", "VES", 200.0, 5.0);
  pay("pago_movil", "VES", 365.256, 9.13);
  pay("efectivo_usd", "USD", 99.0, 99.0, std::int64_t{2});  // another shift's
  pay("efectivo_usd", "USD", 50.0, 50.0, nullptr);           // taken with no shift open
  EXPECT_EQ(register_layaway_takings(conn(), 1, 40.0),
            (LayawayTakings{.cash_usd = 20.0, .pago_movil_bs = 365.26}));
  EXPECT_EQ(register_layaway_takings(conn(), 2, 40.0), (LayawayTakings{.cash_usd = 99.0}));
  EXPECT_EQ(register_layaway_takings(conn(), 3, 40.0), LayawayTakings{});
  // Without a usable rate a dollar amount under a bolivar channel is not valued.
  pay("punto_venta", "USD", 4.0, 4.0);
  EXPECT_EQ(register_layaway_takings(conn(), 1, 0.0).punto_bs, 0.0);
}

}  // namespace
}  // namespace carbunex
