// Records of the cash side. Arguments: a new expense, the sales analytics
// query (also used by its PDF report) and the amounts declared at a blind
// register close. Results: the closed register audit, the commission line,
// the expense report and the sales analytics report. Each declares its
// fields once (base/record.h), which gives its strict decoder, its page and
// RPC encoders and its TypeScript interface. Pure values: any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/record.h"

namespace carbunex {

// Arguments for recording a new expense. The decode_field in cash_records.cpp resets it and reads
// these eight members from JSON, and its to_rpc_json writes them back under the same keys.
struct CreateExpenseInput {
  std::string category;
  std::string description;
  std::string currency;  // USD or VES
  double amount = 0.0;   // in that currency
  std::string payment_method;
  bool deduct_from_register = false;
  // to_rpc_json sends none as JSON null, so the key is present either way.
  std::optional<std::string> expense_date;  // YYYY-MM-DD; none: today
  std::string notes;

  // Defaulted equality compares every member in declaration order, so two inputs that differ only
  // in notes are unequal; the other records here define it the same way.
  bool operator==(const CreateExpenseInput&) const = default;
};
// Field list for CreateExpenseInput. The pointer parameter is unnamed and only selects this
// overload by type, so a null pointer of that type is enough to call it.
constexpr auto fields(const CreateExpenseInput*) {
  // The name strings given here are the same keys that the hand-written decoder and RPC encoder
  // use; currency alone carries an extra .ts tag naming CurrencyCode.
  return record("CreateExpenseInput",
                field("category", &CreateExpenseInput::category),
                field("description", &CreateExpenseInput::description),
                field("currency", &CreateExpenseInput::currency).ts("CurrencyCode"),
                field("amount", &CreateExpenseInput::amount),
                field("payment_method", &CreateExpenseInput::payment_method),
                field("deduct_from_register", &CreateExpenseInput::deduct_from_register),
                field("expense_date", &CreateExpenseInput::expense_date),
                field("notes", &CreateExpenseInput::notes));
}

// Arguments for the sales analytics report: a year and month, a date range, and optional branch
// and terminal filters. SalesAnalyticsReportDto carries back the same year, month, date_from and
// date_to fields.
struct SalesAnalyticsQuery {
  // year is signed and month unsigned; both default to 0, so a default-built query has a month
  // outside the 1 to 12 noted below.
  std::int32_t year = 0;
  std::uint32_t month = 0;  // 1 to 12
  std::string date_from;    // YYYY-MM-DD
  std::string date_to;
  // to_rpc_json encodes either filter as null when it is none and never drops the key.
  std::optional<std::string> branch_filter;    // none: every branch
  std::optional<std::string> terminal_filter;  // none: every terminal

  bool operator==(const SalesAnalyticsQuery&) const = default;
};
// Six entries in member order, the same order that the decoder and to_rpc_json follow.
constexpr auto fields(const SalesAnalyticsQuery*) {
  return record("SalesAnalyticsQuery",
                field("year", &SalesAnalyticsQuery::year),
                field("month", &SalesAnalyticsQuery::month),
                field("date_from", &SalesAnalyticsQuery::date_from),
                field("date_to", &SalesAnalyticsQuery::date_to),
                field("branch_filter", &SalesAnalyticsQuery::branch_filter),
                field("terminal_filter", &SalesAnalyticsQuery::terminal_filter));
}

// The per-channel amounts a cashier declares at a blind close, with no expected figures;
// ClosedRegisterAuditDto pairs the same six declared_* names with expected_* ones.
struct BlindCloseInput {
  // Every amount defaults to 0.0, so an input with only close_notes set declares zero in each
  // channel. The suffix gives the currency: three _usd, three _bs.
  double declared_cash_usd = 0.0;
  double declared_cash_bs = 0.0;
  double declared_pago_movil_bs = 0.0;
  double declared_punto_bs = 0.0;
  double declared_binance_usd = 0.0;
  double declared_cashea_usd = 0.0;
  std::string close_notes;

