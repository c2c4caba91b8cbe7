/*
 * Implements the sticky-error typed reads. Each read first returns an empty value if an earlier
 * read already failed. It then checks the column's storage class strictly and records the first
 * mismatch as the reader's error.
 */
#include "db/row_reader.h"

namespace carbunex {

std::string bad_column_text(int col) { return "Invalid column type at index: " + std::to_string(col); }

std::string RowReader::text(int col) {
  if (!error.empty()) return {};
  if (st.column_type(col) != SQLITE_TEXT) {
    error = bad_column_text(col);
    return {};
  }
  return st.get_text(col);
}

std::optional<std::string> RowReader::opt_text(int col) {
  // NULL is checked first so that it gives nullopt with no fault. Any other class goes on to
  // text(), which reports it.
  if (!error.empty() || st.is_null(col)) return std::nullopt;
  return text(col);
}

double RowReader::real(int col) {
  if (!error.empty()) return 0.0;
  auto v = st.strict_double(col);
  if (!v) {
    error = bad_column_text(col);
    return 0.0;
  }
  return *v;
}

std::int64_t RowReader::integer(int col) {
  if (!error.empty()) return 0;
  auto v = st.strict_int(col);
  if (!v) {
    error = bad_column_text(col);
    return 0;
  }
  return *v;
}

std::optional<std::int64_t> RowReader::opt_integer(int col) {
  if (!error.empty() || st.is_null(col)) return std::nullopt;
  return integer(col);
}

// A NULL or non-integer column leaves a fault through integer() and reads as false.
bool RowReader::flag(int col) { return integer(col) != 0; }

}  // namespace carbunex
