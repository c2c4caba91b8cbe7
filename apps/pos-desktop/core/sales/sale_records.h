// Records of the counter. Arguments: cart lines and payment lines (shared by
// the price preview and the sale), the sale itself, a size exchange, and a
// layaway with its later payments; each has a strict decoder (object by key
// or array in declared order) and the RPC parameter encoder that a
// secondary register uses (sorted keys, absent optionals as null).
// Results: the priced cart, a sale summary, a register shift and the day's
// dashboard; each has its page encoder (declared field order) and a decoder
// for the main register's reply. Pure values: safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/json_decode.h"

namespace carbunex {

struct CartLineRequest {
  std::int64_t variant_id = 0;
  std::int32_t qty = 0;

  bool operator==(const CartLineRequest&) const = default;
};
std::string decode_field(const Json& v, CartLineRequest& out);
Json to_rpc_json(const CartLineRequest& in);

struct PaymentLineInput {
  std::string method;    // efectivo_usd, efectivo_bs, pago_movil, punto_venta, binance, cashea_financiado
  std::string currency;  // USD or VES
  double amount_original = 0.0;
  std::string reference_code;  // may be empty; the Cashea order on a cashea_financiado line
  std::string note_serial;     // may be empty; serial of a large dollar bill

  bool operator==(const PaymentLineInput&) const = default;
};
std::string decode_field(const Json& v, PaymentLineInput& out);
Json to_rpc_json(const PaymentLineInput& in);

struct CreateSaleRequest {
  std::vector<CartLineRequest> items;
  std::vector<PaymentLineInput> payments;  // in the order the cashier added them
  double requested_change_usd = 0.0;
  std::string change_method_bs;  // efectivo_bs or pago_movil
  std::optional<std::int64_t> seller_id;
  std::string customer_name;
  std::string customer_doc;
  std::optional<std::string> cashea_order_ref;

  bool operator==(const CreateSaleRequest&) const = default;
};
std::string decode_field(const Json& v, CreateSaleRequest& out);
Json to_rpc_json(const CreateSaleRequest& in);

struct ProcessExchangeRequest {
  std::int64_t original_sale_id = 0;
  std::int64_t returned_variant_id = 0;
  std::int64_t new_variant_id = 0;
  std::int32_t qty = 0;
  std::string note;

  bool operator==(const ProcessExchangeRequest&) const = default;
};
std::string decode_field(const Json& v, ProcessExchangeRequest& out);
Json to_rpc_json(const ProcessExchangeRequest& in);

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
std::string decode_field(const Json& v, CreateLayawayRequest& out);
Json to_rpc_json(const CreateLayawayRequest& in);

struct AddLayawayPaymentRequest {
  std::int64_t layaway_id = 0;
  std::string method;
  std::string currency;
  double amount_original = 0.0;
  std::string reference_code;

  bool operator==(const AddLayawayPaymentRequest&) const = default;
};
std::string decode_field(const Json& v, AddLayawayPaymentRequest& out);
Json to_rpc_json(const AddLayawayPaymentRequest& in);

// ---- Results ----

struct LinePriceBreakdown {
  std::int64_t variant_id = 0;
  double unit_price_usd = 0.0;
  double line_total_usd = 0.0;

  bool operator==(const LinePriceBreakdown&) const = default;
};
OrderedJson to_json(const LinePriceBreakdown& v);
std::string decode_field(const Json& v, LinePriceBreakdown& out);

// A payment line the pricing kept, with its dollar equivalent (rounded).
struct NormalizedPayment {
  PaymentLineInput line;
  double usd_eq = 0.0;

  bool operator==(const NormalizedPayment&) const = default;
};
// A two-element array: the payment object, then the number.
OrderedJson to_json(const NormalizedPayment& v);
std::string decode_field(const Json& v, NormalizedPayment& out);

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
OrderedJson to_json(const CalculatedSaleTotals& v);
std::string decode_field(const Json& v, CalculatedSaleTotals& out);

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
OrderedJson to_json(const SaleSummaryDto& v);
std::string decode_field(const Json& v, SaleSummaryDto& out);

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
OrderedJson to_json(const ActiveRegisterDto& v);
std::string decode_field(const Json& v, ActiveRegisterDto& out);

struct DashboardSummaryDto {
  std::int64_t today_sales_count = 0;
  double today_sales_usd = 0.0;
  double today_sales_bs = 0.0;
  std::int64_t low_stock_variants = 0;
  double pending_cashea_usd = 0.0;
  std::int64_t active_layaways_count = 0;

  bool operator==(const DashboardSummaryDto&) const = default;
};
OrderedJson to_json(const DashboardSummaryDto& v);
std::string decode_field(const Json& v, DashboardSummaryDto& out);

}  // namespace carbunex
