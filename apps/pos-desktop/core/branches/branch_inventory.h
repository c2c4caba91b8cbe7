// What the head office sees of one branch: its stock list (the stock
// assigned to a remote branch, the live stock of the local one), setting
// one variant's stock for a branch, and the latest sales under a branch
// code. The stock-line reader is shared with the branch report.
//
// Rule functions on the caller's store, under the lock the command
// boundary holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "auth/roles.h"
#include "branches/branch_records.h"
#include "db/store.h"
#include "sales/sale_records.h"

namespace carbunex {

inline constexpr const char* kNegativeBranchStockText = "El stock asignado no puede ser negativo.";
inline constexpr std::int64_t kDefaultBranchSalesLimit = 40;
// Movement type and note of a local stock set from the branches screen.
inline constexpr const char* kBranchStockMovementType = "adjustment";
inline constexpr const char* kBranchStockNote = "Stock fijado desde Sucursales";

// The live stock lines of this installation, by product name then variant.
Outcome<std::vector<BranchInventoryItemDto>> local_inventory_lines(const Connection& conn);

// Owner or supervisor. A remote branch first gets a zero line for every
// variant it does not list yet.
Outcome<std::vector<BranchInventoryItemDto>> get_branch_inventory(const Store& store, const ActiveUser& user,
                                                                   std::int64_t branch_id);

// Owner or supervisor. On a remote branch it sets the assigned stock. On
// the local branch it is a stock adjustment like any other: the kardex
// movement, an audit row and the stock_adjust event in one transaction, so
// the next sync does not put the old stock back. A variant the branch does
// not list changes nothing.
Outcome<void> set_branch_stock(const Store& store, const ActiveUser& user, std::int64_t branch_id,
                               const std::string& variant_uuid, std::int32_t stock);

// Owner or supervisor. Newest first; a NULL branch code is "SUC-01"; the
// limit goes to SQLite unchanged (40 when none).
Outcome<std::vector<SaleSummaryDto>> list_branch_sales(const Store& store, const ActiveUser& user,
                                                       const std::string& branch_code,
                                                       std::optional<std::int64_t> limit);

}  // namespace carbunex
