// Writes the head office's catalogue into this installation's database when
// a branch_init or catalog_update package is imported: store settings,
// categories, users and products with their variants, matched by sync_uuid
// (categories also by name, variants also by SKU, the first owner by role).
// With `assign_stock` the variants take the stock of the package (the stock
// the head office assigned to this branch); without it they keep their own.
// Nothing is deleted, and no audit row or sync event is written.
//
// Runs inside the importer's transaction on the caller's store; it never
// commits or rolls back, so a failure undoes the whole import.
#pragma once

#include <cstdint>
#include <vector>

#include "branches/catalog_snapshot.h"
#include "db/store.h"

namespace carbunex {

// The number of product snapshots, or the first database error text.
Outcome<std::uint64_t> apply_catalog_snapshot(const Store& store, const Json& settings,
                                              const std::vector<CatalogCategorySnapshot>& categories,
                                              const std::vector<CatalogUserSnapshot>& users,
                                              const std::vector<CatalogProductSnapshot>& products, bool assign_stock);

}  // namespace carbunex
