#include "branches/payload_json.h"

#include "base/strict_json.h"

namespace carbunex {

AnyJson AnyJson::of(const Json& v) { return AnyJson{v.dump(-1, ' ', false, Json::error_handler_t::replace)}; }

Json AnyJson::value() const { return Json::parse(text, nullptr, false); }

std::string decode_field(const Json& v, AnyJson& out) {
  out = AnyJson::of(v);
  return {};
}

// nlohmann::json keeps its members sorted; read back in order, that is the
// order the value is written in.
void to_json(OrderedJson& j, const AnyJson& v) {
  j = OrderedJson::parse(v.text, nullptr, false);
}

// Deeper nesting than any payload has is refused before it can exhaust the
// stack of the recursive reader.
Outcome<Json> parse_payload_json(std::string_view text) { return parse_strict_json(text, 64); }

std::string payload_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace carbunex
