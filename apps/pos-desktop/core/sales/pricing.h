// Prices a cart: groups the lines by product, applies list 1 or list 2 and
// the pack or unit wholesale price, adds IGTF on foreign-currency payments,
// converts every payment line to dollars and works out the change in
// dollars and bolivars. Every amount is rounded to cents (round2) at the
// step where it is formed, so the preview and the stored sale agree to the
// cent. Pure: reads nothing but its arguments, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "sales/sale_records.h"
#include "settings/store_settings.h"
#include "base/rounding.h"

namespace carbunex {

// Rounds to cents: x × 100 rounded half away from zero, divided by 100.

inline constexpr const char* kTariffList1 = "list1_bcv";
inline constexpr const char* kTariffList2 = "list2_foreign";
inline constexpr const char* kDualRuleAllForeign = "all_foreign";

inline constexpr const char* kEmptyCartText = "El carrito está vacío.";
inline constexpr const char* kRateNotPositiveText = "La tasa BCV debe ser mayor a cero.";
inline constexpr const char* kQtyNotPositiveText = "La cantidad de cada producto debe ser mayor a cero.";
// Amounts above base/amount_limits.h's bound (in the line's own currency):
// the payment text names the method.
inline constexpr const char* kPaymentAmountLimitText = "El monto del pago {} supera el máximo permitido.";
inline constexpr const char* kRequestedChangeLimitText = "El vuelto solicitado supera el máximo permitido.";

// Dollars in cash and Binance; they decide list 2 and carry IGTF.
bool is_foreign_payment_method(std::string_view method);

// A cart line with what the pricing and the sale need from the catalogue.
struct LoadedCartLine {
  std::int64_t variant_id = 0;
  std::int32_t qty = 0;
  std::int64_t product_id = 0;
  std::string product_name;
  std::string size;
  std::string color;
  std::int32_t stock = 0;
  double price_list1_usd = 0.0;
  std::optional<double> price_list2_usd;
  std::string wholesale_mode = "none";  // none, pack or unit
  std::optional<std::int32_t> wholesale_min_qty;
  std::optional<double> wholesale_price1_usd;
  std::optional<double> wholesale_price2_usd;
};
// Read from the catalogue row by these names; variant_id and qty come from
// the cart.
constexpr auto fields(const LoadedCartLine*) {
  using L = LoadedCartLine;
  return record("LoadedCartLine", field("variant_id", &L::variant_id), field("qty", &L::qty),
                field("product_id", &L::product_id), field("product_name", &L::product_name),
                field("size", &L::size), field("color", &L::color), field("stock", &L::stock),
                field("price_list1_usd", &L::price_list1_usd), field("price_list2_usd", &L::price_list2_usd),
                field("wholesale_mode", &L::wholesale_mode), field("wholesale_min_qty", &L::wholesale_min_qty),
                field("wholesale_price1_usd", &L::wholesale_price1_usd),
                field("wholesale_price2_usd", &L::wholesale_price2_usd));
}

struct PricingSettings {
  std::string dual_price_rule;
  double bcv_rate = 0.0;
  double binance_rate_factor = 1.0;
  double igtf_percent = 0.0;
  bool enable_dual_price = false;
  bool enable_igtf = false;
};
PricingSettings pricing_settings_from(const StoreSettingsDto& s);

// The rounded dollar equivalent of one payment amount; nullopt for a method
// this store does not know.
std::optional<double> payment_usd_equivalent(std::string_view method, double amount, const PricingSettings& s);

struct GroupPrice {
  bool applied = false;  // the wholesale price beat the retail price
  double total = 0.0;
};
// The price of R pieces of one product at `unit`, with the wholesale rule:
// in "pack" mode the wholesale price buys min_qty pieces, in "unit" mode one.
GroupPrice group_price(std::int64_t total_qty, double unit, std::string_view mode,
                       std::optional<std::int32_t> min_qty, std::optional<double> wholesale_price);

// Spreads a product's total over its lines by quantity; the last line takes
// the rounding remainder so the line totals add up to the group total.
std::vector<LinePriceBreakdown> spread_group_total(std::span<const LoadedCartLine* const> lines, double group_total);

// Refuses a payment amount or a requested change above the typed-amount
// bound, so that no total computed from them can overflow.
Done check_amount_limits(std::span<const PaymentLineInput> payments, double requested_change_usd);

Outcome<CalculatedSaleTotals> compute_sale_totals(std::span<const LoadedCartLine> lines,
                                                  std::span<const PaymentLineInput> payments,
                                                  double requested_change_usd, const PricingSettings& settings);

}  // namespace carbunex
