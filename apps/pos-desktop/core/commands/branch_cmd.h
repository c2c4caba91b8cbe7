// The commands of the branches screen and of the branch packages: the
// overview, creating a branch, a branch's stock and sales, exporting a
// package and importing one (also from the login screen). They always run
// on this machine, on its own database. The argument records live here; the
// descriptors are branch_commands().
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/record.h"
#include "branches/branch_records.h"

namespace carbunex {

inline constexpr const char* kReportImportLoginText =
    "Inicie sesión como Dueño o Supervisor para importar reportes de sucursal.";
inline constexpr const char* kCatalogImportLoginText =
    "Inicie sesión como Dueño o Supervisor para importar actualizaciones de catálogo.";

struct CreateBranchArgs {
  CreateBranchInput input;
};
constexpr auto fields(const CreateBranchArgs*) {
  return record("CreateBranchArgs", field("input", &CreateBranchArgs::input));
}

struct BranchIdArgs {
  std::int64_t branch_id = 0;
};
constexpr auto fields(const BranchIdArgs*) {
  return record("BranchIdArgs", field("branch_id", &BranchIdArgs::branch_id));
}

struct SetBranchStockArgs {
  std::int64_t branch_id = 0;
  std::string variant_uuid;
  std::int32_t stock = 0;
};
constexpr auto fields(const SetBranchStockArgs*) {
  using R = SetBranchStockArgs;
  return record("SetBranchStockArgs", field("branch_id", &R::branch_id), field("variant_uuid", &R::variant_uuid),
                field("stock", &R::stock));
}

struct ListBranchSalesArgs {
  std::string branch_code;
  std::optional<std::int64_t> limit;
};
constexpr auto fields(const ListBranchSalesArgs*) {
  return record("ListBranchSalesArgs", field("branch_code", &ListBranchSalesArgs::branch_code),
                field("limit", &ListBranchSalesArgs::limit));
}

struct ExportBranchPackageArgs {
  std::string kind;
  std::optional<std::int64_t> branch_id;
};
constexpr auto fields(const ExportBranchPackageArgs*) {
  return record("ExportBranchPackageArgs", field("kind", &ExportBranchPackageArgs::kind),
                field("branch_id", &ExportBranchPackageArgs::branch_id));
}

struct ImportBranchPackageArgs {
  std::string base64_data;
};
constexpr auto fields(const ImportBranchPackageArgs*) {
  return record("ImportBranchPackageArgs", field("base64_data", &ImportBranchPackageArgs::base64_data));
}

}  // namespace carbunex
