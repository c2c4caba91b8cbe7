// Records of the branches screen and of the package commands: the argument
// of create_branch, one branch of the overview, one stock line of a branch
// (also the stock snapshot row of a branch report), and the results of the
// package export and import. Declared once (base/record.h) for their strict
// decoders (object by key or array in declared order; all fields required
// except the optional ones) and their page encoders (declared order). Pure
// values: safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/record.h"

namespace carbunex {

struct CreateBranchInput {
  std::string name;
  std::string city;
  std::string address;

  bool operator==(const CreateBranchInput&) const = default;
};
constexpr auto fields(const CreateBranchInput*) {
  return record("CreateBranchInput", field("name", &CreateBranchInput::name), field("city", &CreateBranchInput::city),
                field("address", &CreateBranchInput::address));
}

struct BranchSummaryDto {
  std::int64_t id = 0;
  std::string branch_uuid;
  std::string code;
  std::string name;
  std::string city;
  std::string address;
  bool is_local = false;
  std::string sync_secret;  // empty for a caller that may not see it
  std::optional<std::string> last_import_at;
  std::string created_at;
  std::int64_t today_sales_count = 0;
  double today_sales_usd = 0.0;
  std::int64_t open_registers_count = 0;
  std::int64_t total_units_stock = 0;

  bool operator==(const BranchSummaryDto&) const = default;
};
constexpr auto fields(const BranchSummaryDto*) {
  using R = BranchSummaryDto;
  return record("BranchSummaryDto", field("id", &R::id), field("branch_uuid", &R::branch_uuid),
                field("code", &R::code), field("name", &R::name), field("city", &R::city),
                field("address", &R::address), field("is_local", &R::is_local),
                field("sync_secret", &R::sync_secret), field("last_import_at", &R::last_import_at),
                field("created_at", &R::created_at), field("today_sales_count", &R::today_sales_count),
                field("today_sales_usd", &R::today_sales_usd),
                field("open_registers_count", &R::open_registers_count),
                field("total_units_stock", &R::total_units_stock));
}

struct BranchInventoryItemDto {
  std::string variant_uuid;
  std::string product_name;
  std::string category;
  std::string sku;
  std::string size;
  std::string color;
  double price_list1_usd = 0.0;
  std::int32_t stock = 0;
  std::string updated_at;

  bool operator==(const BranchInventoryItemDto&) const = default;
};
constexpr auto fields(const BranchInventoryItemDto*) {
  using R = BranchInventoryItemDto;
  return record("BranchInventoryItemDto", field("variant_uuid", &R::variant_uuid),
                field("product_name", &R::product_name), field("category", &R::category), field("sku", &R::sku),
                field("size", &R::size), field("color", &R::color), field("price_list1_usd", &R::price_list1_usd),
                field("stock", &R::stock), field("updated_at", &R::updated_at));
}

struct ExportPackageDto {
  std::string filename;
  std::string saved_path;
  std::string base64_data;
  std::string summary;

  bool operator==(const ExportPackageDto&) const = default;
};
constexpr auto fields(const ExportPackageDto*) {
  using R = ExportPackageDto;
  return record("ExportPackageDto", field("filename", &R::filename), field("saved_path", &R::saved_path),
                field("base64_data", &R::base64_data), field("summary", &R::summary));
}

struct ImportPackageResultDto {
  std::string kind;
  std::string branch_code;
  std::string branch_name;
  std::int64_t sales_imported = 0;
  std::int64_t registers_imported = 0;
  std::int64_t products_updated = 0;
  std::string summary;

  bool operator==(const ImportPackageResultDto&) const = default;
};
constexpr auto fields(const ImportPackageResultDto*) {
  using R = ImportPackageResultDto;
  return record("ImportPackageResultDto", field("kind", &R::kind), field("branch_code", &R::branch_code),
                field("branch_name", &R::branch_name), field("sales_imported", &R::sales_imported),
                field("registers_imported", &R::registers_imported),
                field("products_updated", &R::products_updated), field("summary", &R::summary));
}

}  // namespace carbunex
