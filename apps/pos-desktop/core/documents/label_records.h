// Argument record of the barcode label commands: which variants to label,
// how many labels of each, the output format and what each label shows.
// Strict decoder (object by key or array in declared order; a negative
// quantity is refused here, a zero one is left to the command) and the RPC
// parameter encoder (sorted keys). Pure values: safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/json_decode.h"

namespace carbunex {

struct LabelPrintRequestItem {
  std::int64_t variant_id = 0;
  std::uint64_t qty = 0;  // labels to print

  bool operator==(const LabelPrintRequestItem&) const = default;
};
std::string decode_field(const Json& v, LabelPrintRequestItem& out);
Json to_rpc_json(const LabelPrintRequestItem& in);

struct LabelPrintRequest {
  std::vector<LabelPrintRequestItem> items;
  std::string format;  // thermal_raw, thermal_pdf or carta
  bool include_price = false;
  bool include_store_name = false;

  bool operator==(const LabelPrintRequest&) const = default;
};
std::string decode_field(const Json& v, LabelPrintRequest& out);
Json to_rpc_json(const LabelPrintRequest& in);

}  // namespace carbunex