  bool operator==(const BlindCloseInput&) const = default;
};
// Seven entries; none carries a tag or a default.
constexpr auto fields(const BlindCloseInput*) {
  return record("BlindCloseInput",
                field("declared_cash_usd", &BlindCloseInput::declared_cash_usd),
                field("declared_cash_bs", &BlindCloseInput::declared_cash_bs),
                field("declared_pago_movil_bs", &BlindCloseInput::declared_pago_movil_bs),
                field("declared_punto_bs", &BlindCloseInput::declared_punto_bs),
                field("declared_binance_usd", &BlindCloseInput::declared_binance_usd),
                field("declared_cashea_usd", &BlindCloseInput::declared_cashea_usd),
                field("close_notes", &BlindCloseInput::close_notes));
}

// A closed shift with what was declared and what the system expected, and
// the part of the expected amounts the shift's layaway payments brought per
// channel. The expected amounts and that part are 0 when show_audit_numbers
// is false (a cashier's own blind close). The layaway fields came later: a
// record without them (an older main register's reply) reads them as 0.
struct ClosedRegisterAuditDto {
  std::int64_t id = 0;
  std::string branch_code;
  std::string terminal_name;
  // opened_at and closed_at are plain strings; this struct enforces no format on them.
  std::string opened_at;
  std::string closed_at;
  // The people involved appear by name, not by id.
  std::string opened_by_name;
  std::string closed_by_name;
  bool show_audit_numbers = false;
  // From here the channels come as declared/expected pairs in a fixed order: cash_usd, cash_bs,
  // pago_movil_bs, punto_bs, binance_usd, cashea_usd.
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
  // Five layaway channels, one fewer than the declared/expected pairs: there is no cashea layaway
  // member.
  double layaway_cash_usd = 0.0;
  double layaway_cash_bs = 0.0;
  double layaway_pago_movil_bs = 0.0;
  double layaway_punto_bs = 0.0;
  double layaway_binance_usd = 0.0;

  // Equality covers the layaway members too, so two audits that match in every declared and
  // expected amount still differ if one layaway amount does.
  bool operator==(const ClosedRegisterAuditDto&) const = default;
};
// 26 entries. Only the five layaway ones carry or_default(0.0); the 21 before them have no default
// in this list.
constexpr auto fields(const ClosedRegisterAuditDto*) {
  return record("ClosedRegisterAuditDto",
                field("id", &ClosedRegisterAuditDto::id),
                field("branch_code", &ClosedRegisterAuditDto::branch_code),
                field("terminal_name", &ClosedRegisterAuditDto::terminal_name),
                field("opened_at", &ClosedRegisterAuditDto::opened_at),
                field("closed_at", &ClosedRegisterAuditDto::closed_at),
                field("opened_by_name", &ClosedRegisterAuditDto::opened_by_name),
                field("closed_by_name", &ClosedRegisterAuditDto::closed_by_name),
                field("show_audit_numbers", &ClosedRegisterAuditDto::show_audit_numbers),
                field("declared_cash_usd", &ClosedRegisterAuditDto::declared_cash_usd),
                field("expected_cash_usd", &ClosedRegisterAuditDto::expected_cash_usd),
                field("declared_cash_bs", &ClosedRegisterAuditDto::declared_cash_bs),
                field("expected_cash_bs", &ClosedRegisterAuditDto::expected_cash_bs),
                field("declared_pago_movil_bs", &ClosedRegisterAuditDto::declared_pago_movil_bs),
                field("expected_pago_movil_bs", &ClosedRegisterAuditDto::expected_pago_movil_bs),
                field("declared_punto_bs", &ClosedRegisterAuditDto::declared_punto_bs),
                field("expected_punto_bs", &ClosedRegisterAuditDto::expected_punto_bs),
                field("declared_binance_usd", &ClosedRegisterAuditDto::declared_binance_usd),
                field("expected_binance_usd", &ClosedRegisterAuditDto::expected_binance_usd),
                field("declared_cashea_usd", &ClosedRegisterAuditDto::declared_cashea_usd),
                field("expected_cashea_usd", &ClosedRegisterAuditDto::expected_cashea_usd),
                field("close_notes", &ClosedRegisterAuditDto::close_notes),
                field("layaway_cash_usd", &ClosedRegisterAuditDto::layaway_cash_usd).or_default(0.0),
                field("layaway_cash_bs", &ClosedRegisterAuditDto::layaway_cash_bs).or_default(0.0),
                field("layaway_pago_movil_bs", &ClosedRegisterAuditDto::layaway_pago_movil_bs).or_default(0.0),
                field("layaway_punto_bs", &ClosedRegisterAuditDto::layaway_punto_bs).or_default(0.0),
                field("layaway_binance_usd", &ClosedRegisterAuditDto::layaway_binance_usd).or_default(0.0));
}

// One seller's commission line: the seller's id and name, the commission_pct, how many sales there
// were and how much was sold in USD, and the commission earned in USD.
struct CommissionSummaryDto {
  std::int64_t seller_id = 0;
  std::string seller_name;
  double commission_pct = 0.0;
  // sales_count is a signed 64-bit count here, unlike the unsigned counts of the expense and sales
  // records.
  std::int64_t sales_count = 0;
  double total_sold_usd = 0.0;
  double commission_earned_usd = 0.0;

