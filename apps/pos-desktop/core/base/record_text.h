// The page's JSON text of a declared record (or of a list, optional or
// plain value of them) written straight from its declaration, without
// building a JSON value first. The text is byte for byte what the records'
// page encoder gives once dumped (to_json / page_value, then the JSON
// library's dump with malformed UTF-8 replaced): members in declared order,
// a field added later left out while it is none, numbers that are not
// finite as null, the library's number spelling and escapes. A value of
// any other type is written by the library itself.
//
// Pure templates over values: safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "base/json_text_writer.h"
#include "base/record.h"

namespace carbunex {

template <class T>
void write_page_value(JsonTextWriter& w, const T& v) {
  if constexpr (DeclaredRecord<T>) {
    w.begin_object();
    std::apply(
        [&](const auto&... f) {
          ((record_detail::left_out(f, v) ? void() : (w.key(f.name), write_page_value(w, v.*(f.member)))), ...);
        },
        shape_of<T>().fields);
    w.end_object();
  } else if constexpr (record_detail::is_optional<T>::value) {
    if (v) {
      write_page_value(w, *v);
    } else {
      w.null();
    }
  } else if constexpr (record_detail::is_vector<T>::value) {
    w.begin_array();
    for (const auto& item : v) write_page_value(w, static_cast<const typename T::value_type&>(item));
    w.end_array();
  } else if constexpr (std::is_same_v<T, bool>) {
    w.value(v);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    w.value(std::string_view(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    w.value(static_cast<double>(v));  // null when not finite
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.value(static_cast<std::int64_t>(v));
  } else if constexpr (std::is_integral_v<T>) {
    w.value(static_cast<std::uint64_t>(v));
  } else {
    w.raw(OrderedJson(v).dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
  }
}

// page_value(v).dump(-1, ' ', false, replace), without the value.
template <class T>
std::string page_json_text(const T& v) {
  JsonTextWriter w(JsonTextWriter::Form::library);
  write_page_value(w, v);
  return w.take();
}

}  // namespace carbunex
