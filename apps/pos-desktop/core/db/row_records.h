// Rows read into declared records (base/record.h). The statement's column
// names are matched to the record's field names once per statement, then
// every row fills a record through that map. Each value must hold the
// storage class its member takes, never converted: a damaged row is
// reported ("Invalid column type at index: N", or "Invalid column type Null
// at index: N, name: C" for a NULL where the member is not optional), never
// read as 0 or "".
//
//   integer members    INTEGER, within the member's range
//   double             INTEGER or REAL
//   bool               INTEGER, anything but 0 is true
//   std::string        TEXT
//   std::optional<...> NULL is none, anything else as above
//
// Members that are lists or records are not read from the row (the caller
// fills them); any other member must have its column, unless it is named in
// `unread` (a value the caller works out itself). A column the record does
// not declare is simply not read.
//
// Runs on the caller's connection, under the caller's lock.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/record.h"
#include "db/sqlite.h"

namespace carbunex {

// The text of a column that does not hold the storage class asked for.
std::string bad_column_text(int col);

// Field names of a record that the query leaves to the caller.
using UnreadFields = std::initializer_list<std::string_view>;

// What a row that does not read does: stop the read with its fault, or be
// passed over (a list that shows what it can, as some screens do).
enum class DamagedRow { report, skip };

namespace row_records_detail {

using record_detail::is_optional;

// A member read from a column: a scalar or an optional scalar.
template <class V>
constexpr bool scalar_value() {
  if constexpr (is_optional<V>::value) {
    return scalar_value<typename V::value_type>();
  } else {
    return std::is_same_v<V, std::string> || std::is_same_v<V, bool> || std::is_integral_v<V> ||
           std::is_floating_point_v<V>;
  }
}

// The column named `name` in `st`, or -1.
int column_named(const Statement& st, std::string_view name);
std::string missing_column_text(std::string_view field);
std::string null_column_text(const Statement& st, int col);

// How one cell read: the value is in place, or the cell holds NULL where
// the member takes none, or another storage class.
enum class Cell : unsigned char { ok, null, bad };

// Reads the cell of storage class `type` (never NULL here) into `out`.
// Inline over the cell's value: this runs for every cell of every row. The
// value of sqlite3_column_value is "unprotected", which is sound here: the
// connection is opened without SQLite's own mutex and used by one thread at
// a time under the database lock; one call per cell instead of one per read
// keeps a strict read as fast as a lenient one.
inline Cell read_cell(sqlite3_value* v, int type, std::string& out) {
  if (type != SQLITE_TEXT) return Cell::bad;
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  out.assign(p, static_cast<std::size_t>(sqlite3_value_bytes(v)));
  return Cell::ok;
}
inline Cell read_cell(sqlite3_value* v, int type, double& out) {
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return Cell::bad;
  out = sqlite3_value_double(v);
  return Cell::ok;
}
template <class V>
  requires std::is_integral_v<V>
inline Cell read_cell(sqlite3_value* v, int type, V& out) {
  if (type != SQLITE_INTEGER) return Cell::bad;
  const std::int64_t n = sqlite3_value_int64(v);
  if constexpr (std::is_same_v<V, bool>) {
    out = n != 0;
  } else {
    // A value the member cannot hold is as damaged as one of another class.
    if (!std::in_range<V>(n)) return Cell::bad;
    out = static_cast<V>(n);
  }
  return Cell::ok;
}

template <class V>
inline Cell read_column(sqlite3_stmt* s, int col, V& out) {
  sqlite3_value* v = sqlite3_column_value(s, col);
  const int type = sqlite3_value_type(v);
  if constexpr (is_optional<V>::value) {
    if (type == SQLITE_NULL) {
      out.reset();
      return Cell::ok;
    }
    if (!out) out.emplace();
    return read_cell(v, type, *out);
  } else {
    if (type == SQLITE_NULL) return Cell::null;
    return read_cell(v, type, out);
  }
}

// The fault of a cell that did not read.
inline std::string cell_fault(const Statement& st, int col, Cell cell) {
  return cell == Cell::null ? null_column_text(st, col) : bad_column_text(col);
}

}  // namespace row_records_detail

// Where each field of T sits in one statement's columns; -1 for a field
// not read from the row.
template <DeclaredRecord T>
class RecordColumns {
 public:
  static Outcome<RecordColumns> of(const Statement& st, UnreadFields unread = {}) {
    RecordColumns map;
    std::string error;
    std::size_t i = 0;
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                using V = typename std::remove_cvref_t<decltype(f)>::Value;
                int& at = map.index_[i++];
                at = -1;
                if constexpr (row_records_detail::scalar_value<V>()) {
                  for (std::string_view u : unread) {
                    if (u == f.name) return;
                  }
                  at = row_records_detail::column_named(st, f.name);
                  if (at < 0 && error.empty()) error = row_records_detail::missing_column_text(f.name);
                }
              }(),
              ...);
        },
        shape_of<T>().fields);
    if (!error.empty()) return fail(std::move(error));
    return map;
  }

  // Fills `out` from the statement's current row; the first fault found.
  Done read(const Statement& st, T& out) const {
    sqlite3_stmt* raw = st.raw();
    int bad_at = -1;
    row_records_detail::Cell bad = row_records_detail::Cell::ok;
    std::size_t i = 0;
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                using V = typename std::remove_cvref_t<decltype(f)>::Value;
                const int at = index_[i++];
                if constexpr (row_records_detail::scalar_value<V>()) {
                  if (at < 0 || bad_at >= 0) return;
                  const auto cell = row_records_detail::read_column(raw, at, out.*(f.member));
                  if (cell != row_records_detail::Cell::ok) {
                    bad_at = at;
                    bad = cell;
                  }
                }
              }(),
              ...);
        },
        shape_of<T>().fields);
    if (bad_at >= 0) return fail(row_records_detail::cell_fault(st, bad_at, bad));
    return {};
  }

 private:
  static constexpr std::size_t kFields = std::tuple_size_v<decltype(shape_of<T>().fields)>;
  std::array<int, kFields> index_{};
};

