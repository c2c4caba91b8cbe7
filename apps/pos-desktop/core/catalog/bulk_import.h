// The spreadsheet import: rows matched against the stored variants by SKU,
// then by barcode; a matched row updates its product and variant ("update")
// or is skipped; unmatched rows that share a name and category become the
// variants of one new product. One transaction for the whole import and a
// savepoint per row, so a failing row leaves nothing of itself behind.
//
// Runs on the caller's store under its lock; every row it writes is
// stamped with the store's clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "auth/roles.h"
#include "base/record.h"
#include "catalog/catalog_records.h"
#include "db/store.h"

namespace carbunex {

struct BulkImportResultDto {
  std::uint64_t created_products = 0;
  std::uint64_t updated_products = 0;
  std::uint64_t created_variants = 0;
  std::uint64_t updated_variants = 0;
  std::uint64_t skipped_rows = 0;
  std::vector<std::string> errors;  // at most 15, in row order
  bool operator==(const BulkImportResultDto&) const = default;
};
constexpr auto fields(const BulkImportResultDto*) {
  using R = BulkImportResultDto;
  return record("BulkImportResultDto", field("created_products", &R::created_products),
                field("updated_products", &R::updated_products), field("created_variants", &R::created_variants),
                field("updated_variants", &R::updated_variants), field("skipped_rows", &R::skipped_rows),
                field("errors", &R::errors));
}

// `duplicate_mode`: "update" in any letter case updates matches; anything
// else skips them. A row whose price or cost lies above the shared amount
// bound is skipped with its message like any other bad row.
Outcome<BulkImportResultDto> bulk_import_products(const Store& store, const ActiveUser& user,
                                                  const std::vector<BulkImportProductRow>& items,
                                                  std::string_view duplicate_mode, bool auto_barcode);

}  // namespace carbunex
