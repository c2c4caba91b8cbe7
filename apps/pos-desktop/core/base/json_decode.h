// Strict decoding of JSON values into the core's records, shared by command
// arguments, RPC parameters and replies. A decoder returns the empty text on
// success or a detail that says what was wrong ("invalid type: string \"5\",
// expected i64", "missing field `qty`"); callers wrap the detail in their own
// message. Integers never come from floats or strings, numbers never from
// strings, texts never from numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace carbunex {

using Json = nlohmann::json;

// The value types every handler of Json::sax_parse must name; a handler
// derives from this rather than spelling them out.
struct JsonSaxTypes {
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;
};
using OrderedJson = nlohmann::ordered_json;

// How a JSON value is named in a detail: string "x", integer `5`, null, ...
std::string describe_json(const Json& v);
std::string invalid_type(const Json& v, std::string_view expected);

std::string decode_field(const Json& v, std::string& out);
std::string decode_field(const Json& v, std::int64_t& out);
std::string decode_field(const Json& v, std::int32_t& out);
std::string decode_field(const Json& v, std::uint16_t& out);
std::string decode_field(const Json& v, std::uint32_t& out);
std::string decode_field(const Json& v, std::uint64_t& out);
std::string decode_field(const Json& v, double& out);
std::string decode_field(const Json& v, bool& out);

// Declared before either is defined so that each can hold the other
// (optional lists, lists of optionals).
template <class T>
std::string decode_field(const Json& v, std::optional<T>& out);
template <class T>
std::string decode_field(const Json& v, std::vector<T>& out);

// null reads as none.
template <class T>
std::string decode_field(const Json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  std::string err = decode_field(v, value);
  if (err.empty()) out = std::move(value);
  return err;
}

template <class T>
std::string decode_field(const Json& v, std::vector<T>& out) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  out.clear();
  // Reserve no more than about 1 MiB of records up front.
  std::size_t cap = (1u << 20) / (sizeof(T) == 0 ? 1 : sizeof(T));
  out.reserve(v.size() < cap ? v.size() : cap);
  for (const auto& el : v) {
    T item{};
    std::string err = decode_field(el, item);
    if (!err.empty()) return err;
    out.push_back(std::move(item));
  }
  return {};
}

// Reads one record from an object (by key) or an array (by position). Call
// field() once per field in declared order, then finish():
//
//   RecordReader r(v, "CartLineRequest", 2);
//   r.field("variant_id", out.variant_id).field("qty", out.qty);
//   return r.finish();
class RecordReader {
 public:
  RecordReader(const Json& v, std::string_view record_name, std::size_t field_count);

  template <class T>
  RecordReader& field(std::string_view key, T& out) {
    const Json* value = next(key, is_optional<T>::value);
    if (value != nullptr && error_.empty()) {
      std::string err = decode_field(*value, out);
      if (!err.empty()) error_ = std::move(err);
    } else if constexpr (is_optional<T>::value) {
      out.reset();  // an absent optional field is none, also in a reused record
    }
    return *this;
  }

  // A required-in-array field that reads as a default when the object lacks it.
  template <class T>
  RecordReader& field_or(std::string_view key, T& out, T fallback) {
    out = fallback;
    const Json* value = next(key, true);
    if (value != nullptr && error_.empty()) {
      std::string err = decode_field(*value, out);
      if (!err.empty()) error_ = std::move(err);
    }
    return *this;
  }

  // An optional field added after the array form was fixed: read from an
  // object by name only; an array never carries it.
  template <class T>
  RecordReader& later_field(std::string_view key, std::optional<T>& out) {
    out.reset();
    if (!error_.empty() || !v_.is_object()) return *this;
    auto it = v_.find(std::string(key));
    if (it == v_.end()) return *this;
    std::string err = decode_field(*it, out);
    if (!err.empty()) error_ = std::move(err);
    return *this;
  }

  // The first fault met, or the empty text.
  std::string finish() const { return error_; }

 private:
  template <class T> struct is_optional : std::false_type {};
  template <class T> struct is_optional<std::optional<T>> : std::true_type {};

  // The value of the next field, or nullptr when absent (optional fields
  // then stay none; a required one records the missing-field detail).
  const Json* next(std::string_view key, bool optional);

  const Json& v_;
  std::size_t index_ = 0;
  std::string error_;
};

}  // namespace carbunex