  bool operator==(const CommissionSummaryDto&) const = default;
};
// Six entries in member order, with no tags or defaults.
constexpr auto fields(const CommissionSummaryDto*) {
  return record("CommissionSummaryDto",
                field("seller_id", &CommissionSummaryDto::seller_id),
                field("seller_name", &CommissionSummaryDto::seller_name),
                field("commission_pct", &CommissionSummaryDto::commission_pct),
                field("sales_count", &CommissionSummaryDto::sales_count),
                field("total_sold_usd", &CommissionSummaryDto::total_sold_usd),
                field("commission_earned_usd", &CommissionSummaryDto::commission_earned_usd));
}

// One recorded expense as a report line. Unlike CreateExpenseInput, it keeps amount_original in
// its currency next to amount_usd, amount_bs and bcv_rate_used, and adds branch, register, user
// name and creation time.
struct ExpenseItemDto {
  std::int64_t id = 0;
  std::string branch_code;
  // to_json writes none as null and keeps the key.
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
  // A plain string here, while CreateExpenseInput leaves expense_date optional.
  std::string expense_date;
  std::string user_name;
  std::string notes;
  std::string created_at;

  bool operator==(const ExpenseItemDto&) const = default;
};
// 16 entries in member order, none tagged or defaulted.
constexpr auto fields(const ExpenseItemDto*) {
  return record("ExpenseItemDto",
                field("id", &ExpenseItemDto::id),
                field("branch_code", &ExpenseItemDto::branch_code),
                field("cash_register_id", &ExpenseItemDto::cash_register_id),
                field("category", &ExpenseItemDto::category),
                field("description", &ExpenseItemDto::description),
                field("currency", &ExpenseItemDto::currency),
                field("amount_original", &ExpenseItemDto::amount_original),
                field("amount_usd", &ExpenseItemDto::amount_usd),
                field("amount_bs", &ExpenseItemDto::amount_bs),
                field("bcv_rate_used", &ExpenseItemDto::bcv_rate_used),
                field("payment_method", &ExpenseItemDto::payment_method),
                field("deduct_from_register", &ExpenseItemDto::deduct_from_register),
                field("expense_date", &ExpenseItemDto::expense_date),
                field("user_name", &ExpenseItemDto::user_name),
                field("notes", &ExpenseItemDto::notes),
                field("created_at", &ExpenseItemDto::created_at));
}

// Subtotal of one expense category: how many expenses there were and their sums in USD and Bs; the
// report holds a list of these in by_category.
struct ExpenseCategoryTotalDto {
  std::string category;
  std::uint64_t count = 0;
  double total_usd = 0.0;
  double total_bs = 0.0;

  bool operator==(const ExpenseCategoryTotalDto&) const = default;
};
constexpr auto fields(const ExpenseCategoryTotalDto*) {
  return record("ExpenseCategoryTotalDto",
                field("category", &ExpenseCategoryTotalDto::category),
                field("count", &ExpenseCategoryTotalDto::count),
                field("total_usd", &ExpenseCategoryTotalDto::total_usd),
                field("total_bs", &ExpenseCategoryTotalDto::total_bs));
}

// The expenses report for a date range: expense totals and count, the period_* sales, cogs and
// profit figures, then the per-category subtotals and the individual items.
struct ExpensesReportDto {
  std::string date_from;
  std::string date_to;
  double total_expenses_usd = 0.0;
  double total_expenses_bs = 0.0;
  // count is unsigned, as is each category's count.
  std::uint64_t count = 0;
  double period_sales_usd = 0.0;
  double period_cogs_usd = 0.0;
  double period_gross_profit_usd = 0.0;
  double period_net_profit_usd = 0.0;
  // Both lists are encoded as JSON arrays, and empty ones as [].
  std::vector<ExpenseCategoryTotalDto> by_category;
  std::vector<ExpenseItemDto> items;

