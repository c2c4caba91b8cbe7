/*
 * Checks compute_sale_totals against a table of carts, payment lines and settings, each paired
 * with either the expected totals or the exact refusal text. It also has separate tests for
 * spreading a pack price over variants, breakdown order, normalized payments, round2 and
 * group_price. The helpers fill in only the fields the pricing reads, so each case states just the
 * prices, quantities and methods that matter to it.
 */
#include "sales/pricing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace carbunex {
namespace {

// Defaults to no list-2 price and wholesale mode "none". product_name is built from the product
// id.
LoadedCartLine line(std::int64_t variant, std::int64_t product, std::int32_t qty, double price1,
                    std::optional<double> price2 = std::nullopt, std::string mode = "none",
                    std::optional<std::int32_t> min_qty = std::nullopt, std::optional<double> wp1 = std::nullopt,
                    std::optional<double> wp2 = std::nullopt) {
  LoadedCartLine l;
  l.variant_id = variant;
  l.product_id = product;
  l.qty = qty;
  l.product_name = "P" + std::to_string(product);
  l.price_list1_usd = price1;
  l.price_list2_usd = price2;
  l.wholesale_mode = std::move(mode);
  l.wholesale_min_qty = min_qty;
  l.wholesale_price1_usd = wp1;
  l.wholesale_price2_usd = wp2;
  return l;
}

// Labels the dollar methods USD and all others VES. The last two fields are left empty.
PaymentLineInput pay(std::string method, double amount) {
  bool usd = method == "efectivo_usd" || method == "binance" || method == "cashea_financiado";
  return PaymentLineInput{std::move(method), usd ? "USD" : "VES", amount, "", ""};
}

// Rate 36.5, Binance factor 1, the all_foreign rule and dual price on. IGTF is 3% but switched
// off, so cases that test IGTF switch it on themselves.
PricingSettings settings(double rate = 36.5) {
  PricingSettings s;
  s.dual_price_rule = "all_foreign";
  s.bcv_rate = rate;
  s.binance_rate_factor = 1.0;
  s.igtf_percent = 3.0;
  s.enable_dual_price = true;
  s.enable_igtf = false;
  return s;
}

// Holds the expected values of the fields that CaseTable compares, in the order it compares them.
struct Expect {
  const char* tariff;
  double subtotal_effective, discount, igtf, total, total_bs, paid, overpaid, change_usd, change_bs;
  bool wholesale;
  double savings;
};

// When expect is empty, the case must be refused and its error text must match `error` exactly.
struct PriceCase {
  const char* name;
  std::vector<LoadedCartLine> lines;
  std::vector<PaymentLineInput> payments;
  double requested_change;
  PricingSettings settings;
  std::optional<Expect> expect;  // none: `error` is the refusal
  const char* error = "";
};

// Worked examples follow. Two pieces at list 2 price 8 paid with 20 USD give 16, a discount of 4
// and 4 overpaid, all returned in dollars, with 16 × 36.5 = 584 Bs. Seven pieces in packs of 3 at
// 27 give 64 against retail 70, so the savings are 6. At factor 0.98, Binance 100 covers 98. A
// shortfall of 0.03 at rate 40 reports Bs. 1.20.
const PriceCase kCases[] = {
    {"list 1 when paid in bolivars", {line(1, 1, 2, 10.0, 8.0)}, {pay("efectivo_bs", 730.0)}, 0.0, settings(),
     Expect{"list1_bcv", 20.0, 0.0, 0.0, 20.0, 730.0, 20.0, 0.0, 0.0, 0.0, false, 0.0}},
    {"list 2 when every line is foreign", {line(1, 1, 2, 10.0, 8.0)}, {pay("efectivo_usd", 20.0)}, 4.0, settings(),
     Expect{"list2_foreign", 16.0, 4.0, 0.0, 16.0, 584.0, 20.0, 4.0, 4.0, 0.0, false, 0.0}},
    {"list 2 off when the rule is not all_foreign", {line(1, 1, 2, 10.0, 8.0)}, {pay("efectivo_usd", 20.0)}, 0.0,
     [] { auto s = settings(); s.dual_price_rule = "none"; return s; }(),
     Expect{"list1_bcv", 20.0, 0.0, 0.0, 20.0, 730.0, 20.0, 0.0, 0.0, 0.0, false, 0.0}},
    {"list 2 off with dual price switched off", {line(1, 1, 2, 10.0, 8.0)}, {pay("efectivo_usd", 20.0)}, 0.0,
     [] { auto s = settings(); s.enable_dual_price = false; return s; }(),
     Expect{"list1_bcv", 20.0, 0.0, 0.0, 20.0, 730.0, 20.0, 0.0, 0.0, 0.0, false, 0.0}},
    {"a list-2 price above list 1 is capped, so list 1 stays", {line(1, 1, 1, 10.0, 12.0)},
     {pay("efectivo_usd", 10.0)}, 0.0, settings(),
     Expect{"list1_bcv", 10.0, 0.0, 0.0, 10.0, 365.0, 10.0, 0.0, 0.0, 0.0, false, 0.0}},
    {"a zero foreign line beside a positive one keeps list 1", {line(1, 1, 2, 10.0, 8.0)},
     {pay("efectivo_usd", 20.0), pay("efectivo_usd", 0.0)}, 0.0, settings(),
     Expect{"list1_bcv", 20.0, 0.0, 0.0, 20.0, 730.0, 20.0, 0.0, 0.0, 0.0, false, 0.0}},
    {"pack wholesale: 7 pieces, packs of 3 at 27", {line(1, 1, 7, 10.0, std::nullopt, "pack", 3, 27.0)},
     {pay("efectivo_bs", 2336.0)}, 0.0, settings(),
     Expect{"list1_bcv", 64.0, 0.0, 0.0, 64.0, 2336.0, 64.0, 0.0, 0.0, 0.0, true, 6.0}},
    {"unit wholesale below the minimum stays retail", {line(1, 1, 2, 10.0, std::nullopt, "unit", 3, 9.0)},
     {pay("efectivo_bs", 730.0)}, 0.0, settings(),
     Expect{"list1_bcv", 20.0, 0.0, 0.0, 20.0, 730.0, 20.0, 0.0, 0.0, 0.0, false, 0.0}},
    {"unit wholesale at the minimum", {line(1, 1, 3, 10.0, std::nullopt, "unit", 3, 9.0)},
     {pay("efectivo_bs", 985.5)}, 0.0, settings(),
     Expect{"list1_bcv", 27.0, 0.0, 0.0, 27.0, 985.5, 27.0, 0.0, 0.0, 0.0, true, 3.0}},
    {"a minimum of 1 never gives wholesale", {line(1, 1, 3, 10.0, std::nullopt, "unit", 1, 5.0)},
     {pay("efectivo_bs", 1095.0)}, 0.0, settings(),
     Expect{"list1_bcv", 30.0, 0.0, 0.0, 30.0, 1095.0, 30.0, 0.0, 0.0, 0.0, false, 0.0}},
    {"list 2 with its own wholesale price and savings on the stored list-2 price",
     {line(1, 1, 3, 10.0, 9.0, "unit", 3, 8.0, 7.0)}, {pay("efectivo_usd", 21.0)}, 0.0, settings(),
     Expect{"list2_foreign", 21.0, 3.0, 0.0, 21.0, 766.5, 21.0, 0.0, 0.0, 0.0, true, 6.0}},
    {"binance at factor 0.98", {line(1, 1, 1, 98.0)}, {pay("binance", 100.0)}, 0.0,
     [] { auto s = settings(); s.binance_rate_factor = 0.98; return s; }(),
     Expect{"list1_bcv", 98.0, 0.0, 0.0, 98.0, 3577.0, 98.0, 0.0, 0.0, 0.0, false, 0.0}},
    {"bolivars converted at the rate and rounded", {line(1, 1, 1, 2.74)}, {pay("efectivo_bs", 100.0)}, 0.0,
     settings(), Expect{"list1_bcv", 2.74, 0.0, 0.0, 2.74, 100.01, 2.74, 0.0, 0.0, 0.0, false, 0.0}},
    {"IGTF on the foreign part only", {line(1, 1, 1, 100.0)},
     {pay("efectivo_usd", 40.0), pay("pago_movil", 2233.8)}, 0.0,
     [] { auto s = settings(); s.enable_igtf = true; return s; }(),
     Expect{"list1_bcv", 100.0, 0.0, 1.2, 101.2, 3693.8, 101.2, 0.0, 0.0, 0.0, false, 0.0}},
    {"a shortfall of exactly 0.02 is tolerated", {line(1, 1, 1, 10.0)}, {pay("efectivo_bs", 364.27)}, 0.0,
     settings(), Expect{"list1_bcv", 10.0, 0.0, 0.0, 10.0, 365.0, 9.98, 0.0, 0.0, 0.0, false, 0.0}},
    {"a shortfall of 0.03 is refused", {line(1, 1, 1, 10.0)}, {pay("efectivo_usd", 9.97)}, 0.0, settings(40.0),
     std::nullopt, "Monto insuficiente: faltan $0.03 USD (Bs. 1.20) para completar la venta."},
    {"no payment lines at all", {line(1, 1, 1, 10.0)}, {}, 0.0, settings(), std::nullopt,
     "Monto insuficiente: faltan $10.00 USD (Bs. 365.00) para completar la venta."},
    {"change in dollars as asked, the rest in bolivars", {line(1, 1, 1, 10.0)},
     {pay("efectivo_bs", 365.0), pay("cashea_financiado", 5.0)}, 2.0, settings(),
     Expect{"list1_bcv", 10.0, 0.0, 0.0, 10.0, 365.0, 15.0, 5.0, 2.0, 109.5, false, 0.0}},
    {"asking more change than overpaid gives it all in dollars", {line(1, 1, 1, 10.0)},
     {pay("efectivo_bs", 365.0), pay("cashea_financiado", 5.0)}, 10.0, settings(),
     Expect{"list1_bcv", 10.0, 0.0, 0.0, 10.0, 365.0, 15.0, 5.0, 5.0, 0.0, false, 0.0}},
    {"a negative change request gives everything in bolivars", {line(1, 1, 1, 10.0)},
     {pay("efectivo_bs", 365.0), pay("cashea_financiado", 5.0)}, -1.0, settings(),
     Expect{"list1_bcv", 10.0, 0.0, 0.0, 10.0, 365.0, 15.0, 5.0, 0.0, 182.5, false, 0.0}},
    {"an unknown method with amount 0 is ignored", {line(1, 1, 1, 10.0)},
     {pay("zelle", 0.0), pay("efectivo_bs", 365.0)}, 0.0, settings(),
     Expect{"list1_bcv", 10.0, 0.0, 0.0, 10.0, 365.0, 10.0, 0.0, 0.0, 0.0, false, 0.0}},
    {"an unknown method with an amount is refused", {line(1, 1, 1, 10.0)}, {pay("zelle", 10.0)}, 0.0, settings(),
     std::nullopt, "Método de pago desconocido: zelle"},
    {"empty cart first, even with no rate", {}, {}, 0.0, settings(0.0), std::nullopt, "El carrito está vacío."},
    {"rate zero", {line(1, 1, 1, 10.0)}, {}, 0.0, settings(0.0), std::nullopt, "La tasa BCV debe ser mayor a cero."},
    {"quantity zero", {line(1, 1, 0, 10.0)}, {}, 0.0, settings(), std::nullopt,
     "La cantidad de cada producto debe ser mayor a cero."},
};

// SCOPED_TRACE names the failing case. EXPECT_DOUBLE_EQ allows only a few ULPs, so the results
// must match the cent values almost exactly.
TEST(Pricing, CaseTable) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto t = compute_sale_totals(c.lines, c.payments, c.requested_change, c.settings);
    if (!c.expect) {
      ASSERT_FALSE(t);
      EXPECT_EQ(t.error(), c.error);
      continue;
    }
    // An ASSERT failure returns from the whole test, so the cases after it are not run.
    ASSERT_TRUE(t) << t.error();
    const Expect& e = *c.expect;
    EXPECT_EQ(t->tariff_applied, e.tariff);
    EXPECT_DOUBLE_EQ(t->subtotal_effective_usd, e.subtotal_effective);
    EXPECT_DOUBLE_EQ(t->discount_usd, e.discount);
    EXPECT_DOUBLE_EQ(t->igtf_usd, e.igtf);
    EXPECT_DOUBLE_EQ(t->total_usd, e.total);
    EXPECT_DOUBLE_EQ(t->total_bs, e.total_bs);
    EXPECT_DOUBLE_EQ(t->paid_usd_eq, e.paid);
    EXPECT_DOUBLE_EQ(t->overpaid_usd, e.overpaid);
    EXPECT_DOUBLE_EQ(t->change_given_usd, e.change_usd);
    EXPECT_DOUBLE_EQ(t->change_given_bs, e.change_bs);
    EXPECT_EQ(t->wholesale_applied, e.wholesale);
    EXPECT_DOUBLE_EQ(t->wholesale_savings_usd, e.savings);
  }
}

