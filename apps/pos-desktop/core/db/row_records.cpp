/*
 * Provides the fault texts and the by-name column lookup that the record reads use.
 */
#include "db/row_records.h"

namespace carbunex {

std::string bad_column_text(int col) { return "Invalid column type at index: " + std::to_string(col); }

namespace row_records_detail {

int column_named(const Statement& st, std::string_view name) {
  const int n = st.column_count();
  for (int c = 0; c < n; ++c) {
    const char* column = sqlite3_column_name(st.raw(), c);
    // The first column whose reported name matches wins, so with a duplicated name the leftmost
    // column is used.
    if (column != nullptr && name == column) return c;
  }
  return -1;
}

std::string missing_column_text(std::string_view field) { return "Missing column for field: " + std::string(field); }

std::string null_column_text(const Statement& st, int col) {
  const char* name = sqlite3_column_name(st.raw(), col);
  return "Invalid column type Null at index: " + std::to_string(col) + ", name: " + (name != nullptr ? name : "");
}

}  // namespace row_records_detail
}  // namespace carbunex
