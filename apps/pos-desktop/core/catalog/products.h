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
// The page's JSON text of the list, members in declared order. Written
// straight as text: building the JSON value of a whole catalogue first cost
// more than reading it.
std::string products_to_json_text(const std::vector<ProductWithVariantsDto>& products);
// The same list's text read straight from the rows: the text
// list_products_with_variants and products_to_json_text give together,
// without building the records (the counter loads the whole catalogue).
Outcome<std::string> list_products_json_text(DbState& db);

// Creates (no id) or updates (id) the product and its variants; returns the
// product id. Variants left out of the input are kept as they are.
Outcome<std::int64_t> save_product_with_variants(DbState& db, const ActiveUser& user, bool auto_barcode,
                                                 const ProductWithVariantsDto& input);

}  // namespace carbunex
