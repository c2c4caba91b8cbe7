/*
 * Turns the cash-side records into JSON and back. Every decode_field first resets its output to
 * defaults, hands the JSON to a RecordReader named after the record together with its field count,
 * reads each key into the matching member in declaration order, and returns the string that finish
 * gives. The three argument records also get to_rpc_json, which builds a Json whose keys match the
 * decoder's and writes an absent optional as null. The result records get to_json, which fills an
 * OrderedJson one key at a time in declaration order, nests lists through list_json and nests
 * period summaries through their own to_json.
 */
#include "cash/cash_records.h"

namespace carbunex {

namespace {

// Maps an optional to its value or to JSON null, so the key is always written; only the
// to_rpc_json encoders use it.
template <class T>
Json opt(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

std::string decode_field(const Json& v, CreateExpenseInput& out) {
  // Resetting first means a member the reader does not set keeps its default rather than whatever
  // the caller's object held before.
  out = {};
  // The 8 is the number of field calls in the chain below; in every decoder here the count given
  // to RecordReader equals the length of its chain, so adding a field means raising it too.
  RecordReader r(v, "CreateExpenseInput", 8);
  r.field("category", out.category)
      .field("description", out.description)
      .field("currency", out.currency)
      .field("amount", out.amount)
      .field("payment_method", out.payment_method)
      .field("deduct_from_register", out.deduct_from_register)
      .field("expense_date", out.expense_date)
      .field("notes", out.notes);
  // Returns what finish reports once all eight keys have been visited in order.
  return r.finish();
}

// Writes the same eight keys the decoder reads; an expense_date of none goes out as null, not as a
// missing key.
Json to_rpc_json(const CreateExpenseInput& in) {
  return Json{{"category", in.category},
              {"description", in.description},
              {"currency", in.currency},
              {"amount", in.amount},
              {"payment_method", in.payment_method},
              {"deduct_from_register", in.deduct_from_register},
              {"expense_date", opt(in.expense_date)},
              {"notes", in.notes}};
}

// Same pattern as the expense decoder: reset, read six keys, return the string from finish.
std::string decode_field(const Json& v, SalesAnalyticsQuery& out) {
  out = {};
  // branch_filter and terminal_filter land in optional members; the other four are plain values.
  RecordReader r(v, "SalesAnalyticsQuery", 6);
  r.field("year", out.year)
      .field("month", out.month)
      .field("date_from", out.date_from)
      .field("date_to", out.date_to)
      .field("branch_filter", out.branch_filter)
      .field("terminal_filter", out.terminal_filter);
  return r.finish();
}

// Both filters go through opt, so an unfiltered query sends branch_filter and terminal_filter as
// null; year, month and the two dates are written as they are.
Json to_rpc_json(const SalesAnalyticsQuery& in) {
  return Json{{"year", in.year},
              {"month", in.month},
              {"date_from", in.date_from},
              {"date_to", in.date_to},
              {"branch_filter", opt(in.branch_filter)},
              {"terminal_filter", opt(in.terminal_filter)}};
}

// Reads the six declared amounts and close_notes; any amount the reader does not set stays at the
// 0.0 the reset gave it.
std::string decode_field(const Json& v, BlindCloseInput& out) {
  out = {};
  RecordReader r(v, "BlindCloseInput", 7);
  r.field("declared_cash_usd", out.declared_cash_usd)
      .field("declared_cash_bs", out.declared_cash_bs)
      .field("declared_pago_movil_bs", out.declared_pago_movil_bs)
      .field("declared_punto_bs", out.declared_punto_bs)
      .field("declared_binance_usd", out.declared_binance_usd)
      .field("declared_cashea_usd", out.declared_cashea_usd)
      .field("close_notes", out.close_notes);
  return r.finish();
}

// BlindCloseInput has no optional member, so every key carries a number or the notes string and
// opt is not needed.
Json to_rpc_json(const BlindCloseInput& in) {
  return Json{{"declared_cash_usd", in.declared_cash_usd},
              {"declared_cash_bs", in.declared_cash_bs},
              {"declared_pago_movil_bs", in.declared_pago_movil_bs},
              {"declared_punto_bs", in.declared_punto_bs},
              {"declared_binance_usd", in.declared_binance_usd},
              {"declared_cashea_usd", in.declared_cashea_usd},
              {"close_notes", in.close_notes}};
}


namespace {

// Encodes each element with the to_json overload for T, in vector order, so a nested record's
// encoder must be declared before the report encoder that lists it.
template <class T>
OrderedJson list_json(const std::vector<T>& items) {
  // Starting from array() means an empty vector gives [] rather than null.
  OrderedJson a = OrderedJson::array();
  for (const auto& i : items) a.push_back(to_json(i));
  return a;
}

// The int64 counterpart of opt for the page encoders; ExpenseItemDto's cash_register_id is its
// only user here.
OrderedJson opt_json(const std::optional<std::int64_t>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); }

}  // namespace

// Builds the page object key by key so the output keeps the order assigned here, each declared_*
// amount followed by its expected_* partner per channel.
OrderedJson to_json(const ClosedRegisterAuditDto& in) {
  OrderedJson j = OrderedJson::object();
  j["id"] = in.id;
  j["branch_code"] = in.branch_code;
  j["terminal_name"] = in.terminal_name;
  j["opened_at"] = in.opened_at;
  j["closed_at"] = in.closed_at;
  j["opened_by_name"] = in.opened_by_name;
  j["closed_by_name"] = in.closed_by_name;
  j["show_audit_numbers"] = in.show_audit_numbers;
  j["declared_cash_usd"] = in.declared_cash_usd;
  j["expected_cash_usd"] = in.expected_cash_usd;
  j["declared_cash_bs"] = in.declared_cash_bs;
  j["expected_cash_bs"] = in.expected_cash_bs;
  j["declared_pago_movil_bs"] = in.declared_pago_movil_bs;
  j["expected_pago_movil_bs"] = in.expected_pago_movil_bs;
  j["declared_punto_bs"] = in.declared_punto_bs;
  j["expected_punto_bs"] = in.expected_punto_bs;
  j["declared_binance_usd"] = in.declared_binance_usd;
  j["expected_binance_usd"] = in.expected_binance_usd;
  j["declared_cashea_usd"] = in.declared_cashea_usd;
  j["expected_cashea_usd"] = in.expected_cashea_usd;
  j["close_notes"] = in.close_notes;
  return j;
}

// Reads the same 21 keys that to_json above writes, in the same order.
std::string decode_field(const Json& v, ClosedRegisterAuditDto& out) {
  out = {};
  RecordReader r(v, "ClosedRegisterAuditDto", 21);
  r.field("id", out.id)
     .field("branch_code", out.branch_code)
     .field("terminal_name", out.terminal_name)
     .field("opened_at", out.opened_at)
     .field("closed_at", out.closed_at)
     .field("opened_by_name", out.opened_by_name)
     .field("closed_by_name", out.closed_by_name)
     .field("show_audit_numbers", out.show_audit_numbers)
     .field("declared_cash_usd", out.declared_cash_usd)
     .field("expected_cash_usd", out.expected_cash_usd)
     .field("declared_cash_bs", out.declared_cash_bs)
     .field("expected_cash_bs", out.expected_cash_bs)
     .field("declared_pago_movil_bs", out.declared_pago_movil_bs)
     .field("expected_pago_movil_bs", out.expected_pago_movil_bs)
     .field("declared_punto_bs", out.declared_punto_bs)
     .field("expected_punto_bs", out.expected_punto_bs)
     .field("declared_binance_usd", out.declared_binance_usd)
     .field("expected_binance_usd", out.expected_binance_usd)
     .field("declared_cashea_usd", out.declared_cashea_usd)
     .field("expected_cashea_usd", out.expected_cashea_usd)
     .field("close_notes", out.close_notes);
  return r.finish();
}

// One seller's line: six keys written in declaration order.
OrderedJson to_json(const CommissionSummaryDto& in) {
  OrderedJson j = OrderedJson::object();
  j["seller_id"] = in.seller_id;
  j["seller_name"] = in.seller_name;
  j["commission_pct"] = in.commission_pct;
  j["sales_count"] = in.sales_count;
  j["total_sold_usd"] = in.total_sold_usd;
  j["commission_earned_usd"] = in.commission_earned_usd;
  return j;
}

std::string decode_field(const Json& v, CommissionSummaryDto& out) {
  out = {};
  RecordReader r(v, "CommissionSummaryDto", 6);
  r.field("seller_id", out.seller_id)
     .field("seller_name", out.seller_name)
     .field("commission_pct", out.commission_pct)
     .field("sales_count", out.sales_count)
     .field("total_sold_usd", out.total_sold_usd)
     .field("commission_earned_usd", out.commission_earned_usd);
  return r.finish();
}

// Sixteen keys; cash_register_id is the only one that can come out as null.
OrderedJson to_json(const ExpenseItemDto& in) {
  OrderedJson j = OrderedJson::object();
  j["id"] = in.id;
  j["branch_code"] = in.branch_code;
  j["cash_register_id"] = opt_json(in.cash_register_id);
  j["category"] = in.category;
  j["description"] = in.description;
  j["currency"] = in.currency;
  j["amount_original"] = in.amount_original;
  j["amount_usd"] = in.amount_usd;
  j["amount_bs"] = in.amount_bs;
  j["bcv_rate_used"] = in.bcv_rate_used;
  j["payment_method"] = in.payment_method;
  j["deduct_from_register"] = in.deduct_from_register;
  j["expense_date"] = in.expense_date;
  j["user_name"] = in.user_name;
  j["notes"] = in.notes;
  j["created_at"] = in.created_at;
  return j;
}

// The 16 keys match to_json above, including cash_register_id, which lands in an optional member.
std::string decode_field(const Json& v, ExpenseItemDto& out) {
  out = {};
  RecordReader r(v, "ExpenseItemDto", 16);
  r.field("id", out.id)
     .field("branch_code", out.branch_code)
     .field("cash_register_id", out.cash_register_id)
     .field("category", out.category)
     .field("description", out.description)
     .field("currency", out.currency)
     .field("amount_original", out.amount_original)
     .field("amount_usd", out.amount_usd)
     .field("amount_bs", out.amount_bs)
     .field("bcv_rate_used", out.bcv_rate_used)
     .field("payment_method", out.payment_method)
     .field("deduct_from_register", out.deduct_from_register)
     .field("expense_date", out.expense_date)
     .field("user_name", out.user_name)
     .field("notes", out.notes)
     .field("created_at", out.created_at);
  return r.finish();
}

// Per-category subtotal; these objects become the by_category array of the expenses report.
OrderedJson to_json(const ExpenseCategoryTotalDto& in) {
  OrderedJson j = OrderedJson::object();
  j["category"] = in.category;
  j["count"] = in.count;
  j["total_usd"] = in.total_usd;
  j["total_bs"] = in.total_bs;
  return j;
}

std::string decode_field(const Json& v, ExpenseCategoryTotalDto& out) {
  out = {};
  RecordReader r(v, "ExpenseCategoryTotalDto", 4);
  r.field("category", out.category)
     .field("count", out.count)
     .field("total_usd", out.total_usd)
     .field("total_bs", out.total_bs);
  return r.finish();
}

// Nine scalar keys, then the two lists encoded through list_json, so by_category and items are
// arrays of the objects built by the encoders above.
OrderedJson to_json(const ExpensesReportDto& in) {
  OrderedJson j = OrderedJson::object();
  j["date_from"] = in.date_from;
  j["date_to"] = in.date_to;
  j["total_expenses_usd"] = in.total_expenses_usd;
  j["total_expenses_bs"] = in.total_expenses_bs;
  j["count"] = in.count;
  j["period_sales_usd"] = in.period_sales_usd;
  j["period_cogs_usd"] = in.period_cogs_usd;
  j["period_gross_profit_usd"] = in.period_gross_profit_usd;
  j["period_net_profit_usd"] = in.period_net_profit_usd;
  // list_json calls the ExpenseCategoryTotalDto to_json for each entry, keeping vector order.
  j["by_category"] = list_json(in.by_category);
  j["items"] = list_json(in.items);
  return j;
}

// by_category and items are read with the same field call as the scalar keys.
std::string decode_field(const Json& v, ExpensesReportDto& out) {
  out = {};
  RecordReader r(v, "ExpensesReportDto", 11);
  r.field("date_from", out.date_from)
     .field("date_to", out.date_to)
     .field("total_expenses_usd", out.total_expenses_usd)
     .field("total_expenses_bs", out.total_expenses_bs)
     .field("count", out.count)
     .field("period_sales_usd", out.period_sales_usd)
     .field("period_cogs_usd", out.period_cogs_usd)
     .field("period_gross_profit_usd", out.period_gross_profit_usd)
     .field("period_net_profit_usd", out.period_net_profit_usd)
     .field("by_category", out.by_category)
     .field("items", out.items);
  return r.finish();
}

// Fifteen keys: the count, the gross and paid totals, then the six channel totals and the three
// Bs-channel USD equivalents.
OrderedJson to_json(const SalesPeriodSummaryDto& in) {
  OrderedJson j = OrderedJson::object();
  j["sales_count"] = in.sales_count;
  j["gross_total_usd"] = in.gross_total_usd;
  j["gross_total_bs"] = in.gross_total_bs;
  j["paid_usd"] = in.paid_usd;
  j["paid_bs"] = in.paid_bs;
  j["paid_bs_usd_eq"] = in.paid_bs_usd_eq;
  j["cash_usd"] = in.cash_usd;
  j["binance_usd"] = in.binance_usd;
  j["cashea_usd"] = in.cashea_usd;
  j["cash_bs"] = in.cash_bs;
  j["pago_movil_bs"] = in.pago_movil_bs;
  j["punto_bs"] = in.punto_bs;
  j["cash_bs_usd_eq"] = in.cash_bs_usd_eq;
  j["pago_movil_usd_eq"] = in.pago_movil_usd_eq;
  j["punto_usd_eq"] = in.punto_usd_eq;
  return j;
}

// Decoder for one period summary, the type of the report's month, year and range summaries.
std::string decode_field(const Json& v, SalesPeriodSummaryDto& out) {
  out = {};
  RecordReader r(v, "SalesPeriodSummaryDto", 15);
  r.field("sales_count", out.sales_count)
     .field("gross_total_usd", out.gross_total_usd)
     .field("gross_total_bs", out.gross_total_bs)
     .field("paid_usd", out.paid_usd)
     .field("paid_bs", out.paid_bs)
     .field("paid_bs_usd_eq", out.paid_bs_usd_eq)
     .field("cash_usd", out.cash_usd)
     .field("binance_usd", out.binance_usd)
     .field("cashea_usd", out.cashea_usd)
     .field("cash_bs", out.cash_bs)
     .field("pago_movil_bs", out.pago_movil_bs)
     .field("punto_bs", out.punto_bs)
     .field("cash_bs_usd_eq", out.cash_bs_usd_eq)
     .field("pago_movil_usd_eq", out.pago_movil_usd_eq)
     .field("punto_usd_eq", out.punto_usd_eq);
  return r.finish();
}

// One calendar day: the date string, its day number, the sale count and the day's gross and paid
// totals.
OrderedJson to_json(const SalesCalendarDayDto& in) {
  OrderedJson j = OrderedJson::object();
  j["date"] = in.date;
  j["day"] = in.day;
  j["sales_count"] = in.sales_count;
  j["gross_total_usd"] = in.gross_total_usd;
  j["paid_usd"] = in.paid_usd;
  j["paid_bs"] = in.paid_bs;
  j["paid_bs_usd_eq"] = in.paid_bs_usd_eq;
  return j;
}

std::string decode_field(const Json& v, SalesCalendarDayDto& out) {
  out = {};
  RecordReader r(v, "SalesCalendarDayDto", 7);
  r.field("date", out.date)
     .field("day", out.day)
     .field("sales_count", out.sales_count)
     .field("gross_total_usd", out.gross_total_usd)
     .field("paid_usd", out.paid_usd)
     .field("paid_bs", out.paid_bs)
     .field("paid_bs_usd_eq", out.paid_bs_usd_eq);
  return r.finish();
}

// One sale row of range_sales; payment_methods and status go out as plain strings.
OrderedJson to_json(const SaleAnalyticsRowDto& in) {
  OrderedJson j = OrderedJson::object();
  j["id"] = in.id;
  j["ticket_number"] = in.ticket_number;
  j["local_date"] = in.local_date;
  j["local_time"] = in.local_time;
  j["branch_code"] = in.branch_code;
  j["terminal_name"] = in.terminal_name;
  j["cashier_name"] = in.cashier_name;
  j["customer_name"] = in.customer_name;
  j["total_usd"] = in.total_usd;
  j["total_bs"] = in.total_bs;
  j["paid_usd"] = in.paid_usd;
  j["paid_bs"] = in.paid_bs;
  j["paid_bs_usd_eq"] = in.paid_bs_usd_eq;
  j["payment_methods"] = in.payment_methods;
  j["status"] = in.status;
  return j;
}

std::string decode_field(const Json& v, SaleAnalyticsRowDto& out) {
  out = {};
  RecordReader r(v, "SaleAnalyticsRowDto", 15);
  r.field("id", out.id)
     .field("ticket_number", out.ticket_number)
     .field("local_date", out.local_date)
     .field("local_time", out.local_time)
     .field("branch_code", out.branch_code)
     .field("terminal_name", out.terminal_name)
     .field("cashier_name", out.cashier_name)
     .field("customer_name", out.customer_name)
     .field("total_usd", out.total_usd)
     .field("total_bs", out.total_bs)
     .field("paid_usd", out.paid_usd)
     .field("paid_bs", out.paid_bs)
     .field("paid_bs_usd_eq", out.paid_bs_usd_eq)
     .field("payment_methods", out.payment_methods)
     .field("status", out.status);
  return r.finish();
}

// Scalars and the two string lists go in directly, calendar_days and range_sales through
// list_json, and each of the three summaries as a nested object from its own to_json.
OrderedJson to_json(const SalesAnalyticsReportDto& in) {
  OrderedJson j = OrderedJson::object();
  j["year"] = in.year;
  j["month"] = in.month;
  j["date_from"] = in.date_from;
  j["date_to"] = in.date_to;
  // A vector of strings is assigned straight in and becomes a JSON array of strings.
  j["available_branches"] = in.available_branches;
  j["available_terminals"] = in.available_terminals;
  j["calendar_days"] = list_json(in.calendar_days);
  j["month_summary"] = to_json(in.month_summary);
  j["year_summary"] = to_json(in.year_summary);
  j["range_summary"] = to_json(in.range_summary);
  j["range_sales"] = list_json(in.range_sales);
  return j;
}

// Eleven keys in the order to_json writes them; the three summary keys all decode into
// SalesPeriodSummaryDto members.
std::string decode_field(const Json& v, SalesAnalyticsReportDto& out) {
  out = {};
  RecordReader r(v, "SalesAnalyticsReportDto", 11);
  r.field("year", out.year)
     .field("month", out.month)
     .field("date_from", out.date_from)
     .field("date_to", out.date_to)
     .field("available_branches", out.available_branches)
     .field("available_terminals", out.available_terminals)
     .field("calendar_days", out.calendar_days)
     .field("month_summary", out.month_summary)
     .field("year_summary", out.year_summary)
     .field("range_summary", out.range_summary)
     .field("range_sales", out.range_sales);
  return r.finish();
}

}  // namespace carbunex
