// Typed reads of one snapshot row for the sync payload builders (the row
// itself comes from one_row): each refuses a value of the wrong storage
// class instead of converting it, so a damaged row is reported, not
// silently turned into "0" or "". Runs on the caller's statement, under the
// caller's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/sqlite.h"

namespace carbunex {

// The text of a column that does not hold the storage class asked for.
std::string bad_column_text(int col);

// Typed reads of the current row of `st`. The first fault is kept in
// `error`; every read after it returns an empty value, so a builder reads
// all its columns and checks `error` once.
struct RowReader {
  const Statement& st;
  std::string error;

  std::string text(int col);
  // NULL is nullopt; any other value must be text.
  std::optional<std::string> opt_text(int col);
  double real(int col);
  std::int64_t integer(int col);
  // NULL is nullopt; any other value must be an integer.
  std::optional<std::int64_t> opt_integer(int col);
  // An integer column read as a flag: anything but 0 is true.
  bool flag(int col);
};

}  // namespace carbunex
