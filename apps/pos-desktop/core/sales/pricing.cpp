/*
 * Prices a cart and settles its payments. compute_sale_totals first refuses bad input: an empty
 * cart, then a bad rate, then a zero quantity, then an amount over the limit. It then groups the
 * lines by product and prices each group twice through group_price, at list 1 and at list 2, and
 * spreads each group total back over its lines with spread_group_total. List 2 is used only under
 * the all-foreign rule. Last, it converts each payment with payment_usd_equivalent, adds IGTF,
 * refuses a shortfall and splits the overpayment into dollar and bolivar change.
 */
#include "sales/pricing.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "base/amount_limits.h"

namespace carbunex {

namespace {

// The pointers point into the caller's span, so a group is valid only while that span lives.
// total_qty adds up all variants of one product, so several variants together can reach the
// wholesale minimum.
struct ProductGroup {
  std::vector<const LoadedCartLine*> lines;  // cart order
  std::int64_t total_qty = 0;
};

// Groups by product id, ascending; lines keep their cart order.
std::map<std::int64_t, ProductGroup> group_by_product(std::span<const LoadedCartLine> lines) {
  // std::map orders the groups by ascending product id. That order becomes the order of the line
  // breakdown.
  std::map<std::int64_t, ProductGroup> groups;
  for (const auto& line : lines) {
    auto& g = groups[line.product_id];
    g.lines.push_back(&line);
    g.total_qty += line.qty;
  }
  return groups;
}

// List 2 applies only when every line, even the empty ones, is a positive
// foreign-currency payment.
bool all_payments_foreign(std::span<const PaymentLineInput> payments) {
  // With no payment lines the check gives false, so the cart stays on list 1. A NaN amount also
  // fails the `> 0.0` test.
  if (payments.empty()) return false;
  return std::all_of(payments.begin(), payments.end(), [](const PaymentLineInput& p) {
    return is_foreign_payment_method(p.method) && p.amount_original > 0.0;
  });
}

}  // namespace

// Payments are checked in order, and the first one over the limit is reported by its method. The
// requested change is checked after them. An empty Done means success.
Done check_amount_limits(std::span<const PaymentLineInput> payments, double requested_change_usd) {
  for (const auto& p : payments) {
    if (exceeds_amount_limit(p.amount_original)) {
      // The text is a runtime pointer, so fmt::runtime is needed to use it as a format string. Its
      // single {} takes the method.
      return fail(fmt::format(fmt::runtime(kPaymentAmountLimitText), p.method));
    }
  }
  if (exceeds_amount_limit(requested_change_usd)) return fail(kRequestedChangeLimitText);
  return {};
}

// cashea_financiado is also taken as dollars by payment_usd_equivalent, but it is not counted
// here. So it neither enables list 2 nor carries IGTF.
bool is_foreign_payment_method(std::string_view method) { return method == "efectivo_usd" || method == "binance"; }

PricingSettings pricing_settings_from(const StoreSettingsDto& s) {
  PricingSettings p;
  p.dual_price_rule = s.dual_price_rule;
  p.bcv_rate = s.bcv_rate;
  p.binance_rate_factor = s.binance_rate_factor;
  p.igtf_percent = s.igtf_percent;
  p.enable_dual_price = s.enable_dual_price;
  p.enable_igtf = s.enable_igtf;
  return p;
}

// Dollar methods pass through, Binance is scaled by its factor and the bolivar methods are divided
// by the rate. For example, 100 Bs at 36.5 gives 2.7397, which rounds to 2.74. compute_sale_totals
// refuses a non-positive rate before it calls this.
std::optional<double> payment_usd_equivalent(std::string_view method, double amount, const PricingSettings& s) {
  if (method == "efectivo_usd" || method == "cashea_financiado") return round2(amount);
  if (method == "binance") return round2(amount * s.binance_rate_factor);
  if (method == "efectivo_bs" || method == "pago_movil" || method == "punto_venta") return round2(amount / s.bcv_rate);
  return std::nullopt;
}

// Wholesale is considered only when min_qty and the price are both present, the quantity reaches
// min_qty, min_qty is at least 2 and the price is positive (NaN fails). In pack mode, 7 pieces at
// 10 with packs of 3 at 27 give 2 packs and 1 loose piece: 10 + 54 = 64, which is below 70, so it
// applies. Any other mode leaves the candidate equal to retail. A tie keeps retail and sets
// applied to false.
GroupPrice group_price(std::int64_t total_qty, double unit, std::string_view mode,
                       std::optional<std::int32_t> min_qty, std::optional<double> wholesale_price) {
  double retail = round2(unit * static_cast<double>(total_qty));
  if (!min_qty || !wholesale_price || total_qty < *min_qty || *min_qty < 2 || !(*wholesale_price > 0.0)) {
    return {false, retail};
  }
  double candidate = retail;
  if (mode == "pack") {
    std::int64_t packs = total_qty / *min_qty;
    std::int64_t loose = total_qty % *min_qty;
    candidate = round2(unit * static_cast<double>(loose) + *wholesale_price * static_cast<double>(packs));
  } else if (mode == "unit") {
    candidate = round2(*wholesale_price * static_cast<double>(total_qty));
  }
  if (candidate < retail) return {true, candidate};
  return {false, retail};
}

// Every line but the last gets its quantity share of the total, rounded. acc sums those rounded
// shares, and the last line takes group_total − acc. For example, 25 over quantities 1 and 2 gives
// 8.33, then 16.67 (unit 8.34). The unit price is rounded separately, so unit × qty may differ
// from line_total. The division by total_qty relies on quantities of at least 1, which
// compute_sale_totals enforces.
std::vector<LinePriceBreakdown> spread_group_total(std::span<const LoadedCartLine* const> lines, double group_total) {
  std::vector<LinePriceBreakdown> out;
  if (lines.empty()) return out;
  std::int64_t total_qty = 0;
  for (const auto* line : lines) total_qty += line->qty;
  double acc = 0.0;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LoadedCartLine& line = *lines[i];
    double line_total = 0.0;
    if (i + 1 < lines.size()) {
      line_total = round2(static_cast<double>(line.qty) / static_cast<double>(total_qty) * group_total);
      acc = round2(acc + line_total);
    } else {
      line_total = round2(group_total - acc);
    }
    out.push_back({line.variant_id, round2(line_total / static_cast<double>(line.qty)), line_total});
  }
  return out;
}

