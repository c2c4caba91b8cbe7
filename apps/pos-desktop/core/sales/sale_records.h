// Records of the counter, each declared once with its fields (base/record.h)
// so that its strict decoder (object by key or array in declared order), its
// page encoder (declared field order), its RPC encoder (sorted keys, absent
// optionals as null) and its TypeScript interface all come from one list.
// Arguments: cart lines and payment lines (shared by the price preview and
// the sale), the sale itself, a size exchange, and a layaway with its later
// payments. Results: the priced cart, a sale summary, a register shift and
// the day's dashboard. Pure values: safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_decode.h"
#include "base/record.h"

namespace carbunex {

struct CartLineRequest {
  std::int64_t variant_id = 0;
  std::int32_t qty = 0;

  bool operator==(const CartLineRequest&) const = default;
};
constexpr auto fields(const CartLineRequest*) {
  return record("CartLineRequest", field("variant_id", &CartLineRequest::variant_id),
                field("qty", &CartLineRequest::qty));
}

struct PaymentLineInput {
  std::string method;    // efectivo_usd, efectivo_bs, pago_movil, punto_venta, binance, cashea_financiado
  std::string currency;  // USD or VES
  double amount_original = 0.0;
  std::string reference_code;  // may be empty; the Cashea order on a cashea_financiado line
  std::string note_serial;     // may be empty; serial of a large dollar bill

  bool operator==(const PaymentLineInput&) const = default;
};
constexpr auto fields(const PaymentLineInput*) {
  return record("PaymentLineInput", field("method", &PaymentLineInput::method).ts("PaymentMethod | string"),
                field("currency", &PaymentLineInput::currency).ts("CurrencyCode | string"),
                field("amount_original", &PaymentLineInput::amount_original),
                field("reference_code", &PaymentLineInput::reference_code),
                field("note_serial", &PaymentLineInput::note_serial));
}

struct CreateSaleRequest {
  std::vector<CartLineRequest> items;
  std::vector<PaymentLineInput> payments;  // in the order the cashier added them
  double requested_change_usd = 0.0;
  std::string change_method_bs;  // efectivo_bs or pago_movil
  std::optional<std::int64_t> seller_id;
  std::string customer_name;
  std::string customer_doc;
  std::optional<std::string> cashea_order_ref;
  // One per cart on the page, kept across its retries: a sale already
  // stored under it is answered again instead of being recorded twice.
  std::optional<std::string> request_uuid;

  bool operator==(const CreateSaleRequest&) const = default;
};
constexpr auto fields(const CreateSaleRequest*) {
  return record("CreateSaleRequest", field("items", &CreateSaleRequest::items),
                field("payments", &CreateSaleRequest::payments),
                field("requested_change_usd", &CreateSaleRequest::requested_change_usd),
                field("change_method_bs", &CreateSaleRequest::change_method_bs)
                    .ts("'efectivo_bs' | 'pago_movil' | string"),
                field("seller_id", &CreateSaleRequest::seller_id),
                field("customer_name", &CreateSaleRequest::customer_name),
                field("customer_doc", &CreateSaleRequest::customer_doc),
                field("cashea_order_ref", &CreateSaleRequest::cashea_order_ref),
                field("request_uuid", &CreateSaleRequest::request_uuid));
}

struct ProcessExchangeRequest {
  std::int64_t original_sale_id = 0;
  std::int64_t returned_variant_id = 0;
  std::int64_t new_variant_id = 0;
  std::int32_t qty = 0;
  std::string note;

  bool operator==(const ProcessExchangeRequest&) const = default;
};
constexpr auto fields(const ProcessExchangeRequest*) {
  return record("ProcessExchangeRequest", field("original_sale_id", &ProcessExchangeRequest::original_sale_id),
                field("returned_variant_id", &ProcessExchangeRequest::returned_variant_id),
                field("new_variant_id", &ProcessExchangeRequest::new_variant_id),
                field("qty", &ProcessExchangeRequest::qty), field("note", &ProcessExchangeRequest::note));
}

struct CreateLayawayRequest {
  std::string customer_name;
  std::string customer_phone;
  std::int64_t variant_id = 0;
  std::int32_t qty = 0;
  std::string initial_method;
  std::string initial_currency;
  double initial_amount_original = 0.0;
  std::string reference_code;

