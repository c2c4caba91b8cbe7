// The catalogue the head office sends to a branch: the snapshot records of
// categories, users (with their PIN hashes, so the same PINs work there)
// and products with their variants; the payloads of the branch_init and
// catalog_update packages; the loaders that read the snapshots from the
// store database; and the two builders that assemble one branch's payload
// and seal it. Nothing here writes to the database.
//
// Rule functions on the caller's connection, under the lock the caller
// holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/record.h"
#include "branches/payload_json.h"
#include "db/sqlite.h"

namespace carbunex {

struct CatalogCategorySnapshot {
  std::string sync_uuid;
  std::string name;
  std::string created_at;
  bool operator==(const CatalogCategorySnapshot&) const = default;
};
constexpr auto fields(const CatalogCategorySnapshot*) {
  using R = CatalogCategorySnapshot;
  return record("CatalogCategorySnapshot", field("sync_uuid", &R::sync_uuid), field("name", &R::name),
                field("created_at", &R::created_at));
}

struct CatalogUserSnapshot {
  std::string sync_uuid;
  std::string full_name;
  std::string role;  // owner, supervisor, cashier or seller, as stored
  std::string pin_hash;
  bool must_change_pin = false;
  double commission_pct = 0.0;
  bool active = true;
  std::string created_at;
  bool operator==(const CatalogUserSnapshot&) const = default;
};
constexpr auto fields(const CatalogUserSnapshot*) {
  using R = CatalogUserSnapshot;
  return record("CatalogUserSnapshot", field("sync_uuid", &R::sync_uuid), field("full_name", &R::full_name),
                field("role", &R::role), field("pin_hash", &R::pin_hash),
                field("must_change_pin", &R::must_change_pin), field("commission_pct", &R::commission_pct),
                field("active", &R::active), field("created_at", &R::created_at));
}

struct CatalogVariantSnapshot {
  std::string sync_uuid;
  std::string sku;
  std::optional<std::string> barcode;
  std::string size;
  std::string color;
  std::int32_t stock = 0;
  std::int32_t min_stock = 0;
  bool operator==(const CatalogVariantSnapshot&) const = default;
};
constexpr auto fields(const CatalogVariantSnapshot*) {
  using R = CatalogVariantSnapshot;
  return record("CatalogVariantSnapshot", field("sync_uuid", &R::sync_uuid), field("sku", &R::sku),
                field("barcode", &R::barcode), field("size", &R::size), field("color", &R::color),
                field("stock", &R::stock), field("min_stock", &R::min_stock));
}

struct CatalogProductSnapshot {
  std::string sync_uuid;
  std::string name;
  std::string category;
  std::string brand;
  double cost_usd = 0.0;
  double price_list1_usd = 0.0;
  std::optional<double> price_list2_usd;
  std::string wholesale_mode;
  std::optional<std::int32_t> wholesale_min_qty;
  std::optional<double> wholesale_price1_usd;
  std::optional<double> wholesale_price2_usd;
  bool active = true;
  std::string created_at;
  std::vector<CatalogVariantSnapshot> variants;
  bool operator==(const CatalogProductSnapshot&) const = default;
};
constexpr auto fields(const CatalogProductSnapshot*) {
  using R = CatalogProductSnapshot;
  return record("CatalogProductSnapshot", field("sync_uuid", &R::sync_uuid), field("name", &R::name),
                field("category", &R::category), field("brand", &R::brand), field("cost_usd", &R::cost_usd),
                field("price_list1_usd", &R::price_list1_usd), field("price_list2_usd", &R::price_list2_usd),
                field("wholesale_mode", &R::wholesale_mode), field("wholesale_min_qty", &R::wholesale_min_qty),
                field("wholesale_price1_usd", &R::wholesale_price1_usd),
                field("wholesale_price2_usd", &R::wholesale_price2_usd), field("active", &R::active),
                field("created_at", &R::created_at), field("variants", &R::variants));
}

struct BranchInitPayload {
  std::string branch_uuid;
  std::string branch_code;
  std::string branch_name;
  std::string city;
  std::string address;
  std::string sync_secret;
  AnyJson settings;
  std::vector<CatalogCategorySnapshot> categories;
  std::vector<CatalogUserSnapshot> users;
  std::vector<CatalogProductSnapshot> products;
  bool operator==(const BranchInitPayload&) const = default;
};
constexpr auto fields(const BranchInitPayload*) {
  using R = BranchInitPayload;
  return record("BranchInitPayload", field("branch_uuid", &R::branch_uuid), field("branch_code", &R::branch_code),
                field("branch_name", &R::branch_name), field("city", &R::city), field("address", &R::address),
                field("sync_secret", &R::sync_secret), field("settings", &R::settings),
                field("categories", &R::categories), field("users", &R::users), field("products", &R::products));
}

struct CatalogUpdatePayload {
  std::string branch_code;
  AnyJson settings;
  std::vector<CatalogCategorySnapshot> categories;
  std::vector<CatalogUserSnapshot> users;
  std::vector<CatalogProductSnapshot> products;
  bool operator==(const CatalogUpdatePayload&) const = default;
};
constexpr auto fields(const CatalogUpdatePayload*) {
  using R = CatalogUpdatePayload;
  return record("CatalogUpdatePayload", field("branch_code", &R::branch_code), field("settings", &R::settings),
                field("categories", &R::categories), field("users", &R::users), field("products", &R::products));
}

// Every row in id order, inactive ones included; a row that does not read
// is left out, a failing statement is its database text.
Outcome<std::vector<CatalogCategorySnapshot>> load_catalog_categories(const Connection& conn);
Outcome<std::vector<CatalogUserSnapshot>> load_catalog_users(const Connection& conn);
// With a target branch each variant carries the stock assigned to that
// branch (0 without a line); without one, this installation's own stock.
Outcome<std::vector<CatalogProductSnapshot>> load_catalog_products(const Connection& conn,
                                                                   std::optional<std::int64_t> target_branch);

struct CatalogUpdatePackage {
  std::string branch_code;
  std::string branch_name;
  std::vector<std::uint8_t> package;
};
struct BranchInitPackage {
  std::string branch_code;
  std::string branch_name;
  std::vector<std::uint8_t> package;
  std::uint64_t product_count = 0;
};

// "Sucursal no encontrada." for an id without a readable row.
Outcome<CatalogUpdatePackage> build_catalog_update_package(const Connection& conn, std::int64_t branch_id);
Outcome<BranchInitPackage> build_branch_init_package(const Connection& conn, std::int64_t branch_id);

}  // namespace carbunex