Outcome<CalculatedSaleTotals> compute_sale_totals(std::span<const LoadedCartLine> lines,
                                                  std::span<const PaymentLineInput> payments,
                                                  double requested_change_usd, const PricingSettings& s) {
  // The empty cart is checked before the rate, so an empty cart with rate 0 reports the empty
  // cart.
  if (lines.empty()) return fail(kEmptyCartText);
  // Written so that a rate that is not a number is refused too.
  if (!(s.bcv_rate > 0.0) || !std::isfinite(s.bcv_rate)) return fail(kRateNotPositiveText);
  for (const auto& line : lines) {
    if (line.qty < 1) return fail(kQtyNotPositiveText);
  }
  // The limit check runs before any arithmetic on the amounts.
  if (auto bounded = check_amount_limits(payments, requested_change_usd); !bounded) return fail(bounded.error());

  double retail_list1 = 0.0;
  double retail_list2 = 0.0;  // stored list-2 prices, for the list-2 savings
  double subtotal_list1 = 0.0;
  double subtotal_list2 = 0.0;
  bool wholesale1 = false;
  bool wholesale2 = false;
  std::vector<LinePriceBreakdown> breakdown1;
  std::vector<LinePriceBreakdown> breakdown2;
  breakdown1.reserve(lines.size());
  breakdown2.reserve(lines.size());

  for (const auto& [product_id, group] : group_by_product(lines)) {
    // Prices, wholesale mode and minimum come from the group's first line only. The other lines of
    // the same product are read only for their quantity and variant id.
    const LoadedCartLine& first = *group.lines.front();
    const double r = static_cast<double>(group.total_qty);
    retail_list1 = round2(retail_list1 + round2(r * first.price_list1_usd));
    // When a product has no list-2 price, its list-1 price is used for the list-2 retail.
    retail_list2 += round2(r * first.price_list2_usd.value_or(first.price_list1_usd));

    GroupPrice list1 = group_price(group.total_qty, first.price_list1_usd, first.wholesale_mode,
                                   first.wholesale_min_qty, first.wholesale_price1_usd);
    subtotal_list1 = round2(subtotal_list1 + list1.total);
    wholesale1 = wholesale1 || list1.applied;
    auto spread1 = spread_group_total(group.lines, list1.total);
    breakdown1.insert(breakdown1.end(), spread1.begin(), spread1.end());

    // The list-2 unit price is capped at list 1. The list-2 wholesale price falls back to the
    // list-1 wholesale price.
    double unit2 = first.price_list2_usd ? std::min(first.price_list1_usd, *first.price_list2_usd)
                                         : first.price_list1_usd;
    std::optional<double> wholesale_price2 =
        first.wholesale_price2_usd ? first.wholesale_price2_usd : first.wholesale_price1_usd;
    GroupPrice list2 =
        group_price(group.total_qty, unit2, first.wholesale_mode, first.wholesale_min_qty, wholesale_price2);
    // The list-2 total is capped at the list-1 total. For example, take 3 pieces with list 1 at
    // 10, list 2 at 9, wholesale at 8 and 7, unit mode, minimum 3. List 1 gives 24 and list 2
    // gives 21, so the discount is 3.
    double total2 = std::min(list2.total, list1.total);
    subtotal_list2 = round2(subtotal_list2 + total2);
    wholesale2 = wholesale2 || list2.applied;
    auto spread2 = spread_group_total(group.lines, total2);
    breakdown2.insert(breakdown2.end(), spread2.begin(), spread2.end());
  }

  CalculatedSaleTotals t;
  t.retail_list1_usd = retail_list1;
  t.subtotal_list1_usd = subtotal_list1;
  t.subtotal_list2_usd = subtotal_list2;

  // List 2 needs a strict saving. Equal subtotals, such as a cart with no list-2 prices, keep list
  // 1.
  bool list2 = all_payments_foreign(payments) && s.enable_dual_price && s.dual_price_rule == kDualRuleAllForeign &&
               subtotal_list1 > subtotal_list2;
  if (list2) {
    t.tariff_applied = kTariffList2;
    t.subtotal_effective_usd = subtotal_list2;
    t.discount_usd = round2(subtotal_list1 - subtotal_list2);
    t.wholesale_applied = wholesale2;
    t.line_breakdown = std::move(breakdown2);
    // These savings are measured against the stored list-2 prices, not list 1. In the example
    // above, that is 27 − 21 = 6.
    t.wholesale_savings_usd = wholesale2 ? round2(std::max(0.0, retail_list2 - subtotal_list2)) : 0.0;
  } else {
    t.tariff_applied = kTariffList1;
    t.subtotal_effective_usd = subtotal_list1;
    t.discount_usd = 0.0;
    t.wholesale_applied = wholesale1;
    t.line_breakdown = std::move(breakdown1);
    t.wholesale_savings_usd = wholesale1 ? round2(std::max(0.0, retail_list1 - subtotal_list1)) : 0.0;
  }

  double paid = 0.0;
  double foreign = 0.0;
  for (const auto& p : payments) {
    // Non-positive and NaN amounts are skipped before the method lookup. So an unknown method with
    // amount 0 does not fail, and it is left out of normalized_payments.
    if (!(p.amount_original > 0.0)) continue;
    auto usd = payment_usd_equivalent(p.method, p.amount_original, s);
    if (!usd) return fail(fmt::format("Método de pago desconocido: {}", p.method));
    // A huge amount (or a huge Binance factor) overflows to infinity, which
    // no later comparison would catch.
    if (!std::isfinite(*usd)) return fail(fmt::format("Monto de pago inválido: {}", p.method));
    paid += *usd;
    if (is_foreign_payment_method(p.method)) foreign += *usd;
    t.normalized_payments.push_back({p, *usd});
  }
  t.paid_usd_eq = round2(paid);

  // IGTF is charged on the foreign dollars, capped at the effective subtotal. For example, 40 USD
  // cash plus 2233.8 Bs of pago_movil on a subtotal of 100 at 3% gives 1.20 IGTF and a total of
  // 101.20.
  t.igtf_usd = (s.enable_igtf && foreign > 0.0)
                   ? round2(s.igtf_percent / 100.0 * std::min(foreign, t.subtotal_effective_usd))
                   : 0.0;
  t.total_usd = round2(t.subtotal_effective_usd + t.igtf_usd);
  t.total_bs = round2(s.bcv_rate * t.total_usd);

  // A shortfall of up to 0.02 is accepted. For example, 364.27 Bs at 36.5 gives 9.98 against 10,
  // so diff is −0.02 and the sale passes with overpaid 0.
  double diff = round2(t.paid_usd_eq - t.total_usd);
  if (diff < -0.02) {
    double missing = -diff;
    return fail(fmt::format("Monto insuficiente: faltan ${:.2f} USD (Bs. {:.2f}) para completar la venta.", missing,
                            round2(s.bcv_rate * missing)));
  }
  t.overpaid_usd = std::max(0.0, diff);
  // A NaN or negative request becomes 0, so all the change is given in bolivars.
  double requested = std::isnan(requested_change_usd) ? 0.0 : std::max(requested_change_usd, 0.0);
  // The dollar change is the smaller of the request and the overpayment. The rest is converted at
  // the rate. For example, overpaid 5 with 2 requested gives 2 USD and 3 × 36.5 = 109.5 Bs.
  t.change_given_usd = round2(std::min(requested, t.overpaid_usd));
  t.change_given_bs = round2(round2(t.overpaid_usd - t.change_given_usd) * s.bcv_rate);
  return t;
}

}  // namespace carbunex
