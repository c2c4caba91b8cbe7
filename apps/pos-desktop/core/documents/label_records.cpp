/*
 * JSON decoding and encoding of the two label request records. Each decoder fills a reset value
 * through RecordReader and returns its error text, which is empty on success.
 */
#include "documents/label_records.h"

namespace carbunex {

std::string decode_field(const Json& v, LabelPrintRequestItem& out) {
  out = {};
  RecordReader r(v, "LabelPrintRequestItem", 2);
  r.field("variant_id", out.variant_id).field("qty", out.qty);
  return r.finish();
}

Json to_rpc_json(const LabelPrintRequestItem& in) { return Json{{"variant_id", in.variant_id}, {"qty", in.qty}}; }

// A failure in any item, such as a negative qty, fails the whole request with that item's message.
std::string decode_field(const Json& v, LabelPrintRequest& out) {
  out = {};
  RecordReader r(v, "LabelPrintRequest", 4);
  r.field("items", out.items)
      .field("format", out.format)
      .field("include_price", out.include_price)
      .field("include_store_name", out.include_store_name);
  return r.finish();
}

Json to_rpc_json(const LabelPrintRequest& in) {
  Json items = Json::array();
  // Items go through the item encoder, so the request's JSON and the item's JSON stay in the same
  // shape.
  for (const auto& item : in.items) items.push_back(to_rpc_json(item));
  return Json{{"items", std::move(items)},
              {"format", in.format},
              {"include_price", in.include_price},
              {"include_store_name", in.include_store_name}};
}

}  // namespace carbunex
