/*
 * Sums one register's layaway payments into the five money channels of LayawayTakings. A single
 * grouped query returns one MethodSum per method and currency. channel_of maps each method to a
 * pointer to the LayawayTakings field it feeds, and in_channel_currency turns the sum into that
 * channel's currency. Methods with no channel are dropped. Each channel is rounded to cents only
 * after all groups are added, and a failed query returns all zeros.
 */
#include "cash/layaway_takings.h"

#include <cmath>
#include <string>
#include <string_view>

#include "base/rounding.h"
#include "cash/sales_analytics.h"
#include "db/row_records.h"

namespace carbunex {

namespace {

// One method and currency of the register's payments, summed.
struct MethodSum {
  std::string method;
  std::string currency;
  double amount_original = 0.0;
  double amount_usd_eq = 0.0;
};
// Describes MethodSum's columns to query_rows; each field name must match an alias in the SELECT
// of register_layaway_takings, or that column would not be read.
constexpr auto fields(const MethodSum*) {
  using R = MethodSum;
  return record("MethodSum", field("method", &R::method), field("currency", &R::currency),
                field("amount_original", &R::amount_original), field("amount_usd_eq", &R::amount_usd_eq));
}

// Where a payment method's money lands, and whether that channel counts in
// bolivars; none for Cashea and unknown methods.
struct Channel {
  // A null slot means the method counts in no channel, and the caller skips it; in_bolivars then
  // has no meaning.
  double LayawayTakings::*slot = nullptr;
  bool in_bolivars = false;
};
Channel channel_of(std::string_view method) {
  switch (payment_channel_of(method)) {
    case PaymentChannel::efectivo_usd: return {&LayawayTakings::cash_usd, false};
    case PaymentChannel::efectivo_bs: return {&LayawayTakings::cash_bs, true};
    case PaymentChannel::pago_movil: return {&LayawayTakings::pago_movil_bs, true};
    case PaymentChannel::punto_venta: return {&LayawayTakings::punto_bs, true};
    case PaymentChannel::binance: return {&LayawayTakings::binance_usd, false};
    case PaymentChannel::cashea_financiado:
    case PaymentChannel::other: break;
  }
  return {};
}

// The sum in the channel's currency (see the header).
double in_channel_currency(const MethodSum& s, bool channel_in_bolivars, double bcv_rate) {
  // Only the exact text "VES" counts as bolivars, so any other currency is treated as dollars.
  // When the payment's currency matches the channel's, the original sum is used. Bolivars under a
  // dollar channel give the dollars credited. Dollars under a bolivar channel are converted at the
  // rate: $5 under pago_movil at 40 gives 200 Bs. With a zero, negative or non-finite rate they
  // count 0.
  const bool paid_in_bolivars = s.currency == "VES";
  if (paid_in_bolivars == channel_in_bolivars) return s.amount_original;
  if (paid_in_bolivars) return s.amount_usd_eq;
  return std::isfinite(bcv_rate) && bcv_rate > 0.0 ? s.amount_original * bcv_rate : 0.0;
}

}  // namespace

LayawayTakings register_layaway_takings(const Connection& conn, std::int64_t register_id, double bcv_rate) {
  LayawayTakings t;
  // Rows whose cash_register_id is NULL never match "= ?1", so payments taken with no shift open
  // belong to no register. COALESCE keeps the sums at 0.0 rather than NULL.
  auto sums = query_rows<MethodSum>(
      conn,
      "SELECT method, currency, COALESCE(SUM(amount_original), 0.0) AS amount_original, "
      "COALESCE(SUM(amount_usd_eq), 0.0) AS amount_usd_eq "
      "FROM layaway_payments WHERE cash_register_id = ?1 GROUP BY method, currency",
      {register_id});
  if (!sums) return t;
  for (const MethodSum& s : *sums) {
    const Channel c = channel_of(s.method);
    // Adds rather than assigns, because one method can come back in two currency groups that feed
    // the same slot. For example, efectivo_usd gives USD 15.004 plus VES credited at $5, which
    // sums to 20.004.
    if (c.slot) t.*(c.slot) += in_channel_currency(s, c.in_bolivars, bcv_rate);
  }
  // Rounds each channel once, after summing, so 20.004 becomes 20.00 and 365.256 Bs becomes
  // 365.26.
  for (double LayawayTakings::*slot : {&LayawayTakings::cash_usd, &LayawayTakings::cash_bs,
                                       &LayawayTakings::pago_movil_bs, &LayawayTakings::punto_bs,
                                       &LayawayTakings::binance_usd}) {
    t.*slot = round2(t.*slot);
  }
  return t;
}

}  // namespace carbunex
