// Layaways (apartados): units of one variant reserved for a named customer
// against a first payment, paid off in instalments until completed. The
// reserved units leave stock when the layaway is created. Layaway payments
// are kept in their own table, never as sales; a payment taken while the
// calling terminal has an open shift belongs to that shift (the register
// rule of sales/register_shifts.h), so its close expects the money. A
// payment taken with no open shift belongs to none and changes no close.
//
// Rule functions on the caller's connection or Store (the command boundary
// holds the database lock); the writers check the caller's role and run in
// one transaction each. Any thread. They write no audit row; the outbox
// events are written while cloud sync is on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "auth/roles.h"
#include "base/json_decode.h"
#include "base/record.h"
#include "db/store.h"
#include "sales/sale_records.h"

namespace carbunex {

inline constexpr const char* kLayawayCustomerRequiredText =
    "El nombre del cliente es obligatorio para apartar una prenda.";
inline constexpr const char* kLayawayQtyAndAmountText = "Cantidad y abono inicial deben ser mayores a cero.";
inline constexpr const char* kLayawayVariantNotFoundText = "Variante no encontrada.";
inline constexpr const char* kLayawayStockText = "Stock insuficiente para apartar este producto.";
inline constexpr const char* kLayawayPaymentAmountText = "El monto del abono debe ser mayor a cero.";
inline constexpr const char* kLayawayNotFoundText = "Apartado no encontrado.";
inline constexpr const char* kLayawayClosedText = "Este apartado ya está completado o cancelado.";
// Followed by the amount owed, written "$9,00.": no change is given on a
// layaway, so more than is owed would be money the shop keeps unrecorded.
inline constexpr const char* kLayawayPaymentAboveBalanceText = "El abono no puede superar el saldo pendiente de ";
inline constexpr const char* kLayawayFirstPaymentAboveTotalText =
    "El abono inicial no puede superar el total del apartado de ";
// Above base/amount_limits.h's bound, in the payment's own currency.
inline constexpr const char* kLayawayAmountLimitText = "El monto del abono supera el máximo permitido.";

// One layaway as the page lists it.
struct LayawayDto {
  std::int64_t id = 0;
  std::string customer_name;
  std::string customer_phone;
  std::int64_t variant_id = 0;
  std::string product_label;  // "Blusa (M/Rojo)"
  std::int32_t qty = 0;
  double total_usd = 0.0;
  double paid_usd = 0.0;
  double remaining_usd = 0.0;  // never below 0, also when overpaid
  std::string status;          // active, completed or cancelled
  std::string created_at;

  bool operator==(const LayawayDto&) const = default;
};
constexpr auto fields(const LayawayDto*) {
  using T = LayawayDto;
  return record("LayawayDto", field("id", &T::id), field("customer_name", &T::customer_name),
                field("customer_phone", &T::customer_phone), field("variant_id", &T::variant_id),
                field("product_label", &T::product_label), field("qty", &T::qty), field("total_usd", &T::total_usd),
                field("paid_usd", &T::paid_usd), field("remaining_usd", &T::remaining_usd),
                field("status", &T::status), field("created_at", &T::created_at));
}

// Every layaway whose variant and product still exist, newest first.
Outcome<std::vector<LayawayDto>> list_layaways(const Connection& conn);

// Reserves req.qty units of the variant at its list-1 price and records the
// first payment; the new layaway's id. Owner, supervisor or cashier.
// `terminal_name` is the caller's terminal, as a sale receives it.
Outcome<std::int64_t> create_layaway(const Store& store, const ActiveUser& actor, std::string_view terminal_name,
                                     const CreateLayawayRequest& req);

// Records one more payment of an active layaway and completes it when the
// paid total comes within one cent of the total. Owner, supervisor or cashier.
Done add_layaway_payment(const Store& store, const ActiveUser& actor, std::string_view terminal_name,
                         const AddLayawayPaymentRequest& req);

}  // namespace carbunex
