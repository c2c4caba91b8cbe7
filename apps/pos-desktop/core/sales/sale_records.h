// Argument records of the counter: cart lines and payment lines (shared by
// the price preview and the sale), the sale itself, a size exchange, and a
// layaway with its later payments. Each has a strict decoder (object by key
// or array in declared order) and the RPC parameter encoder that a
// secondary register uses (sorted keys, absent optionals as null). Pure
// values: safe from any thread.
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

}  // namespace carbunex
