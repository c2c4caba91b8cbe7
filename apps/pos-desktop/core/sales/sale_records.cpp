#include "sales/sale_records.h"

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

}  // namespace carbunex
