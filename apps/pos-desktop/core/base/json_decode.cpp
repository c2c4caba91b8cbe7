/*
 * Decodes nlohmann JSON values into typed fields, returning the empty text on success or a detail
 * naming the value and the expected type. Integers are range-checked for their target width, and
 * doubles accept any JSON number. RecordReader reads one record either by position from an array
 * or by key from an object, and keeps the first fault it meets. A length or type fault found by
 * its constructor turns every later field into a no-op.
 */
#include "base/json_decode.h"

#include <limits>

namespace carbunex {

// Integers are printed from their stored signedness, and strings through dump, so they appear
// quoted and escaped.
std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + describe_json(v) + ", expected " + std::string(expected);
}

namespace {

// The library stores non-negative integers as unsigned and negative ones as signed, so both kinds
// are checked. Example: 70000 into u16 exceeds 65535 and gives "invalid value: integer `70000`,
// expected u16"; a float such as 5.0 is neither kind and gets an invalid type.
template <class Int>
std::string decode_integer(const Json& v, Int& out, std::string_view name) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      return "invalid value: integer `" + std::to_string(u) + "`, expected " + std::string(name);
    }
    out = static_cast<Int>(u);
    return {};
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if constexpr (std::is_signed_v<Int>) {
      if (i < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
          i > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
        return "invalid value: integer `" + std::to_string(i) + "`, expected " + std::string(name);
      }
    } else {
      // For an unsigned target a negative value is refused before the cast, so -1 for u32 is an
      // error rather than a wrapped value.
      if (i < 0 || static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
        return "invalid value: integer `" + std::to_string(i) + "`, expected " + std::string(name);
      }
    }
    out = static_cast<Int>(i);
    return {};
  }
  return invalid_type(v, name);
}

}  // namespace

std::string decode_field(const Json& v, std::string& out) {
  if (!v.is_string()) return invalid_type(v, "a string");
  out = v.get<std::string>();
  return {};
}
std::string decode_field(const Json& v, std::int64_t& out) { return decode_integer(v, out, "i64"); }
std::string decode_field(const Json& v, std::int32_t& out) { return decode_integer(v, out, "i32"); }
std::string decode_field(const Json& v, std::uint16_t& out) { return decode_integer(v, out, "u16"); }
std::string decode_field(const Json& v, std::uint32_t& out) { return decode_integer(v, out, "u32"); }
std::string decode_field(const Json& v, std::uint64_t& out) { return decode_integer(v, out, "u64"); }

std::string decode_field(const Json& v, double& out) {
  // is_number also accepts integers, so 5 decodes as 5.0.
  if (!v.is_number()) return invalid_type(v, "f64");
  out = v.get<double>();
  return {};
}

std::string decode_field(const Json& v, bool& out) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  out = v.get<bool>();
  return {};
}

// The array form must hold exactly field_count elements; the object form is checked key by key;
// anything else is an invalid type.
RecordReader::RecordReader(const Json& v, std::string_view record_name, std::size_t field_count) : v_(v) {
  std::string expected = "struct " + std::string(record_name);
  if (v.is_array()) {
    if (v.size() != field_count) {
      error_ = "invalid length " + std::to_string(v.size()) + ", expected " + expected + " with " +
               std::to_string(field_count) + " elements";
    }
  } else if (!v.is_object()) {
    error_ = invalid_type(v, expected);
  }
}

const Json* RecordReader::next(std::string_view key, bool optional) {
  // The index advances on every call, even after a fault, so positions follow the declared field
  // order. The number of field calls must stay within field_count, because array access by i is
  // unchecked.
  std::size_t i = index_++;
  if (!error_.empty()) return nullptr;
  // Arrays ignore the key and the optional flag: every position must be present, as the length
  // check ensures.
  if (v_.is_array()) return &v_[i];
  auto it = v_.find(std::string(key));
  if (it == v_.end()) {
    // An absent optional field records no fault; the caller resets the field itself.
    if (!optional) error_ = "missing field `" + std::string(key) + "`";
    return nullptr;
  }
  return &*it;
}

}  // namespace carbunex