  bool operator==(const CreateLayawayRequest&) const = default;
};
constexpr auto fields(const CreateLayawayRequest*) {
  return record("CreateLayawayRequest", field("customer_name", &CreateLayawayRequest::customer_name),
                field("customer_phone", &CreateLayawayRequest::customer_phone),
                field("variant_id", &CreateLayawayRequest::variant_id), field("qty", &CreateLayawayRequest::qty),
                field("initial_method", &CreateLayawayRequest::initial_method),
                field("initial_currency", &CreateLayawayRequest::initial_currency),
                field("initial_amount_original", &CreateLayawayRequest::initial_amount_original),
                field("reference_code", &CreateLayawayRequest::reference_code));
}

struct AddLayawayPaymentRequest {
  std::int64_t layaway_id = 0;
  std::string method;
  std::string currency;
  double amount_original = 0.0;
  std::string reference_code;

  bool operator==(const AddLayawayPaymentRequest&) const = default;
};
constexpr auto fields(const AddLayawayPaymentRequest*) {
  return record("AddLayawayPaymentRequest", field("layaway_id", &AddLayawayPaymentRequest::layaway_id),
                field("method", &AddLayawayPaymentRequest::method),
                field("currency", &AddLayawayPaymentRequest::currency),
                field("amount_original", &AddLayawayPaymentRequest::amount_original),
                field("reference_code", &AddLayawayPaymentRequest::reference_code));
}

// ---- Results ----

struct LinePriceBreakdown {
  std::int64_t variant_id = 0;
  double unit_price_usd = 0.0;
  double line_total_usd = 0.0;

  bool operator==(const LinePriceBreakdown&) const = default;
};
constexpr auto fields(const LinePriceBreakdown*) {
  return record("LinePriceBreakdown", field("variant_id", &LinePriceBreakdown::variant_id),
                field("unit_price_usd", &LinePriceBreakdown::unit_price_usd),
                field("line_total_usd", &LinePriceBreakdown::line_total_usd));
}

// A payment line the pricing kept, with its dollar equivalent (rounded).
// Not a declared record: it travels as a two-element array, the payment
// object then the number, which a field list cannot say. Its codec is
// written out below and in sale_records.cpp.
struct NormalizedPayment {
  PaymentLineInput line;
  double usd_eq = 0.0;

  bool operator==(const NormalizedPayment&) const = default;
};
std::string decode_field(const Json& v, NormalizedPayment& out);
// The JSON library's own hooks, used when a NormalizedPayment is written
// inside a record: the page's form (payment fields in declared order) and
// the RPC form (sorted keys).
void to_json(OrderedJson& j, const NormalizedPayment& v);
void to_json(Json& j, const NormalizedPayment& v);
template <>
inline std::string typescript_type<NormalizedPayment>() {
  return "[PaymentLineInput, number]";
}

struct CalculatedSaleTotals {
  std::string tariff_applied;  // list1_bcv or list2_foreign
  double retail_list1_usd = 0.0;
  double subtotal_list1_usd = 0.0;
  double subtotal_list2_usd = 0.0;
  double subtotal_effective_usd = 0.0;
  bool wholesale_applied = false;
  double wholesale_savings_usd = 0.0;
  double discount_usd = 0.0;
  double igtf_usd = 0.0;
  double total_usd = 0.0;
  double total_bs = 0.0;
  double paid_usd_eq = 0.0;
  double overpaid_usd = 0.0;
  double change_given_usd = 0.0;
  double change_given_bs = 0.0;
  std::vector<LinePriceBreakdown> line_breakdown;  // by product id, then cart order
  std::vector<NormalizedPayment> normalized_payments;

