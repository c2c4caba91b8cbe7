/*
 * Reads and writes NormalizedPayment as a two-element array, with the payment line first and its
 * dollar equivalent second, and not as a keyed record.
 */
#include "sales/sale_records.h"

namespace carbunex {

std::string decode_field(const Json& v, NormalizedPayment& out) {
  // The output is reset first, so a decode that fails leaves no fields from an earlier value.
  out = {};
  if (!v.is_array() || v.size() != 2) return invalid_type(v, "a tuple of size 2");
  if (auto err = decode_field(v[0], out.line); !err.empty()) return err;
  return decode_field(v[1], out.usd_eq);
}

void to_json(OrderedJson& j, const NormalizedPayment& v) {
  j = OrderedJson::array({page_value(v.line), page_value(v.usd_eq)});
}

void to_json(Json& j, const NormalizedPayment& v) { j = Json::array({rpc_value(v.line), rpc_value(v.usd_eq)}); }

}  // namespace carbunex
