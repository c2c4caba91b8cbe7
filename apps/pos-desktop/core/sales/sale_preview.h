// Loads a cart's lines with their catalogue data and prices them without
// writing anything: the preview the counter asks for after every change of
// the cart or the payments. load_cart_lines is also the first step of a
// sale. Both read on the caller's connection, under the database lock the
// command boundary holds. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "db/sqlite.h"
#include "sales/pricing.h"
#include "sales/sale_records.h"

namespace carbunex {

// In cart order; the first line that does not load decides the message
// ("Variante #{} no encontrada.", "El producto '{}' está desactivado.").
Outcome<std::vector<LoadedCartLine>> load_cart_lines(const Connection& conn, std::span<const CartLineRequest> items);

// One variant's stock and its product's list 1 price: what a layaway and a
// size exchange check before they take the variant.
struct VariantStockAndPrice {
  std::int64_t stock = 0;
  double price_list1_usd = 0.0;
};
constexpr auto fields(const VariantStockAndPrice*) {
  return record("VariantStockAndPrice", field("stock", &VariantStockAndPrice::stock),
                field("price_list1_usd", &VariantStockAndPrice::price_list1_usd));
}
// None when the variant (or its product) is not there.
Outcome<std::optional<VariantStockAndPrice>> variant_stock_and_price(const Connection& conn, std::int64_t variant_id);

Outcome<CalculatedSaleTotals> preview_sale_totals(const Connection& conn, std::span<const CartLineRequest> items,
                                                  std::span<const PaymentLineInput> payments,
                                                  double requested_change_usd);

}  // namespace carbunex
