#include "sales/sale_records.h"

#include <cmath>

namespace carbunex {

namespace {

template <class T>
Json opt(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

template <class T>
Json rpc_list(const std::vector<T>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(to_rpc_json(item));
  return out;
}

// A number that is not finite has no JSON form; the page reads it as null.
OrderedJson num(double v) { return std::isfinite(v) ? OrderedJson(v) : OrderedJson(nullptr); }

OrderedJson payment_to_json(const PaymentLineInput& p) {
  OrderedJson j;
  j["method"] = p.method;
  j["currency"] = p.currency;
  j["amount_original"] = num(p.amount_original);
  j["reference_code"] = p.reference_code;
  j["note_serial"] = p.note_serial;
  return j;
}

}  // namespace

std::string decode_field(const Json& v, CartLineRequest& out) {
  out = {};
  RecordReader r(v, "CartLineRequest", 2);
  r.field("variant_id", out.variant_id).field("qty", out.qty);
  return r.finish();
}

Json to_rpc_json(const CartLineRequest& in) { return Json{{"variant_id", in.variant_id}, {"qty", in.qty}}; }

std::string decode_field(const Json& v, PaymentLineInput& out) {
  out = {};
  RecordReader r(v, "PaymentLineInput", 5);
  r.field("method", out.method)
      .field("currency", out.currency)
      .field("amount_original", out.amount_original)
      .field("reference_code", out.reference_code)
      .field("note_serial", out.note_serial);
  return r.finish();
}

Json to_rpc_json(const PaymentLineInput& in) {
  return Json{{"method", in.method},
              {"currency", in.currency},
              {"amount_original", in.amount_original},
              {"reference_code", in.reference_code},
              {"note_serial", in.note_serial}};
}

std::string decode_field(const Json& v, CreateSaleRequest& out) {
  out = {};
  RecordReader r(v, "CreateSaleRequest", 8);
  r.field("items", out.items)
      .field("payments", out.payments)
      .field("requested_change_usd", out.requested_change_usd)
      .field("change_method_bs", out.change_method_bs)
      .field("seller_id", out.seller_id)
      .field("customer_name", out.customer_name)
      .field("customer_doc", out.customer_doc)
      .field("cashea_order_ref", out.cashea_order_ref);
  return r.finish();
}

Json to_rpc_json(const CreateSaleRequest& in) {
  Json j = Json::object();
  j["items"] = rpc_list(in.items);
  j["payments"] = rpc_list(in.payments);
  j["requested_change_usd"] = in.requested_change_usd;
  j["change_method_bs"] = in.change_method_bs;
  j["seller_id"] = opt(in.seller_id);
  j["customer_name"] = in.customer_name;
  j["customer_doc"] = in.customer_doc;
  j["cashea_order_ref"] = opt(in.cashea_order_ref);
  return j;
}

std::string decode_field(const Json& v, ProcessExchangeRequest& out) {
  out = {};
  RecordReader r(v, "ProcessExchangeRequest", 5);
  r.field("original_sale_id", out.original_sale_id)
      .field("returned_variant_id", out.returned_variant_id)
      .field("new_variant_id", out.new_variant_id)
      .field("qty", out.qty)
      .field("note", out.note);
  return r.finish();
}

Json to_rpc_json(const ProcessExchangeRequest& in) {
  return Json{{"original_sale_id", in.original_sale_id},
              {"returned_variant_id", in.returned_variant_id},
              {"new_variant_id", in.new_variant_id},
              {"qty", in.qty},
              {"note", in.note}};
}

std::string decode_field(const Json& v, CreateLayawayRequest& out) {
  out = {};
  RecordReader r(v, "CreateLayawayRequest", 8);
  r.field("customer_name", out.customer_name)
      .field("customer_phone", out.customer_phone)
      .field("variant_id", out.variant_id)
      .field("qty", out.qty)
      .field("initial_method", out.initial_method)
      .field("initial_currency", out.initial_currency)
      .field("initial_amount_original", out.initial_amount_original)
      .field("reference_code", out.reference_code);
  return r.finish();
}

Json to_rpc_json(const CreateLayawayRequest& in) {
  return Json{{"customer_name", in.customer_name},
              {"customer_phone", in.customer_phone},
              {"variant_id", in.variant_id},
              {"qty", in.qty},
              {"initial_method", in.initial_method},
              {"initial_currency", in.initial_currency},
              {"initial_amount_original", in.initial_amount_original},
              {"reference_code", in.reference_code}};
}

std::string decode_field(const Json& v, AddLayawayPaymentRequest& out) {
  out = {};
  RecordReader r(v, "AddLayawayPaymentRequest", 5);
  r.field("layaway_id", out.layaway_id)
      .field("method", out.method)
      .field("currency", out.currency)
      .field("amount_original", out.amount_original)
      .field("reference_code", out.reference_code);
  return r.finish();
}

Json to_rpc_json(const AddLayawayPaymentRequest& in) {
  return Json{{"layaway_id", in.layaway_id},
              {"method", in.method},
              {"currency", in.currency},
              {"amount_original", in.amount_original},
              {"reference_code", in.reference_code}};
}

OrderedJson to_json(const LinePriceBreakdown& v) {
  OrderedJson j;
  j["variant_id"] = v.variant_id;
  j["unit_price_usd"] = num(v.unit_price_usd);
  j["line_total_usd"] = num(v.line_total_usd);
  return j;
}

std::string decode_field(const Json& v, LinePriceBreakdown& out) {
  out = {};
  RecordReader r(v, "LinePriceBreakdown", 3);
  r.field("variant_id", out.variant_id)
      .field("unit_price_usd", out.unit_price_usd)
      .field("line_total_usd", out.line_total_usd);
  return r.finish();
}

OrderedJson to_json(const NormalizedPayment& v) {
  OrderedJson pair = OrderedJson::array();
  pair.push_back(payment_to_json(v.line));
  pair.push_back(num(v.usd_eq));
  return pair;
}

std::string decode_field(const Json& v, NormalizedPayment& out) {
  out = {};
  if (!v.is_array() || v.size() != 2) return invalid_type(v, "a tuple of size 2");
  if (auto err = decode_field(v[0], out.line); !err.empty()) return err;
  return decode_field(v[1], out.usd_eq);
}

OrderedJson to_json(const CalculatedSaleTotals& v) {
  OrderedJson j;
  j["tariff_applied"] = v.tariff_applied;
  j["retail_list1_usd"] = num(v.retail_list1_usd);
  j["subtotal_list1_usd"] = num(v.subtotal_list1_usd);
  j["subtotal_list2_usd"] = num(v.subtotal_list2_usd);
  j["subtotal_effective_usd"] = num(v.subtotal_effective_usd);
  j["wholesale_applied"] = v.wholesale_applied;
  j["wholesale_savings_usd"] = num(v.wholesale_savings_usd);
  j["discount_usd"] = num(v.discount_usd);
  j["igtf_usd"] = num(v.igtf_usd);
  j["total_usd"] = num(v.total_usd);
  j["total_bs"] = num(v.total_bs);
  j["paid_usd_eq"] = num(v.paid_usd_eq);
  j["overpaid_usd"] = num(v.overpaid_usd);
  j["change_given_usd"] = num(v.change_given_usd);
  j["change_given_bs"] = num(v.change_given_bs);
  OrderedJson lines = OrderedJson::array();
  for (const auto& l : v.line_breakdown) lines.push_back(to_json(l));
  j["line_breakdown"] = std::move(lines);
  OrderedJson pays = OrderedJson::array();
  for (const auto& p : v.normalized_payments) pays.push_back(to_json(p));
  j["normalized_payments"] = std::move(pays);
  return j;
}

std::string decode_field(const Json& v, CalculatedSaleTotals& out) {
  out = {};
  RecordReader r(v, "CalculatedSaleTotals", 17);
  r.field("tariff_applied", out.tariff_applied)
      .field("retail_list1_usd", out.retail_list1_usd)
      .field("subtotal_list1_usd", out.subtotal_list1_usd)
      .field("subtotal_list2_usd", out.subtotal_list2_usd)
      .field("subtotal_effective_usd", out.subtotal_effective_usd)
      .field("wholesale_applied", out.wholesale_applied)
      .field("wholesale_savings_usd", out.wholesale_savings_usd)
      .field("discount_usd", out.discount_usd)
      .field("igtf_usd", out.igtf_usd)
      .field("total_usd", out.total_usd)
      .field("total_bs", out.total_bs)
      .field("paid_usd_eq", out.paid_usd_eq)
      .field("overpaid_usd", out.overpaid_usd)
      .field("change_given_usd", out.change_given_usd)
      .field("change_given_bs", out.change_given_bs)
      .field("line_breakdown", out.line_breakdown)
      .field("normalized_payments", out.normalized_payments);
  return r.finish();
}

OrderedJson to_json(const SaleSummaryDto& v) {
  OrderedJson j;
  j["id"] = v.id;
  j["ticket_number"] = v.ticket_number;
  j["branch_code"] = v.branch_code;
  j["terminal_name"] = v.terminal_name;
  j["customer_name"] = v.customer_name;
  j["tariff_applied"] = v.tariff_applied;
  j["bcv_rate_applied"] = num(v.bcv_rate_applied);
  j["total_usd"] = num(v.total_usd);
  j["total_bs"] = num(v.total_bs);
  j["discount_usd"] = num(v.discount_usd);
  j["change_given_usd"] = num(v.change_given_usd);
  j["change_given_bs"] = num(v.change_given_bs);
  j["status"] = v.status;
  j["cashier_name"] = v.cashier_name;
  j["seller_name"] = v.seller_name ? OrderedJson(*v.seller_name) : OrderedJson(nullptr);
  j["created_at"] = v.created_at;
  return j;
}

std::string decode_field(const Json& v, SaleSummaryDto& out) {
  out = {};
  RecordReader r(v, "SaleSummaryDto", 16);
  r.field("id", out.id)
      .field("ticket_number", out.ticket_number)
      .field("branch_code", out.branch_code)
      .field("terminal_name", out.terminal_name)
      .field("customer_name", out.customer_name)
      .field("tariff_applied", out.tariff_applied)
      .field("bcv_rate_applied", out.bcv_rate_applied)
      .field("total_usd", out.total_usd)
      .field("total_bs", out.total_bs)
      .field("discount_usd", out.discount_usd)
      .field("change_given_usd", out.change_given_usd)
      .field("change_given_bs", out.change_given_bs)
      .field("status", out.status)
      .field("cashier_name", out.cashier_name)
      .field("seller_name", out.seller_name)
      .field("created_at", out.created_at);
  return r.finish();
}

OrderedJson to_json(const ActiveRegisterDto& v) {
  OrderedJson j;
  j["id"] = v.id;
  j["branch_code"] = v.branch_code;
  j["terminal_name"] = v.terminal_name;
  j["opened_by_name"] = v.opened_by_name;
  j["opened_at"] = v.opened_at;
  j["opening_usd"] = num(v.opening_usd);
  j["opening_bs"] = num(v.opening_bs);
  j["sales_count"] = v.sales_count;
  j["total_sold_usd"] = num(v.total_sold_usd);
  j["total_sold_bs"] = num(v.total_sold_bs);
  return j;
}

std::string decode_field(const Json& v, ActiveRegisterDto& out) {
  out = {};
  RecordReader r(v, "ActiveRegisterDto", 10);
  r.field("id", out.id)
      .field("branch_code", out.branch_code)
      .field("terminal_name", out.terminal_name)
      .field("opened_by_name", out.opened_by_name)
      .field("opened_at", out.opened_at)
      .field("opening_usd", out.opening_usd)
      .field("opening_bs", out.opening_bs)
      .field("sales_count", out.sales_count)
      .field("total_sold_usd", out.total_sold_usd)
      .field("total_sold_bs", out.total_sold_bs);
  return r.finish();
}

OrderedJson to_json(const DashboardSummaryDto& v) {
  OrderedJson j;
  j["today_sales_count"] = v.today_sales_count;
  j["today_sales_usd"] = num(v.today_sales_usd);
  j["today_sales_bs"] = num(v.today_sales_bs);
  j["low_stock_variants"] = v.low_stock_variants;
  j["pending_cashea_usd"] = num(v.pending_cashea_usd);
  j["active_layaways_count"] = v.active_layaways_count;
  return j;
}

std::string decode_field(const Json& v, DashboardSummaryDto& out) {
  out = {};
  RecordReader r(v, "DashboardSummaryDto", 6);
  r.field("today_sales_count", out.today_sales_count)
      .field("today_sales_usd", out.today_sales_usd)
      .field("today_sales_bs", out.today_sales_bs)
      .field("low_stock_variants", out.low_stock_variants)
      .field("pending_cashea_usd", out.pending_cashea_usd)
      .field("active_layaways_count", out.active_layaways_count);
  return r.finish();
}

}  // namespace carbunex
