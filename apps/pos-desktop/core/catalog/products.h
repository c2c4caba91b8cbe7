// The product catalogue: the suggested SKU of a new product, the whole list
// of products with their variants (what the counter loads at once), and the
// save of one product with all its variants from the product editor.
//
// Every body locks the database itself for its whole run; the save is one
// transaction with its movements, audit row and sync events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "auth/roles.h"
#include "catalog/catalog_records.h"

namespace carbunex {

inline constexpr const char* kDirectStockEditNote = "Edición directa en catálogo";

// "SKU-" and the next product id, zero-padded to four digits; a suggestion
// only, nothing is reserved.
Outcome<std::string> get_next_sku(DbState& db);

// Every product (inactive too), newest first, each with its variants in the
// order they were created. Two ordered scans, no query per product.
Outcome<std::vector<ProductWithVariantsDto>> list_products_with_variants(DbState& db);
// The page's JSON, members in declared order; the rvalue form moves the texts.
OrderedJson products_to_json(const std::vector<ProductWithVariantsDto>& products);
OrderedJson products_to_json(std::vector<ProductWithVariantsDto>&& products);

// Creates (no id) or updates (id) the product and its variants; returns the
// product id. Variants left out of the input are kept as they are.
Outcome<std::int64_t> save_product_with_variants(DbState& db, const ActiveUser& user, bool auto_barcode,
                                                 const ProductWithVariantsDto& input);

}  // namespace carbunex
