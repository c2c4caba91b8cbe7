// The payloads of the sixteen sync event types, declared once for the
// builders that write them, the applier that reads pulled ones and the sync
// server. A payload travels as one JSON object with its keys in ascending
// order (to_rpc_json); readers look members up by key.
//
// Each member's initializer is what a reader takes when a payload lacks the
// member or holds it as another kind (an older peer, a damaged event). A
// member whose default is one of the pulled event's own texts (its
// created_at, device_id or terminal_name) is optional: none stands for the
// event's text. Builders fill every member.
//
// read_sync_payload is lenient, as the applier has always been: a text is a
// JSON string, a number any JSON number, a flag a JSON boolean, an integer a
// JSON integer that fits 64 bits, kept as its low 32 bits; anything else is
// missing. A payload that is not an object reads as all defaults. Pure
// templates over values: safe from any thread.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/json_decode.h"
#include "base/record.h"

namespace carbunex {

// ---- settings_upsert: store settings row 1 (printer settings stay local) ----

struct SettingsUpsertPayload {
  std::string store_name = "Mi Tienda CARBUNEX";
  std::string rif;
  std::string phone;
  std::string address;
  double bcv_rate = 45.0;
  std::optional<std::string> bcv_updated_at;  // none: the event's created_at
  bool enable_cashea = true;
  bool enable_binance = true;
  bool enable_dual_price = true;
  std::string dual_price_rule = "all_foreign";
  double binance_rate_factor = 1.0;
  bool enable_igtf = false;
  double igtf_percent = 3.0;
  double cashea_default_mdr_pct = 6.0;
  bool auto_show_receipt = false;
  std::optional<std::string> updated_at;  // none: the event's created_at
};
constexpr auto fields(const SettingsUpsertPayload*) {
  using R = SettingsUpsertPayload;
  return record("SettingsUpsertPayload", field("store_name", &R::store_name), field("rif", &R::rif),
                field("phone", &R::phone), field("address", &R::address), field("bcv_rate", &R::bcv_rate),
                field("bcv_updated_at", &R::bcv_updated_at), field("enable_cashea", &R::enable_cashea),
                field("enable_binance", &R::enable_binance), field("enable_dual_price", &R::enable_dual_price),
                field("dual_price_rule", &R::dual_price_rule), field("binance_rate_factor", &R::binance_rate_factor),
                field("enable_igtf", &R::enable_igtf), field("igtf_percent", &R::igtf_percent),
                field("cashea_default_mdr_pct", &R::cashea_default_mdr_pct),
                field("auto_show_receipt", &R::auto_show_receipt), field("updated_at", &R::updated_at));
}

// ---- category_upsert and category_delete ----

struct CategoryUpsertPayload {
  std::string sync_uuid;
  std::string name;
  std::optional<std::string> created_at;  // none: the event's created_at
};
constexpr auto fields(const CategoryUpsertPayload*) {
  using R = CategoryUpsertPayload;
  return record("CategoryUpsertPayload", field("sync_uuid", &R::sync_uuid), field("name", &R::name),
                field("created_at", &R::created_at));
}

struct CategoryDeletePayload {
  std::string sync_uuid;
  std::string name;
};
constexpr auto fields(const CategoryDeletePayload*) {
  using R = CategoryDeletePayload;
  return record("CategoryDeletePayload", field("sync_uuid", &R::sync_uuid), field("name", &R::name));
}

// ---- user_upsert ----

struct UserUpsertPayload {
  std::string sync_uuid;
  std::string full_name = "Usuario";
  std::string role = "cashier";
  std::string pin_hash;
  bool must_change_pin = false;
  double commission_pct = 0.0;
  bool active = true;
  std::optional<std::string> created_at;  // none: the event's created_at
};
constexpr auto fields(const UserUpsertPayload*) {
  using R = UserUpsertPayload;
  return record("UserUpsertPayload", field("sync_uuid", &R::sync_uuid), field("full_name", &R::full_name),
                field("role", &R::role), field("pin_hash", &R::pin_hash),
                field("must_change_pin", &R::must_change_pin), field("commission_pct", &R::commission_pct),
                field("active", &R::active), field("created_at", &R::created_at));
}

// ---- product_upsert: a product with all its variants ----

struct ProductVariantPayload {
  std::string sync_uuid;
  std::string sku = "SKU";
  std::optional<std::string> barcode;
  std::string size = "Única";
  std::string color = "Estándar";
  std::int64_t stock = 0;
  std::int64_t min_stock = 2;
};
constexpr auto fields(const ProductVariantPayload*) {
  using R = ProductVariantPayload;
  return record("ProductVariantPayload", field("sync_uuid", &R::sync_uuid), field("sku", &R::sku),
                field("barcode", &R::barcode), field("size", &R::size), field("color", &R::color),
                field("stock", &R::stock), field("min_stock", &R::min_stock));
}

struct ProductUpsertPayload {
  std::string sync_uuid;
  std::string name = "Producto";
  std::string category = "General";
  std::string brand;
  double cost_usd = 0.0;
  double price_list1_usd = 1.0;
  std::optional<double> price_list2_usd;
  std::string wholesale_mode = "none";
  std::optional<std::int64_t> wholesale_min_qty;
  std::optional<double> wholesale_price1_usd;
  std::optional<double> wholesale_price2_usd;
  bool active = true;
  std::optional<std::string> created_at;  // none: the event's created_at
  std::vector<ProductVariantPayload> variants;
};
constexpr auto fields(const ProductUpsertPayload*) {
  using R = ProductUpsertPayload;
  return record("ProductUpsertPayload", field("sync_uuid", &R::sync_uuid), field("name", &R::name),
                field("category", &R::category), field("brand", &R::brand), field("cost_usd", &R::cost_usd),
                field("price_list1_usd", &R::price_list1_usd), field("price_list2_usd", &R::price_list2_usd),
                field("wholesale_mode", &R::wholesale_mode), field("wholesale_min_qty", &R::wholesale_min_qty),
                field("wholesale_price1_usd", &R::wholesale_price1_usd),
                field("wholesale_price2_usd", &R::wholesale_price2_usd), field("active", &R::active),
                field("created_at", &R::created_at), field("variants", &R::variants));
}

// ---- stock_adjust ----

struct StockAdjustEvent {
  std::string variant_uuid;
  std::string movement_type = "adjustment";
  std::int64_t qty_delta = 0;
  std::string note = "Sync";
  std::string user_uuid;
  std::optional<std::string> created_at;  // none: the event's created_at
};
constexpr auto fields(const StockAdjustEvent*) {
  using R = StockAdjustEvent;
  return record("StockAdjustEvent", field("variant_uuid", &R::variant_uuid), field("movement_type", &R::movement_type),
                field("qty_delta", &R::qty_delta), field("note", &R::note), field("user_uuid", &R::user_uuid),
                field("created_at", &R::created_at));
}

// ---- register_opened and register_closed ----

struct RegisterOpenedPayload {
  std::string sync_uuid;
  std::optional<std::string> origin_device_id;  // none: the event's device_id
  std::optional<std::string> terminal_name;     // none: the event's terminal_name
  std::string opened_by_uuid;
  std::optional<std::string> opened_at;  // none: the event's created_at
  double opening_usd = 0.0;
  double opening_bs = 0.0;
};
constexpr auto fields(const RegisterOpenedPayload*) {
  using R = RegisterOpenedPayload;
  return record("RegisterOpenedPayload", field("sync_uuid", &R::sync_uuid),
                field("origin_device_id", &R::origin_device_id), field("terminal_name", &R::terminal_name),
                field("opened_by_uuid", &R::opened_by_uuid), field("opened_at", &R::opened_at),
                field("opening_usd", &R::opening_usd), field("opening_bs", &R::opening_bs));
}

struct RegisterClosedPayload {
  std::string sync_uuid;
  std::optional<std::string> closed_by_uuid;
  std::optional<std::string> closed_at;  // none: the event's created_at
  double declared_cash_usd = 0.0;
  double declared_cash_bs = 0.0;
  double declared_pago_movil_bs = 0.0;
  double declared_punto_bs = 0.0;
  double declared_binance_usd = 0.0;
  double declared_cashea_usd = 0.0;
  double expected_cash_usd = 0.0;
  double expected_cash_bs = 0.0;
  double expected_pago_movil_bs = 0.0;
  double expected_punto_bs = 0.0;
  double expected_binance_usd = 0.0;
  double expected_cashea_usd = 0.0;
  std::string close_notes;
  // The part of the expected amounts that the shift's layaway payments
  // brought, for the audit on other devices (which never receive the
  // payment rows). An older peer's close lacks them: none counted then.
  double layaway_cash_usd = 0.0;
  double layaway_cash_bs = 0.0;
  double layaway_pago_movil_bs = 0.0;
  double layaway_punto_bs = 0.0;
  double layaway_binance_usd = 0.0;
};
constexpr auto fields(const RegisterClosedPayload*) {
  using R = RegisterClosedPayload;
  return record("RegisterClosedPayload", field("sync_uuid", &R::sync_uuid),
                field("closed_by_uuid", &R::closed_by_uuid), field("closed_at", &R::closed_at),
                field("declared_cash_usd", &R::declared_cash_usd), field("declared_cash_bs", &R::declared_cash_bs),
                field("declared_pago_movil_bs", &R::declared_pago_movil_bs),
                field("declared_punto_bs", &R::declared_punto_bs),
                field("declared_binance_usd", &R::declared_binance_usd),
                field("declared_cashea_usd", &R::declared_cashea_usd),
                field("expected_cash_usd", &R::expected_cash_usd), field("expected_cash_bs", &R::expected_cash_bs),
                field("expected_pago_movil_bs", &R::expected_pago_movil_bs),
                field("expected_punto_bs", &R::expected_punto_bs),
                field("expected_binance_usd", &R::expected_binance_usd),
                field("expected_cashea_usd", &R::expected_cashea_usd), field("close_notes", &R::close_notes),
                field("layaway_cash_usd", &R::layaway_cash_usd), field("layaway_cash_bs", &R::layaway_cash_bs),
                field("layaway_pago_movil_bs", &R::layaway_pago_movil_bs),
                field("layaway_punto_bs", &R::layaway_punto_bs),
                field("layaway_binance_usd", &R::layaway_binance_usd));
}

// ---- sale_completed: the sale with its lines, payments and receivable ----

struct SaleItemPayload {
  std::string variant_uuid;
  std::string product_name = "Producto";
  std::string size = "Única";
  std::string color = "Estándar";
  std::int64_t qty = 1;
  double unit_price_usd = 0.0;
  double line_total_usd = 0.0;
};
constexpr auto fields(const SaleItemPayload*) {
  using R = SaleItemPayload;
  return record("SaleItemPayload", field("variant_uuid", &R::variant_uuid), field("product_name", &R::product_name),
                field("size", &R::size), field("color", &R::color), field("qty", &R::qty),
                field("unit_price_usd", &R::unit_price_usd), field("line_total_usd", &R::line_total_usd));
}

struct SalePaymentPayload {
  std::string method = "efectivo_usd";
  std::string currency = "USD";
  double amount_original = 0.0;
  double amount_usd_eq = 0.0;
  std::string reference_code;
  std::string note_serial;
  std::optional<std::string> created_at;  // none: the event's created_at
};
constexpr auto fields(const SalePaymentPayload*) {
  using R = SalePaymentPayload;
  return record("SalePaymentPayload", field("method", &R::method), field("currency", &R::currency),
                field("amount_original", &R::amount_original), field("amount_usd_eq", &R::amount_usd_eq),
                field("reference_code", &R::reference_code), field("note_serial", &R::note_serial),
                field("created_at", &R::created_at));
}

struct CasheaPayload {
  std::string sync_uuid;
  std::string order_ref;
  double financed_usd = 0.0;
  double mdr_percent = 6.0;
  double expected_net_usd = 0.0;
  std::string status = "pending";
  std::optional<std::string> settled_at;
  std::string settlement_note;
  std::optional<std::string> created_at;  // none: the event's created_at
};
constexpr auto fields(const CasheaPayload*) {
  using R = CasheaPayload;
  return record("CasheaPayload", field("sync_uuid", &R::sync_uuid), field("order_ref", &R::order_ref),
                field("financed_usd", &R::financed_usd), field("mdr_percent", &R::mdr_percent),
                field("expected_net_usd", &R::expected_net_usd), field("status", &R::status),
                field("settled_at", &R::settled_at), field("settlement_note", &R::settlement_note),
                field("created_at", &R::created_at));
}

struct SaleCompletedPayload {
  std::string sync_uuid;
  std::optional<std::string> origin_device_id;  // none: the event's device_id
  std::string ticket_number = "CBX-SYNC";
  std::string register_uuid;
  std::optional<std::string> terminal_name;  // none: the event's terminal_name
  std::string cashier_uuid;
  std::optional<std::string> seller_uuid;
  std::string customer_name = "Cliente General";
  std::string customer_doc;
  std::string tariff_applied = "list1_bcv";
  double bcv_rate_applied = 45.0;
  double subtotal_list1_usd = 0.0;
  double discount_usd = 0.0;
  double igtf_usd = 0.0;
  double total_usd = 0.0;
  double total_bs = 0.0;
  double change_given_usd = 0.0;
  double change_given_bs = 0.0;
  std::string change_method_bs;
  std::string status = "completed";
  std::optional<std::string> created_at;  // none: the event's created_at
  std::vector<SaleItemPayload> items;
  std::vector<SalePaymentPayload> payments;
  std::optional<CasheaPayload> cashea;
};
constexpr auto fields(const SaleCompletedPayload*) {
  using R = SaleCompletedPayload;
  return record("SaleCompletedPayload", field("sync_uuid", &R::sync_uuid),
                field("origin_device_id", &R::origin_device_id), field("ticket_number", &R::ticket_number),
                field("register_uuid", &R::register_uuid), field("terminal_name", &R::terminal_name),
                field("cashier_uuid", &R::cashier_uuid), field("seller_uuid", &R::seller_uuid),
                field("customer_name", &R::customer_name), field("customer_doc", &R::customer_doc),
                field("tariff_applied", &R::tariff_applied), field("bcv_rate_applied", &R::bcv_rate_applied),
                field("subtotal_list1_usd", &R::subtotal_list1_usd), field("discount_usd", &R::discount_usd),
                field("igtf_usd", &R::igtf_usd), field("total_usd", &R::total_usd), field("total_bs", &R::total_bs),
                field("change_given_usd", &R::change_given_usd), field("change_given_bs", &R::change_given_bs),
                field("change_method_bs", &R::change_method_bs), field("status", &R::status),
                field("created_at", &R::created_at), field("items", &R::items), field("payments", &R::payments),
                field("cashea", &R::cashea));
}

// ---- sale_voided ----

struct VoidedItem {
  std::string variant_uuid;  // empty when the variant has none
  std::int64_t qty = 0;
};
constexpr auto fields(const VoidedItem*) {
  return record("VoidedItem", field("variant_uuid", &VoidedItem::variant_uuid), field("qty", &VoidedItem::qty));
}

// The marker of a sale voided before the store was provisioned carries
// only `sale_uuid` and an empty `items` (SaleVoidMarkPayload).
struct SaleVoidedPayload {
  std::string sale_uuid;
  std::string ticket_number;
  std::string reason;
  std::string user_uuid;
  std::string created_at;
  std::vector<VoidedItem> items;
};
constexpr auto fields(const SaleVoidedPayload*) {
  using R = SaleVoidedPayload;
  return record("SaleVoidedPayload", field("sale_uuid", &R::sale_uuid), field("ticket_number", &R::ticket_number),
                field("reason", &R::reason), field("user_uuid", &R::user_uuid), field("created_at", &R::created_at),
                field("items", &R::items));
}

struct SaleVoidMarkPayload {
  std::string sale_uuid;
  std::vector<VoidedItem> items;
};
constexpr auto fields(const SaleVoidMarkPayload*) {
  using R = SaleVoidMarkPayload;
  return record("SaleVoidMarkPayload", field("sale_uuid", &R::sale_uuid), field("items", &R::items));
}

// ---- cashea_settled ----

struct CasheaSettledPayload {
  std::string cashea_uuid;
  std::optional<std::string> settled_at;  // none: the event's created_at
  std::string settlement_note;
};
constexpr auto fields(const CasheaSettledPayload*) {
  using R = CasheaSettledPayload;
  return record("CasheaSettledPayload", field("cashea_uuid", &R::cashea_uuid), field("settled_at", &R::settled_at),
                field("settlement_note", &R::settlement_note));
}

// ---- layaway_created and layaway_payment ----

// `variant_uuid` is the reserved variant's sync_uuid (empty when it has none).
// `register_uuid`, in both layaway events, is the sync_uuid of the shift the
// payment was taken in; it is left out when no shift was open, and events
// of older peers never carry it.
struct LayawayCreatedEvent {
  std::string sync_uuid;
  std::string customer_name = "Cliente";
  std::string customer_phone;
  std::string variant_uuid;
  std::int32_t qty = 1;
  double total_usd = 0.0;
  double paid_usd = 0.0;
  std::string status = "active";
  std::optional<std::string> created_at;  // none: the event's created_at
  std::optional<std::string> register_uuid;
};
constexpr auto fields(const LayawayCreatedEvent*) {
  using T = LayawayCreatedEvent;
  return record("LayawayCreatedEvent", field("sync_uuid", &T::sync_uuid), field("customer_name", &T::customer_name),
                field("customer_phone", &T::customer_phone), field("variant_uuid", &T::variant_uuid),
                field("qty", &T::qty), field("total_usd", &T::total_usd), field("paid_usd", &T::paid_usd),
                field("status", &T::status), field("created_at", &T::created_at),
                field("register_uuid", &T::register_uuid).added_later());
}

struct LayawayPaymentPayload {
  std::string layaway_uuid;
  double paid_usd = 0.0;
  std::string status = "active";
  std::optional<std::string> register_uuid;
};
constexpr auto fields(const LayawayPaymentPayload*) {
  using R = LayawayPaymentPayload;
  return record("LayawayPaymentPayload", field("layaway_uuid", &R::layaway_uuid), field("paid_usd", &R::paid_usd),
                field("status", &R::status), field("register_uuid", &R::register_uuid).added_later());
}

// ---- expense_upsert and expense_delete (the register does not travel) ----

struct ExpenseUpsertPayload {
  std::string sync_uuid;
  std::string branch_code = "SUC-01";
  std::string category = "Otros";
  std::string description = "Gasto sincronizado";
  std::string currency = "USD";
  double amount_original = 0.0;
  double amount_usd = 0.0;
  double amount_bs = 0.0;
  double bcv_rate_used = 1.0;
  std::string payment_method = "efectivo_usd";
  bool deduct_from_register = false;
  std::string expense_date;
  std::string notes;
  std::optional<std::string> created_at;  // none: the event's created_at
};
constexpr auto fields(const ExpenseUpsertPayload*) {
  using R = ExpenseUpsertPayload;
  return record("ExpenseUpsertPayload", field("sync_uuid", &R::sync_uuid), field("branch_code", &R::branch_code),
                field("category", &R::category), field("description", &R::description),
                field("currency", &R::currency), field("amount_original", &R::amount_original),
                field("amount_usd", &R::amount_usd), field("amount_bs", &R::amount_bs),
                field("bcv_rate_used", &R::bcv_rate_used), field("payment_method", &R::payment_method),
                field("deduct_from_register", &R::deduct_from_register), field("expense_date", &R::expense_date),
                field("notes", &R::notes), field("created_at", &R::created_at));
}

struct ExpenseDeletePayload {
  std::string sync_uuid;
};
constexpr auto fields(const ExpenseDeletePayload*) {
  return record("ExpenseDeletePayload", field("sync_uuid", &ExpenseDeletePayload::sync_uuid));
}

// ---- exchange_processed (only its stock effect is read elsewhere) ----

struct ExchangeProcessedPayload {
  std::string returned_variant_uuid;
  std::string new_variant_uuid;
  std::int64_t qty = 0;
  std::string note;
  std::string user_uuid;
  std::string created_at;
};
constexpr auto fields(const ExchangeProcessedPayload*) {
  using R = ExchangeProcessedPayload;
  return record("ExchangeProcessedPayload", field("returned_variant_uuid", &R::returned_variant_uuid),
                field("new_variant_uuid", &R::new_variant_uuid), field("qty", &R::qty), field("note", &R::note),
                field("user_uuid", &R::user_uuid), field("created_at", &R::created_at));
}

// ---- the lenient reader ----

namespace payload_detail {

// Each returns whether `v` was of the member's kind and was read.
inline bool read_member(const Json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}
inline bool read_member(const Json& v, double& out) {
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}
inline bool read_member(const Json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}
// An integer that fits 64 bits, kept as the 32-bit value the columns hold.
inline std::optional<std::int32_t> whole_of(const Json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(u));
  }
  if (v.is_number_integer()) return static_cast<std::int32_t>(v.get<std::int64_t>());
  return std::nullopt;
}
inline bool read_member(const Json& v, std::int64_t& out) {
  auto w = whole_of(v);
  if (w) out = *w;
  return w.has_value();
}
inline bool read_member(const Json& v, std::int32_t& out) {
  auto w = whole_of(v);
  if (w) out = *w;
  return w.has_value();
}
template <DeclaredRecord T>
bool read_member(const Json& v, T& out);
template <class T>
bool read_member(const Json& v, std::optional<T>& out) {
  T value{};
  if (!read_member(v, value)) return false;
  out = std::move(value);
  return true;
}
// A list of records; an element that is not an object reads as all defaults.
template <DeclaredRecord T>
bool read_member(const Json& v, std::vector<T>& out) {
  if (!v.is_array()) return false;
  out.clear();
  out.reserve(v.size());
  for (const Json& el : v) {
    T item{};
    (void)read_member(el, item);
    out.push_back(std::move(item));
  }
  return true;
}
template <DeclaredRecord T>
bool read_member(const Json& v, T& out) {
  if (!v.is_object()) return false;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              auto it = v.find(f.name);
              if (it != v.end()) (void)read_member(*it, out.*(f.member));
            }(),
            ...);
      },
      shape_of<T>().fields);
  return true;
}

}  // namespace payload_detail

// The payload's members over their declared defaults.
template <DeclaredRecord T>
T read_sync_payload(const Json& payload) {
  T out{};
  (void)payload_detail::read_member(payload, out);
  return out;
}

}  // namespace carbunex
