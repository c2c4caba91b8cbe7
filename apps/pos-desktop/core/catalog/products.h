// The product catalogue: the suggested SKU of a new product, the whole list
// of products with their variants (what the counter loads at once), and the
// save of one product with all its variants from the product editor.
//
// Bodies run on the caller's store under its database lock and never lock
// themselves; the save is one transaction with its movements, audit row and
// sync events, all stamped with the store's clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/store.h"
#include "auth/roles.h"
#include "catalog/catalog_records.h"

namespace carbunex {

inline constexpr const char* kDirectStockEditNote = "Edición directa en catálogo";

// "SKU-" and the next product id, zero-padded to four digits; a suggestion
// only, nothing is reserved. A failed read suggests SKU-0001.
std::string get_next_sku(const Connection& conn);

// Every product (inactive too), newest first, each with its variants in the
// order they were created. Two ordered scans, no query per product.
Outcome<std::vector<ProductWithVariantsDto>> list_products_with_variants(const Connection& conn);
// The page's JSON text of that list (the records' page form, members in
// declared order), written straight from the rows without building the
// records: the counter loads the whole catalogue, and building it as values
// first cost more than reading it.
Outcome<std::string> list_products_json_text(const Connection& conn);
// The same text written from records, by the same writer: the form the row
// text is held to, byte for byte. (A main register sends a secondary one
// this very text, which goes to the page as it came; a list in any other
// form is read as records and written by the records' generic page encoder,
// whose numbers may be spelt differently but read back as the same values.)
std::string products_to_json_text(const std::vector<ProductWithVariantsDto>& products);

// Creates (no id) or updates (id) the product and its variants; returns the
// product id. Variants left out of the input are kept as they are.
Outcome<std::int64_t> save_product_with_variants(const Store& store, const ActiveUser& user, bool auto_barcode,
                                                 const ProductWithVariantsDto& input);

}  // namespace carbunex
