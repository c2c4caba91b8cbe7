// The branch registry of this installation: the rows of table branches,
// the creation of a remote branch (its code, identity, secret and a zero
// stock line for every variant) and the overview of every branch with
// today's sales, open registers and units in stock.
//
// Rule functions: they run on the caller's store under the lock the command
// boundary holds, and never lock themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/record.h"
#include "auth/roles.h"
#include "branches/branch_records.h"
#include "db/store.h"

namespace carbunex {

inline constexpr const char* kBranchNameRequiredText = "El nombre de la sucursal es obligatorio.";
inline constexpr const char* kBranchNotFoundText = "Sucursal no encontrada.";

// One row of table branches as stored.
struct BranchRow {
  std::int64_t id = 0;
  std::string branch_uuid;
  std::string code;
  std::string name;
  std::string city;
  std::string address;
  bool is_local = false;
  std::string sync_secret;
  std::optional<std::string> last_import_at;
  std::string created_at;
};
constexpr auto fields(const BranchRow*) {
  using R = BranchRow;
  return record("BranchRow", field("id", &R::id), field("branch_uuid", &R::branch_uuid), field("code", &R::code),
                field("name", &R::name), field("city", &R::city), field("address", &R::address),
                field("is_local", &R::is_local), field("sync_secret", &R::sync_secret),
                field("last_import_at", &R::last_import_at), field("created_at", &R::created_at));
}

// Local branch first, then by id; a row that does not read is left out.
Outcome<std::vector<BranchRow>> load_branch_rows(const Connection& conn);

// "SUC-" and the number, zero-padded to at least two digits.
std::string branch_code_for(std::int64_t number);

// Owner only. Makes the local row first when it is missing; the branch, its
// stock lines and the audit row are written in one transaction.
Outcome<BranchSummaryDto> create_branch(const Store& store, const ActiveUser& user, const CreateBranchInput& input);

// Owner or supervisor. A supervisor gets the secrets of remote branches as
// the empty text: with one of them anybody could read and forge that
// branch's packages.
Outcome<std::vector<BranchSummaryDto>> list_branches_summary(const Store& store, const ActiveUser& user);

}  // namespace carbunex
