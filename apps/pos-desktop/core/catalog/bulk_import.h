// The spreadsheet import: rows matched against the stored variants by SKU,
// then by barcode; a matched row updates its product and variant ("update")
// or is skipped; unmatched rows that share a name and category become the
// variants of one new product. One transaction for the whole import and a
// savepoint per row, so a failing row leaves nothing of itself behind.
//
// Locks the database itself for its whole run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "auth/roles.h"
#include "catalog/catalog_records.h"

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
OrderedJson to_json(const BulkImportResultDto& r);
std::string decode_field(const Json& v, BulkImportResultDto& out);

// `duplicate_mode`: "update" in any letter case updates matches; anything
// else skips them.
Outcome<BulkImportResultDto> bulk_import_products(DbState& db, const ActiveUser& user,
                                                  const std::vector<BulkImportProductRow>& items,
                                                  std::string_view duplicate_mode, bool auto_barcode);

}  // namespace carbunex