// Steps a prepared, bound statement to its end, handing each row as a
// record to `each` (which returns nothing, or a Done whose fault stops the
// walk and is returned).
template <DeclaredRecord T, class Each>
Done for_each_record(Statement& st, Each&& each, UnreadFields unread = {},
                     DamagedRow damaged = DamagedRow::report) {
  auto columns = RecordColumns<T>::of(st, unread);
  if (!columns) return fail(columns.error());
  for (;;) {
    auto row = st.step();
    if (!row) return fail(row.error());
    if (!*row) return {};
    T record{};
    if (auto ok = columns->read(st, record); !ok) {
      if (damaged == DamagedRow::skip) continue;
      return ok;
    }
    if constexpr (std::is_void_v<std::invoke_result_t<Each, T&&>>) {
      each(std::move(record));
    } else {
      if (auto ok = each(std::move(record)); !ok) return ok;
    }
  }
}

template <DeclaredRecord T, class Each>
Done for_each_record(const Connection& conn, std::string_view sql, const std::vector<SqlParam>& params, Each&& each,
                     UnreadFields unread = {}, DamagedRow damaged = DamagedRow::report) {
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  if (auto b = st->bind_all(params); !b) return fail(b.error());
  return for_each_record<T>(*st, std::forward<Each>(each), unread, damaged);
}

// Every row of the query as a record.
template <DeclaredRecord T>
Outcome<std::vector<T>> query_rows(const Connection& conn, std::string_view sql,
                                   const std::vector<SqlParam>& params = {}, UnreadFields unread = {},
                                   DamagedRow damaged = DamagedRow::report) {
  std::vector<T> rows;
  auto ok = for_each_record<T>(conn, sql, params, [&](T&& r) { rows.push_back(std::move(r)); }, unread, damaged);
  if (!ok) return fail(ok.error());
  return rows;
}

