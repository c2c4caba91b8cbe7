// Argument records of the catalogue commands: a product with its variants
// (read by the product list and sent whole by the product editor), a
// merchandise entry with its lines, and one row of a bulk import. Each is
// declared once below; its strict decoder (object by key or array in
// declared order), the page encoder (declared order), the RPC encoder
// (sorted keys, absent optionals as null) and the page's TypeScript come
// from that declaration (base/record.h).
// Pure values: safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/record.h"

namespace carbunex {

struct ProductVariantDto {
  std::optional<std::int64_t> id;  // none: not saved yet
  std::string sku;                 // empty: the core generates one
  std::optional<std::string> barcode;
  std::string size;
  std::string color;
  std::int32_t stock = 0;
  std::int32_t min_stock = 0;
  // The stock the form was loaded with. When given, a save moves the stored
  // stock by (stock - loaded_stock) only, so sales made on another register
  // since the form was loaded are kept; none sets `stock` as it is.
  std::optional<std::int32_t> loaded_stock;

  bool operator==(const ProductVariantDto&) const = default;
};
constexpr auto fields(const ProductVariantDto*) {
  using R = ProductVariantDto;
  return record("ProductVariantDto", field("id", &R::id), field("sku", &R::sku), field("barcode", &R::barcode),
                field("size", &R::size), field("color", &R::color), field("stock", &R::stock),
                field("min_stock", &R::min_stock), field("loaded_stock", &R::loaded_stock).added_later());
}

struct ProductWithVariantsDto {
  std::optional<std::int64_t> id;  // none: creates a product
  std::string name;
  std::string category;
  std::string brand;
  double cost_usd = 0.0;
  double price_list1_usd = 0.0;
  std::optional<double> price_list2_usd;
  std::string wholesale_mode;  // "none", "unit" or "pack"
  std::optional<std::int32_t> wholesale_min_qty;
  std::optional<double> wholesale_price1_usd;
  std::optional<double> wholesale_price2_usd;
  bool active = true;
  std::vector<ProductVariantDto> variants;

  bool operator==(const ProductWithVariantsDto&) const = default;
};
constexpr auto fields(const ProductWithVariantsDto*) {
  using R = ProductWithVariantsDto;
  return record("ProductWithVariantsDto", field("id", &R::id), field("name", &R::name),
                field("category", &R::category), field("brand", &R::brand), field("cost_usd", &R::cost_usd),
                field("price_list1_usd", &R::price_list1_usd), field("price_list2_usd", &R::price_list2_usd),
                field("wholesale_mode", &R::wholesale_mode).ts("WholesaleMode | string"),
                field("wholesale_min_qty", &R::wholesale_min_qty),
                field("wholesale_price1_usd", &R::wholesale_price1_usd),
                field("wholesale_price2_usd", &R::wholesale_price2_usd), field("active", &R::active),
                field("variants", &R::variants));
}

struct MerchandiseEntryItemInput {
  std::int64_t variant_id = 0;
  std::int32_t qty_added = 0;
  std::optional<double> new_cost_usd;  // none keeps the cost

  bool operator==(const MerchandiseEntryItemInput&) const = default;
};
constexpr auto fields(const MerchandiseEntryItemInput*) {
  using R = MerchandiseEntryItemInput;
  return record("MerchandiseEntryItemInput", field("variant_id", &R::variant_id), field("qty_added", &R::qty_added),
                field("new_cost_usd", &R::new_cost_usd));
}

struct RecordMerchandiseEntryRequest {
  std::string supplier_note;
  std::vector<MerchandiseEntryItemInput> items;

  bool operator==(const RecordMerchandiseEntryRequest&) const = default;
};
constexpr auto fields(const RecordMerchandiseEntryRequest*) {
  using R = RecordMerchandiseEntryRequest;
  return record("RecordMerchandiseEntryRequest", field("supplier_note", &R::supplier_note),
                field("items", &R::items));
}

struct BulkImportProductRow {
  std::string name;
  std::optional<std::string> sku;
  std::optional<std::string> barcode;
  std::optional<std::string> category;
  std::optional<std::string> brand;
  // A blank cell travels as none: a new product takes the default, an
  // updated one keeps what it has (cost, stock and the optional texts).
  std::optional<double> cost_usd;
  double price_list1_usd = 0.0;
  std::optional<double> price_list2_usd;
  std::optional<std::string> size;
  std::optional<std::string> color;
  std::optional<std::int32_t> stock;
  std::optional<std::int32_t> min_stock;

  bool operator==(const BulkImportProductRow&) const = default;
};
constexpr auto fields(const BulkImportProductRow*) {
  using R = BulkImportProductRow;
  return record("BulkImportProductRow", field("name", &R::name), field("sku", &R::sku), field("barcode", &R::barcode),
                field("category", &R::category), field("brand", &R::brand), field("cost_usd", &R::cost_usd),
                field("price_list1_usd", &R::price_list1_usd), field("price_list2_usd", &R::price_list2_usd),
                field("size", &R::size), field("color", &R::color), field("stock", &R::stock),
                field("min_stock", &R::min_stock));
}

}  // namespace carbunex