// Payment 912.5 is 25 × 36.5. The first line gets 1/3 × 25 = 8.33 and the second gets 25 − 8.33 =
// 16.67.
TEST(Pricing, PackSpreadOverTwoVariantsOfOneProduct) {
  // 1 + 2 pieces reach the pack of 3 together; the second line takes the
  // rounding remainder so the lines add up to the pack price.
  std::vector<LoadedCartLine> lines = {line(11, 5, 1, 10.0, std::nullopt, "pack", 3, 25.0),
                                       line(12, 5, 2, 10.0, std::nullopt, "pack", 3, 25.0)};
  auto t = compute_sale_totals(lines, std::vector{pay("efectivo_bs", 912.5)}, 0.0, settings());
  ASSERT_TRUE(t) << t.error();
  EXPECT_DOUBLE_EQ(t->subtotal_list1_usd, 25.0);
  ASSERT_EQ(t->line_breakdown.size(), 2u);
  EXPECT_EQ(t->line_breakdown[0], (LinePriceBreakdown{11, 8.33, 8.33}));
  EXPECT_EQ(t->line_breakdown[1], (LinePriceBreakdown{12, 8.34, 16.67}));
}

TEST(Pricing, BreakdownIsOrderedByProductThenCartOrder) {
  // Product 9 comes first and third in the cart, but product 2 sorts ahead of it. The 19 USD paid
  // is all foreign, yet with no list-2 prices the subtotals are equal, so list 1 stays.
  std::vector<LoadedCartLine> lines = {line(30, 9, 1, 5.0), line(10, 2, 1, 4.0), line(31, 9, 2, 5.0)};
  auto t = compute_sale_totals(lines, std::vector{pay("efectivo_usd", 19.0)}, 0.0, settings());
  ASSERT_TRUE(t) << t.error();
  ASSERT_EQ(t->line_breakdown.size(), 3u);
  EXPECT_EQ(t->line_breakdown[0].variant_id, 10);
  EXPECT_EQ(t->line_breakdown[1].variant_id, 30);
  EXPECT_EQ(t->line_breakdown[2].variant_id, 31);
  double sum = 0.0;
  for (const auto& b : t->line_breakdown) sum += b.line_total_usd;
  EXPECT_DOUBLE_EQ(sum, t->subtotal_effective_usd);
}

