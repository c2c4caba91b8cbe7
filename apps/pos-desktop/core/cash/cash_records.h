// Records of the cash side. Arguments: a new expense, the sales analytics
// query (also used by its PDF report) and the amounts declared at a blind
// register close, each with a strict decoder (object by key or array in
// declared order) and the RPC parameter encoder that a secondary register
// uses (sorted keys, absent optionals as null). Results: the closed register
// audit, the commission line, the expense report and the sales analytics
// report, written to the page in declared field order and read back from a
// main register's reply by name. Pure values: safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/json_decode.h"

namespace carbunex {

struct CreateExpenseInput {
  std::string category;
  std::string description;
  std::string currency;  // USD or VES
  double amount = 0.0;   // in that currency
  std::string payment_method;
  bool deduct_from_register = false;
  std::optional<std::string> expense_date;  // YYYY-MM-DD; none: today
  std::string notes;

  bool operator==(const CreateExpenseInput&) const = default;
};
std::string decode_field(const Json& v, CreateExpenseInput& out);
Json to_rpc_json(const CreateExpenseInput& in);

struct SalesAnalyticsQuery {
  std::int32_t year = 0;
  std::uint32_t month = 0;  // 1 to 12
  std::string date_from;    // YYYY-MM-DD
  std::string date_to;
  std::optional<std::string> branch_filter;    // none: every branch
  std::optional<std::string> terminal_filter;  // none: every terminal

  bool operator==(const SalesAnalyticsQuery&) const = default;
};
std::string decode_field(const Json& v, SalesAnalyticsQuery& out);
Json to_rpc_json(const SalesAnalyticsQuery& in);

struct BlindCloseInput {
  double declared_cash_usd = 0.0;
  double declared_cash_bs = 0.0;
  double declared_pago_movil_bs = 0.0;
  double declared_punto_bs = 0.0;
  double declared_binance_usd = 0.0;
  double declared_cashea_usd = 0.0;
  std::string close_notes;

  bool operator==(const BlindCloseInput&) const = default;
};
std::string decode_field(const Json& v, BlindCloseInput& out);
Json to_rpc_json(const BlindCloseInput& in);

// A closed shift with what was declared and what the system expected. The
// expected amounts are 0 when show_audit_numbers is false (a cashier's own
// blind close).
struct ClosedRegisterAuditDto {
  std::int64_t id = 0;
  std::string branch_code;
  std::string terminal_name;
  std::string opened_at;
  std::string closed_at;
  std::string opened_by_name;
  std::string closed_by_name;
  bool show_audit_numbers = false;
  double declared_cash_usd = 0.0;
  double expected_cash_usd = 0.0;
  double declared_cash_bs = 0.0;
  double expected_cash_bs = 0.0;
  double declared_pago_movil_bs = 0.0;
  double expected_pago_movil_bs = 0.0;
  double declared_punto_bs = 0.0;
  double expected_punto_bs = 0.0;
  double declared_binance_usd = 0.0;
  double expected_binance_usd = 0.0;
  double declared_cashea_usd = 0.0;
  double expected_cashea_usd = 0.0;
  std::string close_notes;

  bool operator==(const ClosedRegisterAuditDto&) const = default;
};
OrderedJson to_json(const ClosedRegisterAuditDto& in);
std::string decode_field(const Json& v, ClosedRegisterAuditDto& out);

struct CommissionSummaryDto {
  std::int64_t seller_id = 0;
  std::string seller_name;
  double commission_pct = 0.0;
  std::int64_t sales_count = 0;
  double total_sold_usd = 0.0;
  double commission_earned_usd = 0.0;

  bool operator==(const CommissionSummaryDto&) const = default;
};
OrderedJson to_json(const CommissionSummaryDto& in);
std::string decode_field(const Json& v, CommissionSummaryDto& out);

struct ExpenseItemDto {
  std::int64_t id = 0;
  std::string branch_code;
  std::optional<std::int64_t> cash_register_id;
  std::string category;
  std::string description;
  std::string currency;
  double amount_original = 0.0;
  double amount_usd = 0.0;
  double amount_bs = 0.0;
  double bcv_rate_used = 0.0;
  std::string payment_method;
  bool deduct_from_register = false;
  std::string expense_date;
  std::string user_name;
  std::string notes;
  std::string created_at;

