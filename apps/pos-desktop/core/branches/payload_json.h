// The JSON text of package payloads. Payload records are declared once
// (base/record.h) and written compact, members in declared order, optional
// values as null. Reading is strict: one JSON value with nothing but white
// space after it, no key given twice in one object ("duplicate field `k`"),
// then the record's own decoder (keys it does not know are skipped, a
// missing required key is "missing field `k`").
//
// Pure functions over values: any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/outcome.h"
#include "base/record.h"

namespace carbunex {

// A member that may hold any JSON value (the settings object of a
// catalogue payload), carried as its compact text (sorted keys) so that the
// record stays a literal type.
struct AnyJson {
  std::string text = "null";
  Json value() const;
  static AnyJson of(const Json& v);
  bool operator==(const AnyJson&) const = default;
};
std::string decode_field(const Json& v, AnyJson& out);
void to_json(OrderedJson& j, const AnyJson& v);

// One JSON value, duplicate keys refused; the reader's own text otherwise.
Outcome<Json> parse_payload_json(std::string_view text);

// Compact UTF-8 text; a byte that is not UTF-8 is written as U+FFFD.
std::string payload_text(const OrderedJson& value);

template <DeclaredRecord T>
std::string write_payload(const T& value) {
  return payload_text(to_json(value));
}

template <DeclaredRecord T>
Outcome<T> read_payload(std::string_view text) {
  auto parsed = parse_payload_json(text);
  if (!parsed) return fail(parsed.error());
  T out{};
  std::string err = decode_field(*parsed, out);
  if (!err.empty()) return fail(err);
  return out;
}

}  // namespace carbunex