  bool operator==(const ExpensesReportDto&) const = default;
};
// 11 entries; the two vectors are declared the same way as the scalar fields.
constexpr auto fields(const ExpensesReportDto*) {
  return record("ExpensesReportDto",
                field("date_from", &ExpensesReportDto::date_from),
                field("date_to", &ExpensesReportDto::date_to),
                field("total_expenses_usd", &ExpensesReportDto::total_expenses_usd),
                field("total_expenses_bs", &ExpensesReportDto::total_expenses_bs),
                field("count", &ExpensesReportDto::count),
                field("period_sales_usd", &ExpensesReportDto::period_sales_usd),
                field("period_cogs_usd", &ExpensesReportDto::period_cogs_usd),
                field("period_gross_profit_usd", &ExpensesReportDto::period_gross_profit_usd),
                field("period_net_profit_usd", &ExpensesReportDto::period_net_profit_usd),
                field("by_category", &ExpensesReportDto::by_category),
                field("items", &ExpensesReportDto::items));
}

// Completed sales of one period, split by payment channel. The channel
// totals are running sums rounded to cents after every sale; the three paid
// fields are recomputed from them.
struct SalesPeriodSummaryDto {
  // sales_count is unsigned; the other fourteen members are amounts.
  std::uint64_t sales_count = 0;
  double gross_total_usd = 0.0;
  double gross_total_bs = 0.0;
  double paid_usd = 0.0;
  double paid_bs = 0.0;
  double paid_bs_usd_eq = 0.0;
  // Six channel totals follow: three in USD (cash, binance, cashea) and three in Bs (cash,
  // pago_movil, punto).
  double cash_usd = 0.0;
  double binance_usd = 0.0;
  double cashea_usd = 0.0;
  double cash_bs = 0.0;
  double pago_movil_bs = 0.0;
  double punto_bs = 0.0;
  // Each Bs channel has a _usd_eq partner here; the USD channels have none.
  double cash_bs_usd_eq = 0.0;
  double pago_movil_usd_eq = 0.0;
  double punto_usd_eq = 0.0;

  bool operator==(const SalesPeriodSummaryDto&) const = default;
};
// 15 entries in member order; the cpp encoder and decoder use the same 15 keys.
constexpr auto fields(const SalesPeriodSummaryDto*) {
  return record("SalesPeriodSummaryDto",
                field("sales_count", &SalesPeriodSummaryDto::sales_count),
                field("gross_total_usd", &SalesPeriodSummaryDto::gross_total_usd),
                field("gross_total_bs", &SalesPeriodSummaryDto::gross_total_bs),
                field("paid_usd", &SalesPeriodSummaryDto::paid_usd),
                field("paid_bs", &SalesPeriodSummaryDto::paid_bs),
                field("paid_bs_usd_eq", &SalesPeriodSummaryDto::paid_bs_usd_eq),
                field("cash_usd", &SalesPeriodSummaryDto::cash_usd),
                field("binance_usd", &SalesPeriodSummaryDto::binance_usd),
                field("cashea_usd", &SalesPeriodSummaryDto::cashea_usd),
                field("cash_bs", &SalesPeriodSummaryDto::cash_bs),
                field("pago_movil_bs", &SalesPeriodSummaryDto::pago_movil_bs),
                field("punto_bs", &SalesPeriodSummaryDto::punto_bs),
                field("cash_bs_usd_eq", &SalesPeriodSummaryDto::cash_bs_usd_eq),
                field("pago_movil_usd_eq", &SalesPeriodSummaryDto::pago_movil_usd_eq),
                field("punto_usd_eq", &SalesPeriodSummaryDto::punto_usd_eq));
}

// One day in the report's calendar_days: the date string, the day number, and that day's count and
// totals.
struct SalesCalendarDayDto {
  std::string date;
  // day is kept as its own number alongside the full date string.
  std::uint32_t day = 0;
  std::uint64_t sales_count = 0;
  double gross_total_usd = 0.0;
  double paid_usd = 0.0;
  double paid_bs = 0.0;
  double paid_bs_usd_eq = 0.0;

