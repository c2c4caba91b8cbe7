// Records declared once. A record of the command interface lists its fields
// in one function found by argument-dependent lookup:
//
//   constexpr auto fields(const CartLineRequest*) {
//     return record("CartLineRequest", field("variant_id", &CartLineRequest::variant_id),
//                   field("qty", &CartLineRequest::qty));
//   }
//
// From that list come the strict decoder (object by key or array in
// declared order; decode_field), the page encoder (declared field order,
// numbers that are not finite as null; to_json), the RPC encoder (sorted
// keys, absent optionals as null; to_rpc_json) and the page's TypeScript
// interface (typescript_interface). A new field is one line.
//
// A field marked `.added_later()` was added after peers and stored files
// were written: it must be optional, an object may lack it, the array form
// does not carry it, and both encoders leave it out while it is none, so
// what an older peer sends and receives is unchanged.
//
// Pure templates over values: safe from any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/json_decode.h"

namespace carbunex {

// One field: its name as it travels, the member, and how it reads when an
// object lacks it (`fallback`, for a field added after files were written).
template <class R, class T>
struct Field {
  using Record = R;
  using Value = T;
  std::string_view name;
  T R::*member;
  // The TypeScript type when it is narrower than the C++ one ("UserRole").
  std::string_view ts_type = {};
  bool has_fallback = false;
  T fallback{};
  bool later = false;

  constexpr Field ts(std::string_view type) const {
    Field f = *this;
    f.ts_type = type;
    return f;
  }
  constexpr Field added_later() const {
    Field f = *this;
    f.later = true;
    return f;
  }
  constexpr Field or_default(T value) const {
    Field f = *this;
    f.has_fallback = true;
    f.fallback = value;
    return f;
  }
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view name, T R::*member) {
  return Field<R, T>{name, member};
}

template <class... F>
struct RecordShape {
  std::string_view name;
  std::tuple<F...> fields;
};

template <class... F>
constexpr RecordShape<F...> record(std::string_view name, F... f) {
  return RecordShape<F...>{name, std::tuple<F...>{f...}};
}

template <class T>
concept DeclaredRecord = requires { fields(static_cast<const T*>(nullptr)); };

template <DeclaredRecord T>
constexpr auto shape_of() {
  return fields(static_cast<const T*>(nullptr));
}

template <DeclaredRecord T>
constexpr std::string_view record_name() {
  return shape_of<T>().name;
}

// ---- decoding ----

namespace record_detail {

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// A field added later that holds none is not written.
template <class F, class R>
bool left_out(const F& f, const R& value) {
  if constexpr (is_optional<typename F::Value>::value) {
    return f.later && !(value.*(f.member));
  } else {
    return false;
  }
}

}  // namespace record_detail


template <DeclaredRecord T>
std::string decode_field(const Json& v, T& out) {
  out = T{};
  const auto shape = shape_of<T>();
  const std::size_t array_fields =
      std::apply([](const auto&... f) { return (std::size_t{0} + ... + (f.later ? 0 : 1)); }, shape.fields);
  RecordReader r(v, shape.name, array_fields);
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              if (f.later) {
                if constexpr (record_detail::is_optional<typename std::remove_cvref_t<decltype(f)>::Value>::value) {
                  r.later_field(f.name, out.*(f.member));
                }
              } else if (f.has_fallback) {
                r.field_or(f.name, out.*(f.member), f.fallback);
              } else {
                r.field(f.name, out.*(f.member));
              }
            }(),
            ...);
      },
      shape.fields);
  return r.finish();
}

// ---- the page's encoder ----

template <DeclaredRecord T>
OrderedJson to_json(const T& value);
template <DeclaredRecord T>
Json to_rpc_json(const T& value);

// One value as the page reads it: a number that is not finite has no JSON
// form and is written null.
template <class T>
OrderedJson page_value(const T& v) {
  if constexpr (DeclaredRecord<T>) {
    return to_json(v);
  } else if constexpr (record_detail::is_optional<T>::value) {
    return v ? page_value(*v) : OrderedJson(nullptr);
  } else if constexpr (record_detail::is_vector<T>::value) {
    OrderedJson list = OrderedJson::array();
    for (const auto& item : v) list.push_back(page_value(item));
    return list;
  } else if constexpr (std::is_floating_point_v<T>) {
    return std::isfinite(v) ? OrderedJson(v) : OrderedJson(nullptr);
  } else {
    return OrderedJson(v);
  }
}

template <DeclaredRecord T>
OrderedJson to_json(const T& value) {
  OrderedJson j = OrderedJson::object();
  std::apply(
      [&](const auto&... f) {
        ((record_detail::left_out(f, value) ? void() : void(j[std::string(f.name)] = page_value(value.*(f.member)))), ...);
      },
      shape_of<T>().fields);
  return j;
}

// ---- the RPC encoder ----

template <class T>
Json rpc_value(const T& v) {
  if constexpr (DeclaredRecord<T>) {
    return to_rpc_json(v);
  } else if constexpr (record_detail::is_optional<T>::value) {
    return v ? rpc_value(*v) : Json(nullptr);
  } else if constexpr (record_detail::is_vector<T>::value) {
    Json list = Json::array();
    for (const auto& item : v) list.push_back(rpc_value(item));
    return list;
  } else {
    return Json(v);
  }
}

template <DeclaredRecord T>
Json to_rpc_json(const T& value) {
  Json j = Json::object();
  std::apply(
      [&](const auto&... f) {
        ((record_detail::left_out(f, value) ? void() : void(j[std::string(f.name)] = rpc_value(value.*(f.member)))), ...);
      },
      shape_of<T>().fields);
  return j;
}

// ---- the page's TypeScript ----

template <class T>
std::string typescript_type() {
  if constexpr (DeclaredRecord<T>) {
    return std::string(record_name<T>());
  } else if constexpr (record_detail::is_optional<T>::value) {
    return typescript_type<typename T::value_type>() + " | null";
  } else if constexpr (record_detail::is_vector<T>::value) {
    std::string inner = typescript_type<typename T::value_type>();
    if (inner.find(' ') != std::string::npos) inner = "(" + inner + ")";
    return inner + "[]";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_arithmetic_v<T>) {
    return "number";
  } else if constexpr (std::is_same_v<T, std::string> || std::is_enum_v<T>) {
    return "string";  // an enum travels as its text; `.ts(...)` names the union
  } else {
    static_assert(sizeof(T) == 0, "no TypeScript form for this field type");
  }
}

// "export interface Name {\n  field: type;\n}\n"
template <DeclaredRecord T>
std::string typescript_interface() {
  std::string out = "export interface " + std::string(record_name<T>()) + " {\n";
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              using V = typename std::remove_cvref_t<decltype(f)>::Value;
              std::string type;
              if (f.ts_type.empty()) {
                type = typescript_type<V>();
              } else {
                type = std::string(f.ts_type);
                if constexpr (record_detail::is_optional<V>::value) type += " | null";
              }
              out += "  " + std::string(f.name) + (f.later ? "?: " : ": ") + type + ";\n";
            }(),
            ...);
      },
      shape_of<T>().fields);
  return out + "}\n";
}

}  // namespace carbunex
