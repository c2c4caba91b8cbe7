// Typed reads of one result row for the package builders: each refuses a
// value of another storage class (an integer still reads as a float), and
// the first refusal marks the row unreadable, so a builder reads all its
// columns and then keeps or skips the row. Runs on the caller's statement.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "db/sqlite.h"

namespace carbunex {

struct StrictColumns {
  const Statement& st;
  bool ok = true;

  std::string text(int c) {
    if (st.column_type(c) != SQLITE_TEXT) ok = false;
    return ok ? st.get_text(c) : std::string();
  }
  std::optional<std::string> opt_text(int c) {
    if (st.is_null(c)) return std::nullopt;
    return text(c);
  }
  double real(int c) {
    auto v = st.strict_double(c);
    if (!v) ok = false;
    return v.value_or(0.0);
  }
  std::optional<double> opt_real(int c) {
    if (st.is_null(c)) return std::nullopt;
    return real(c);
  }
  std::int64_t integer(int c) {
    auto v = st.strict_int(c);
    if (!v) ok = false;
    return v.value_or(0);
  }
  std::int32_t int32(int c) {
    std::int64_t v = integer(c);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) ok = false;
    return static_cast<std::int32_t>(v);
  }
  std::optional<std::int32_t> opt_int32(int c) {
    if (st.is_null(c)) return std::nullopt;
    return int32(c);
  }
  bool flag(int c) { return integer(c) != 0; }
};

}  // namespace carbunex