// A record with the integer key it hangs under (its owner's id, say), read
// from the same row's column `key_column`.
template <class T>
struct KeyedRecord {
  std::int64_t key = 0;
  T record;
};

// Steps a prepared, bound statement to its end, handing each row to
// `each` as its key (the integer column `key_column`, checked like any
// integer member) and its record; `each` returns nothing, or a Done whose
// fault stops the walk and is returned.
template <DeclaredRecord T, class Each>
Done for_each_keyed_record(Statement& st, std::string_view key_column, Each&& each, UnreadFields unread = {},
                           DamagedRow damaged = DamagedRow::report) {
  auto columns = RecordColumns<T>::of(st, unread);
  if (!columns) return fail(columns.error());
  const int key_at = row_records_detail::column_named(st, key_column);
  if (key_at < 0) return fail(row_records_detail::missing_column_text(key_column));
  for (;;) {
    auto row = st.step();
    if (!row) return fail(row.error());
    if (!*row) return {};
    std::int64_t key = 0;
    T record{};
    std::string fault;
    if (auto cell = row_records_detail::read_column(st.raw(), key_at, key); cell != row_records_detail::Cell::ok) {
      fault = row_records_detail::cell_fault(st, key_at, cell);
    } else if (auto ok = columns->read(st, record); !ok) {
      fault = ok.error();
    }
    if (!fault.empty()) {
      if (damaged == DamagedRow::skip) continue;
      return fail(std::move(fault));
    }
    if constexpr (std::is_void_v<std::invoke_result_t<Each, std::int64_t, T&&>>) {
      each(key, std::move(record));
    } else {
      if (auto ok = each(key, std::move(record)); !ok) return ok;
    }
  }
}

template <DeclaredRecord T, class Each>
Done for_each_keyed_record(const Connection& conn, std::string_view sql, const std::vector<SqlParam>& params,
                           std::string_view key_column, Each&& each, UnreadFields unread = {},
                           DamagedRow damaged = DamagedRow::report) {
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  if (auto b = st->bind_all(params); !b) return fail(b.error());
  return for_each_keyed_record<T>(*st, key_column, std::forward<Each>(each), unread, damaged);
}

// Every row of the query as a keyed record.
template <DeclaredRecord T>
Outcome<std::vector<KeyedRecord<T>>> query_keyed_rows(const Connection& conn, std::string_view sql,
                                                      const std::vector<SqlParam>& params,
                                                      std::string_view key_column, UnreadFields unread = {},
                                                      DamagedRow damaged = DamagedRow::report) {
  std::vector<KeyedRecord<T>> rows;
  auto ok = for_each_keyed_record<T>(
      conn, sql, params, key_column,
      [&](std::int64_t key, T&& record) { rows.push_back(KeyedRecord<T>{key, std::move(record)}); }, unread, damaged);
  if (!ok) return fail(ok.error());
  return rows;
}

// The first row of the query as a record; none when it finds no row.
template <DeclaredRecord T>
Outcome<std::optional<T>> query_one(const Connection& conn, std::string_view sql,
                                    const std::vector<SqlParam>& params = {}, UnreadFields unread = {}) {
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  if (auto b = st->bind_all(params); !b) return fail(b.error());
  auto columns = RecordColumns<T>::of(*st, unread);
  if (!columns) return fail(columns.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<T>();
  T record{};
  if (auto ok = columns->read(*st, record); !ok) return fail(ok.error());
  return std::optional<T>(std::move(record));
}

// The first row of a query that must return one; no row is kNoRowsText.
template <DeclaredRecord T>
Outcome<T> query_required(const Connection& conn, std::string_view sql, const std::vector<SqlParam>& params = {},
                          UnreadFields unread = {}) {
  auto one = query_one<T>(conn, sql, params, unread);
  if (!one) return fail(one.error());
  if (!*one) return fail(kNoRowsText);
  return std::move(**one);
}

}  // namespace carbunex
