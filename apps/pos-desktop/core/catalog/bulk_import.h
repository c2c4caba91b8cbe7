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
#include <optional>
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
  // The products the rows updated (none when no row updated one), in the
  // order first updated, at most 15:
  // each by its name before the import, "old → new" when a row renamed it.
  // None from a main register that does not send it.
  std::optional<std::vector<std::string>> updated_names;
  bool operator==(const BulkImportResultDto&) const = default;
};
constexpr auto fields(const BulkImportResultDto*) {
  using R = BulkImportResultDto;
  return record("BulkImportResultDto", field("created_products", &R::created_products),
                field("updated_products", &R::updated_products), field("created_variants", &R::created_variants),
                field("updated_variants", &R::updated_variants), field("skipped_rows", &R::skipped_rows),
                field("errors", &R::errors), field("updated_names", &R::updated_names).added_later());
}

// `duplicate_mode`: "update" in any letter case updates matches; anything
// else skips them. A row whose price or cost lies above the shared amount
// bound is skipped with its message like any other bad row.
// Which stored product a row of an import would update, found by the rule
// the import itself uses (SKU, then barcode). `row` is the row's position
// in the list, from 0; `by` is "sku" or "barcode".
struct BulkImportMatchDto {
  std::uint64_t row = 0;
  std::int64_t product_id = 0;
  std::string product_name;
  std::string variant_sku;
  std::string by;
  bool operator==(const BulkImportMatchDto&) const = default;
};
constexpr auto fields(const BulkImportMatchDto*) {
  using R = BulkImportMatchDto;
  return record("BulkImportMatchDto", field("row", &R::row), field("product_id", &R::product_id),
                field("product_name", &R::product_name), field("variant_sku", &R::variant_sku),
                field("by", &R::by).ts("'sku' | 'barcode'"));
}

// The rows of `items` that match a stored variant, in row order; rows that
// match nothing are left out. Reads only.
Outcome<std::vector<BulkImportMatchDto>> match_bulk_import_rows(const Connection& conn,
                                                                const std::vector<BulkImportProductRow>& items);

Outcome<BulkImportResultDto> bulk_import_products(const Store& store, const ActiveUser& user,
                                                  const std::vector<BulkImportProductRow>& items,
                                                  std::string_view duplicate_mode, bool auto_barcode);

}  // namespace carbunex