  bool operator==(const SalesCalendarDayDto&) const = default;
};
constexpr auto fields(const SalesCalendarDayDto*) {
  return record("SalesCalendarDayDto",
                field("date", &SalesCalendarDayDto::date),
                field("day", &SalesCalendarDayDto::day),
                field("sales_count", &SalesCalendarDayDto::sales_count),
                field("gross_total_usd", &SalesCalendarDayDto::gross_total_usd),
                field("paid_usd", &SalesCalendarDayDto::paid_usd),
                field("paid_bs", &SalesCalendarDayDto::paid_bs),
                field("paid_bs_usd_eq", &SalesCalendarDayDto::paid_bs_usd_eq));
}

// One sale in range_sales, with its ticket number, local date and time, where it was made and who
// took part, its totals and what was paid.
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
  // A single string, not a list of methods.
  std::string payment_methods;
  std::string status;

  bool operator==(const SaleAnalyticsRowDto&) const = default;
};
constexpr auto fields(const SaleAnalyticsRowDto*) {
  return record("SaleAnalyticsRowDto",
                field("id", &SaleAnalyticsRowDto::id),
                field("ticket_number", &SaleAnalyticsRowDto::ticket_number),
                field("local_date", &SaleAnalyticsRowDto::local_date),
                field("local_time", &SaleAnalyticsRowDto::local_time),
                field("branch_code", &SaleAnalyticsRowDto::branch_code),
                field("terminal_name", &SaleAnalyticsRowDto::terminal_name),
                field("cashier_name", &SaleAnalyticsRowDto::cashier_name),
                field("customer_name", &SaleAnalyticsRowDto::customer_name),
                field("total_usd", &SaleAnalyticsRowDto::total_usd),
                field("total_bs", &SaleAnalyticsRowDto::total_bs),
                field("paid_usd", &SaleAnalyticsRowDto::paid_usd),
                field("paid_bs", &SaleAnalyticsRowDto::paid_bs),
                field("paid_bs_usd_eq", &SaleAnalyticsRowDto::paid_bs_usd_eq),
                field("payment_methods", &SaleAnalyticsRowDto::payment_methods),
                field("status", &SaleAnalyticsRowDto::status));
}

// The sales analytics report: the echoed period fields, the available branch and terminal names, a
// calendar of days, three summaries and the sale rows of the range.
struct SalesAnalyticsReportDto {
  std::int32_t year = 0;
  std::uint32_t month = 0;
  std::string date_from;
  std::string date_to;
  // Plain string lists, encoded straight as JSON arrays of strings.
  std::vector<std::string> available_branches;
  std::vector<std::string> available_terminals;
  std::vector<SalesCalendarDayDto> calendar_days;
  // The same SalesPeriodSummaryDto type serves the month, the year and the range; each is encoded
  // as a nested object.
  SalesPeriodSummaryDto month_summary;
  SalesPeriodSummaryDto year_summary;
  SalesPeriodSummaryDto range_summary;
  // range_sales holds SaleAnalyticsRowDto rows, encoded through list_json.
  std::vector<SaleAnalyticsRowDto> range_sales;

  bool operator==(const SalesAnalyticsReportDto&) const = default;
};
// 11 entries in member order, none tagged or defaulted.
constexpr auto fields(const SalesAnalyticsReportDto*) {
  return record("SalesAnalyticsReportDto",
                field("year", &SalesAnalyticsReportDto::year),
                field("month", &SalesAnalyticsReportDto::month),
                field("date_from", &SalesAnalyticsReportDto::date_from),
                field("date_to", &SalesAnalyticsReportDto::date_to),
                field("available_branches", &SalesAnalyticsReportDto::available_branches),
                field("available_terminals", &SalesAnalyticsReportDto::available_terminals),
                field("calendar_days", &SalesAnalyticsReportDto::calendar_days),
                field("month_summary", &SalesAnalyticsReportDto::month_summary),
                field("year_summary", &SalesAnalyticsReportDto::year_summary),
                field("range_summary", &SalesAnalyticsReportDto::range_summary),
                field("range_sales", &SalesAnalyticsReportDto::range_sales));
}

}  // namespace carbunex
