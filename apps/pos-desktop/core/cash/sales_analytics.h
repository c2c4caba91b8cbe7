// Sales analytics: the completed sales of a year, a month (with its days)
// and a date range, split by payment channel with the change taken from the
// channel that paid it, bucketed by the local date of each sale.
//
// get_sales_analytics reads under the caller's database lock and checks the
// role (owner or supervisor) itself; a blank range means today by the
// command's clock. The other functions are pure.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "auth/roles.h"
#include "base/time_text.h"
#include "cash/cash_records.h"
#include "db/store.h"

namespace carbunex {

// The query after its clamps: month 1-12, year 2020-2100, the range read
// (blank or unreadable from is today, to defaults to from) and ordered, and
// "ALL" or blank filters dropped.
struct NormalizedAnalyticsQuery {
  std::int32_t year = 2020;
  std::uint32_t month = 1;
  LocalDate range_start;
  LocalDate range_end;
  std::optional<std::string> branch;
  std::optional<std::string> terminal;
};
NormalizedAnalyticsQuery normalize_analytics_query(const SalesAnalyticsQuery& q, LocalDate today);

// The payment methods of a sale; any code the program does not know is
// `other` (counted nowhere, labelled "Otro").
enum class PaymentChannel : unsigned char {
  efectivo_usd,
  efectivo_bs,
  pago_movil,
  punto_venta,
  binance,
  cashea_financiado,
  other,
};
PaymentChannel payment_channel_of(std::string_view method);

// One sale's payment row as the analytics read it.
struct AnalyticsPayment {
  PaymentChannel channel = PaymentChannel::other;
  double amount_original = 0.0;
  double amount_usd_eq = 0.0;
};

// One sale's channels after its change is taken out.
struct SaleSplit {
  double cash_usd = 0.0;
  double binance_usd = 0.0;
  double cashea_usd = 0.0;
  double cash_bs = 0.0;
  double pago_movil_bs = 0.0;
  double punto_bs = 0.0;
  double cash_bs_usd_eq = 0.0;
  double pago_movil_usd_eq = 0.0;
  double punto_usd_eq = 0.0;
  double paid_usd = 0.0;
  double paid_bs = 0.0;
  double paid_bs_usd_eq = 0.0;
};
SaleSplit split_sale_payments(std::span<const AnalyticsPayment> payments, double bcv_rate_applied,
                              double change_given_usd, double change_given_bs, std::string_view change_method_bs);
// The labels of a sale's payment methods, each once in the order first
// paid, joined by ", "; "—" for a sale without payments.
std::string payment_method_labels(std::span<const AnalyticsPayment> payments);

void accumulate_sale(SalesPeriodSummaryDto& summary, double total_usd, double total_bs, const SaleSplit& split);

Outcome<SalesAnalyticsReportDto> get_sales_analytics(const Store& store, UserRole role,
                                                     const SalesAnalyticsQuery& query);

}  // namespace carbunex
