// Loads a cart's lines with their catalogue data and prices them without
// writing anything: the preview the counter asks for after every change of
// the cart or the payments. load_cart_lines is also the first step of a
// sale. Both read on the caller's connection, under the database lock the
// command boundary holds. Any thread.
#pragma once

#include <span>
#include <vector>

#include "db/sqlite.h"
#include "sales/pricing.h"
#include "sales/sale_records.h"

namespace carbunex {

// In cart order; the first line that does not load decides the message
// ("Variante #{} no encontrada.", "El producto '{}' está desactivado.").
Outcome<std::vector<LoadedCartLine>> load_cart_lines(const Connection& conn, std::span<const CartLineRequest> items);

Outcome<CalculatedSaleTotals> preview_sale_totals(const Connection& conn, std::span<const CartLineRequest> items,
                                                  std::span<const PaymentLineInput> payments,
                                                  double requested_change_usd);

}  // namespace carbunex
