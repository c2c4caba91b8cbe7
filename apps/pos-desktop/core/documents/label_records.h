// Records of the barcode labels. The request the page sends: which variants
// to label, how many labels of each, the output format and what each label
// shows (a negative quantity is refused by the decoder, a zero one is left
// to the command). The label bundle the store database gives for it (also
// the reply of the RPC method get_label_print_bundle): the store name and,
// per variant, its code, names, list-1 price and copies.
// Pure values: safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/record.h"

namespace carbunex {

struct LabelPrintRequestItem {
  std::int64_t variant_id = 0;
  std::uint64_t qty = 0;  // labels to print

  bool operator==(const LabelPrintRequestItem&) const = default;
};
constexpr auto fields(const LabelPrintRequestItem*) {
  return record("LabelPrintRequestItem", field("variant_id", &LabelPrintRequestItem::variant_id),
                field("qty", &LabelPrintRequestItem::qty));
}

struct LabelPrintRequest {
  std::vector<LabelPrintRequestItem> items;
  std::string format;  // thermal_raw, thermal_pdf or carta
  bool include_price = false;
  bool include_store_name = false;

  bool operator==(const LabelPrintRequest&) const = default;
};
constexpr auto fields(const LabelPrintRequest*) {
  return record("LabelPrintRequest", field("items", &LabelPrintRequest::items),
                field("format", &LabelPrintRequest::format).ts("'thermal_raw' | 'thermal_pdf' | 'carta' | string"),
                field("include_price", &LabelPrintRequest::include_price),
                field("include_store_name", &LabelPrintRequest::include_store_name));
}

struct LabelBundleItemDto {
  std::int64_t variant_id = 0;
  std::string code;  // barcode, or the SKU when there is none
  std::string product_name;
  std::string variant_label;  // "M / Rojo", or "Única"
  double price_usd = 0.0;     // list 1
  std::uint64_t qty = 0;      // copies, at most 500

  bool operator==(const LabelBundleItemDto&) const = default;
};
constexpr auto fields(const LabelBundleItemDto*) {
  return record("LabelBundleItemDto", field("variant_id", &LabelBundleItemDto::variant_id),
                field("code", &LabelBundleItemDto::code), field("product_name", &LabelBundleItemDto::product_name),
                field("variant_label", &LabelBundleItemDto::variant_label),
                field("price_usd", &LabelBundleItemDto::price_usd), field("qty", &LabelBundleItemDto::qty));
}

struct LabelPrintBundleDto {
  std::string store_name;
  std::vector<LabelBundleItemDto> items;

  bool operator==(const LabelPrintBundleDto&) const = default;
};
constexpr auto fields(const LabelPrintBundleDto*) {
  return record("LabelPrintBundleDto", field("store_name", &LabelPrintBundleDto::store_name),
                field("items", &LabelPrintBundleDto::items));
}

}  // namespace carbunex
