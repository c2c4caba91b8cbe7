// Argument records of the catalogue commands: a product with its variants
// (read by the product list and sent whole by the product editor), a
// merchandise entry with its lines, and one row of a bulk import. Each has a
// strict decoder (object by key or array in declared order), the RPC
// parameter encoder (sorted keys, absent optionals as null) and, for the
// product records the page gets back, the page encoder in declared order.
// Pure values: safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/json_decode.h"

namespace carbunex {

struct ProductVariantDto {
  std::optional<std::int64_t> id;  // none: not saved yet
  std::string sku;                 // empty: the core generates one
  std::optional<std::string> barcode;
  std::string size;
  std::string color;
  std::int32_t stock = 0;
  std::int32_t min_stock = 0;

  bool operator==(const ProductVariantDto&) const = default;
};
std::string decode_field(const Json& v, ProductVariantDto& out);
Json to_rpc_json(const ProductVariantDto& in);
OrderedJson to_json(const ProductVariantDto& in);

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
std::string decode_field(const Json& v, ProductWithVariantsDto& out);
Json to_rpc_json(const ProductWithVariantsDto& in);
OrderedJson to_json(const ProductWithVariantsDto& in);

struct MerchandiseEntryItemInput {
  std::int64_t variant_id = 0;
  std::int32_t qty_added = 0;
  std::optional<double> new_cost_usd;  // none keeps the cost

  bool operator==(const MerchandiseEntryItemInput&) const = default;
};
std::string decode_field(const Json& v, MerchandiseEntryItemInput& out);
Json to_rpc_json(const MerchandiseEntryItemInput& in);

struct RecordMerchandiseEntryRequest {
  std::string supplier_note;
  std::vector<MerchandiseEntryItemInput> items;

  bool operator==(const RecordMerchandiseEntryRequest&) const = default;
};
std::string decode_field(const Json& v, RecordMerchandiseEntryRequest& out);
Json to_rpc_json(const RecordMerchandiseEntryRequest& in);

struct BulkImportProductRow {
  std::string name;
  std::optional<std::string> sku;
  std::optional<std::string> barcode;
  std::optional<std::string> category;
  std::optional<std::string> brand;
  double cost_usd = 0.0;
  double price_list1_usd = 0.0;
  std::optional<double> price_list2_usd;
  std::optional<std::string> size;
  std::optional<std::string> color;
  std::int32_t stock = 0;
  std::optional<std::int32_t> min_stock;

  bool operator==(const BulkImportProductRow&) const = default;
};
std::string decode_field(const Json& v, BulkImportProductRow& out);
Json to_rpc_json(const BulkImportProductRow& in);

}  // namespace carbunex
