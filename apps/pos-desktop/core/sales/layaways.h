// Layaways (apartados): units of one variant reserved for a named customer
// against a first payment, paid off in instalments until completed. The
// reserved units leave stock when the layaway is created. Layaway payments
// are kept in their own table and count in no register total or report.
//
// The bodies take the DbState lock themselves and check the caller's role;
// any thread. They write no audit row; the outbox events are written while
// cloud sync is on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "auth/roles.h"
#include "db/json_decode.h"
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
OrderedJson to_json(const LayawayDto& l);
// Object by key or 11-element array (the main register's reply).
std::string decode_field(const Json& v, LayawayDto& out);

// Every layaway whose variant and product still exist, newest first.
Outcome<std::vector<LayawayDto>> list_layaways(DbState& db);

// Reserves req.qty units of the variant at its list-1 price and records the
// first payment; the new layaway's id. Owner, supervisor or cashier.
Outcome<std::int64_t> create_layaway(DbState& db, const ActiveUser& actor, const CreateLayawayRequest& req);

// Records one more payment of an active layaway and completes it when the
// paid total comes within one cent of the total. Owner, supervisor or cashier.
Done add_layaway_payment(DbState& db, const ActiveUser& actor, const AddLayawayPaymentRequest& req);

}  // namespace carbunex
