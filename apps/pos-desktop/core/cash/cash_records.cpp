#include "cash/cash_records.h"

namespace carbunex {

namespace {

template <class T>
Json opt(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

std::string decode_field(const Json& v, CreateExpenseInput& out) {
  out = {};
  RecordReader r(v, "CreateExpenseInput", 8);
  r.field("category", out.category)
      .field("description", out.description)
      .field("currency", out.currency)
      .field("amount", out.amount)
      .field("payment_method", out.payment_method)
      .field("deduct_from_register", out.deduct_from_register)
      .field("expense_date", out.expense_date)
      .field("notes", out.notes);
  return r.finish();
}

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

std::string decode_field(const Json& v, SalesAnalyticsQuery& out) {
  out = {};
  RecordReader r(v, "SalesAnalyticsQuery", 6);
  r.field("year", out.year)
      .field("month", out.month)
      .field("date_from", out.date_from)
      .field("date_to", out.date_to)
      .field("branch_filter", out.branch_filter)
      .field("terminal_filter", out.terminal_filter);
  return r.finish();
}

Json to_rpc_json(const SalesAnalyticsQuery& in) {
  return Json{{"year", in.year},
              {"month", in.month},
              {"date_from", in.date_from},
              {"date_to", in.date_to},
              {"branch_filter", opt(in.branch_filter)},
              {"terminal_filter", opt(in.terminal_filter)}};
}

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

Json to_rpc_json(const BlindCloseInput& in) {
  return Json{{"declared_cash_usd", in.declared_cash_usd},
              {"declared_cash_bs", in.declared_cash_bs},
              {"declared_pago_movil_bs", in.declared_pago_movil_bs},
              {"declared_punto_bs", in.declared_punto_bs},
              {"declared_binance_usd", in.declared_binance_usd},
              {"declared_cashea_usd", in.declared_cashea_usd},
              {"close_notes", in.close_notes}};
}

}  // namespace carbunex