  bool operator==(const ExpenseItemDto&) const = default;
};
OrderedJson to_json(const ExpenseItemDto& in);
std::string decode_field(const Json& v, ExpenseItemDto& out);

struct ExpenseCategoryTotalDto {
  std::string category;
  std::uint64_t count = 0;
  double total_usd = 0.0;
  double total_bs = 0.0;

  bool operator==(const ExpenseCategoryTotalDto&) const = default;
};
OrderedJson to_json(const ExpenseCategoryTotalDto& in);
std::string decode_field(const Json& v, ExpenseCategoryTotalDto& out);

struct ExpensesReportDto {
  std::string date_from;
  std::string date_to;
  double total_expenses_usd = 0.0;
  double total_expenses_bs = 0.0;
  std::uint64_t count = 0;
  double period_sales_usd = 0.0;
  double period_cogs_usd = 0.0;
  double period_gross_profit_usd = 0.0;
  double period_net_profit_usd = 0.0;
  std::vector<ExpenseCategoryTotalDto> by_category;
  std::vector<ExpenseItemDto> items;

  bool operator==(const ExpensesReportDto&) const = default;
};
OrderedJson to_json(const ExpensesReportDto& in);
std::string decode_field(const Json& v, ExpensesReportDto& out);

// Completed sales of one period, split by payment channel. The channel
// totals are running sums rounded to cents after every sale; the three paid
// fields are recomputed from them.
struct SalesPeriodSummaryDto {
  std::uint64_t sales_count = 0;
  double gross_total_usd = 0.0;
  double gross_total_bs = 0.0;
  double paid_usd = 0.0;
  double paid_bs = 0.0;
  double paid_bs_usd_eq = 0.0;
  double cash_usd = 0.0;
  double binance_usd = 0.0;
  double cashea_usd = 0.0;
  double cash_bs = 0.0;
  double pago_movil_bs = 0.0;
  double punto_bs = 0.0;
  double cash_bs_usd_eq = 0.0;
  double pago_movil_usd_eq = 0.0;
  double punto_usd_eq = 0.0;

  bool operator==(const SalesPeriodSummaryDto&) const = default;
};
OrderedJson to_json(const SalesPeriodSummaryDto& in);
std::string decode_field(const Json& v, SalesPeriodSummaryDto& out);

struct SalesCalendarDayDto {
  std::string date;
  std::uint32_t day = 0;
  std::uint64_t sales_count = 0;
  double gross_total_usd = 0.0;
  double paid_usd = 0.0;
  double paid_bs = 0.0;
  double paid_bs_usd_eq = 0.0;

  bool operator==(const SalesCalendarDayDto&) const = default;
};
OrderedJson to_json(const SalesCalendarDayDto& in);
std::string decode_field(const Json& v, SalesCalendarDayDto& out);

struct SaleAnalyticsRowDto {
  std::int64_t id = 0;
  std::string ticket_number;
  std::string local_date;
  std::string local_time;
  std::string branch_code;
  std::string terminal_name;
  std::string cashier_name;
  std::string customer_name;
  double total_usd = 0.0;
  double total_bs = 0.0;
  double paid_usd = 0.0;
  double paid_bs = 0.0;
  double paid_bs_usd_eq = 0.0;
  std::string payment_methods;
  std::string status;

  bool operator==(const SaleAnalyticsRowDto&) const = default;
};
OrderedJson to_json(const SaleAnalyticsRowDto& in);
std::string decode_field(const Json& v, SaleAnalyticsRowDto& out);

struct SalesAnalyticsReportDto {
  std::int32_t year = 0;
  std::uint32_t month = 0;
  std::string date_from;
  std::string date_to;
  std::vector<std::string> available_branches;
  std::vector<std::string> available_terminals;
  std::vector<SalesCalendarDayDto> calendar_days;
  SalesPeriodSummaryDto month_summary;
  SalesPeriodSummaryDto year_summary;
  SalesPeriodSummaryDto range_summary;
  std::vector<SaleAnalyticsRowDto> range_sales;

  bool operator==(const SalesAnalyticsReportDto&) const = default;
};
OrderedJson to_json(const SalesAnalyticsReportDto& in);
std::string decode_field(const Json& v, SalesAnalyticsReportDto& out);

}  // namespace carbunex