TEST(Pricing, NormalizedPaymentsKeepOnlyPositiveLinesInOrder) {
  // The zero bolivar line is dropped. 182.5 / 36.5 gives 5.00 USD, and efectivo_usd adds 5 more.
  auto t = compute_sale_totals(std::vector{line(1, 1, 1, 10.0)},
                               std::vector{pay("pago_movil", 182.5), pay("efectivo_bs", 0.0), pay("efectivo_usd", 5.0)},
                               0.0, settings());
  ASSERT_TRUE(t) << t.error();
  ASSERT_EQ(t->normalized_payments.size(), 2u);
  EXPECT_EQ(t->normalized_payments[0].line.method, "pago_movil");
  EXPECT_DOUBLE_EQ(t->normalized_payments[0].usd_eq, 5.0);
  EXPECT_EQ(t->normalized_payments[1].line.method, "efectivo_usd");
}

TEST(Pricing, RoundingIsHalfAwayFromZero) {
  EXPECT_DOUBLE_EQ(round2(7.456), 7.46);
  // Halves round away from zero in both signs.
  EXPECT_DOUBLE_EQ(round2(0.125), 0.13);
  EXPECT_DOUBLE_EQ(round2(-0.125), -0.13);
  EXPECT_DOUBLE_EQ(round2(250.456), 250.46);
}

TEST(Pricing, GroupPriceRules) {
  // Two packs plus one loose piece: 2 × 27 + 10 = 64.
  EXPECT_EQ(group_price(7, 10.0, "pack", 3, 27.0).total, 64.0);
  EXPECT_TRUE(group_price(7, 10.0, "pack", 3, 27.0).applied);
  // A pack price that is no bargain leaves the retail price.
  EXPECT_FALSE(group_price(3, 10.0, "pack", 3, 30.0).applied);
  // Mode "none" never applies. A zero wholesale price fails the positive check, and a missing
  // minimum stops wholesale before any mode is looked at.
  EXPECT_FALSE(group_price(5, 10.0, "none", 3, 5.0).applied);
  EXPECT_FALSE(group_price(5, 10.0, "unit", 3, 0.0).applied);
  EXPECT_FALSE(group_price(5, 10.0, "unit", std::nullopt, 5.0).applied);
}

}  // namespace
}  // namespace carbunex