  bool operator==(const CalculatedSaleTotals&) const = default;
};
constexpr auto fields(const CalculatedSaleTotals*) {
  using T = CalculatedSaleTotals;
  return record("CalculatedSaleTotals", field("tariff_applied", &T::tariff_applied),
                field("retail_list1_usd", &T::retail_list1_usd), field("subtotal_list1_usd", &T::subtotal_list1_usd),
                field("subtotal_list2_usd", &T::subtotal_list2_usd),
                field("subtotal_effective_usd", &T::subtotal_effective_usd),
                field("wholesale_applied", &T::wholesale_applied),
                field("wholesale_savings_usd", &T::wholesale_savings_usd), field("discount_usd", &T::discount_usd),
                field("igtf_usd", &T::igtf_usd), field("total_usd", &T::total_usd), field("total_bs", &T::total_bs),
                field("paid_usd_eq", &T::paid_usd_eq), field("overpaid_usd", &T::overpaid_usd),
                field("change_given_usd", &T::change_given_usd), field("change_given_bs", &T::change_given_bs),
                field("line_breakdown", &T::line_breakdown),
                field("normalized_payments", &T::normalized_payments).ts("[PaymentLineInput, number][]"));
}

struct SaleSummaryDto {
  std::int64_t id = 0;
  std::string ticket_number;
  std::string branch_code;
  std::string terminal_name;
  std::string customer_name;
  std::string tariff_applied;
  double bcv_rate_applied = 0.0;
  double total_usd = 0.0;
  double total_bs = 0.0;
  double discount_usd = 0.0;
  double change_given_usd = 0.0;
  double change_given_bs = 0.0;
  std::string status;  // completed or voided
  std::string cashier_name;
  std::optional<std::string> seller_name;
  std::string created_at;

  bool operator==(const SaleSummaryDto&) const = default;
};
constexpr auto fields(const SaleSummaryDto*) {
  using T = SaleSummaryDto;
  return record("SaleSummaryDto", field("id", &T::id), field("ticket_number", &T::ticket_number),
                field("branch_code", &T::branch_code), field("terminal_name", &T::terminal_name),
                field("customer_name", &T::customer_name), field("tariff_applied", &T::tariff_applied),
                field("bcv_rate_applied", &T::bcv_rate_applied), field("total_usd", &T::total_usd),
                field("total_bs", &T::total_bs), field("discount_usd", &T::discount_usd),
                field("change_given_usd", &T::change_given_usd), field("change_given_bs", &T::change_given_bs),
                field("status", &T::status), field("cashier_name", &T::cashier_name),
                field("seller_name", &T::seller_name), field("created_at", &T::created_at));
}

struct ActiveRegisterDto {
  std::int64_t id = 0;
  std::string branch_code;
  std::string terminal_name;
  std::string opened_by_name;
  std::string opened_at;
  double opening_usd = 0.0;
  double opening_bs = 0.0;
  std::int64_t sales_count = 0;  // completed sales of the shift
  double total_sold_usd = 0.0;
  double total_sold_bs = 0.0;

  bool operator==(const ActiveRegisterDto&) const = default;
};
constexpr auto fields(const ActiveRegisterDto*) {
  using T = ActiveRegisterDto;
  return record("ActiveRegisterDto", field("id", &T::id), field("branch_code", &T::branch_code),
                field("terminal_name", &T::terminal_name), field("opened_by_name", &T::opened_by_name),
                field("opened_at", &T::opened_at), field("opening_usd", &T::opening_usd),
                field("opening_bs", &T::opening_bs), field("sales_count", &T::sales_count),
                field("total_sold_usd", &T::total_sold_usd), field("total_sold_bs", &T::total_sold_bs));
}

struct DashboardSummaryDto {
  std::int64_t today_sales_count = 0;
  double today_sales_usd = 0.0;
  double today_sales_bs = 0.0;
  std::int64_t low_stock_variants = 0;
  double pending_cashea_usd = 0.0;
  std::int64_t active_layaways_count = 0;

  bool operator==(const DashboardSummaryDto&) const = default;
};
constexpr auto fields(const DashboardSummaryDto*) {
  using T = DashboardSummaryDto;
  return record("DashboardSummaryDto", field("today_sales_count", &T::today_sales_count),
                field("today_sales_usd", &T::today_sales_usd), field("today_sales_bs", &T::today_sales_bs),
                field("low_stock_variants", &T::low_stock_variants),
                field("pending_cashea_usd", &T::pending_cashea_usd),
                field("active_layaways_count", &T::active_layaways_count));
}

}  // namespace carbunex
