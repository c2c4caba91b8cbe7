// A thin RAII layer over the SQLite C interface: one connection, prepared
// statements with numbered parameters bound by value, typed column reads and
// a transaction guard that rolls back unless committed. Errors come back as
// SQLite's own message text, which is what the user sees of a database fault,
// except a full disk (SQLITE_FULL), which reads kDiskFullText.
//
// Not thread-safe by itself: the one connection of a process is guarded by
// the mutex of DbState, and every caller holds it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/outcome.h"

namespace carbunex {

inline constexpr const char* kDiskFullText = "No hay espacio suficiente en el disco para guardar los cambios.";

// A value bound to one numbered parameter. nullopt binds NULL; bool binds 0/1.
using SqlParam = std::variant<std::nullptr_t, std::int64_t, double, std::string, bool>;

template <class T>
SqlParam sql_opt(const std::optional<T>& v) {
  if (!v) return nullptr;
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) return static_cast<std::int64_t>(*v);
  else return *v;
}
inline SqlParam sql_int(std::int64_t v) { return v; }

class Connection;
class StatementCache;

// One prepared statement. Steps forward only; reset() makes it reusable.
// When it ends, a statement of its connection's cache goes back there,
// reset, for the next prepare of the same text.
class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& o) noexcept
      : stmt_(std::exchange(o.stmt_, nullptr)), db_(o.db_), cache_(std::move(o.cache_)) {}
  Statement& operator=(Statement&& o) noexcept;
  ~Statement();

  // Binds ?1..?n in order.
  Done bind_all(const std::vector<SqlParam>& params);
  Done bind(int index, const SqlParam& value);

  // true: a row is ready; false: done.
  Outcome<bool> step();
  void reset();

  int column_count() const;
  bool is_null(int col) const;
  int column_type(int col) const;  // SQLITE_INTEGER, SQLITE_FLOAT, ...
  // Lenient reads (SQLite conversions), for columns the schema types.
  std::int64_t get_int(int col) const;
  double get_double(int col) const;
  std::string get_text(int col) const;
  // The text without a copy; valid until the next step or reset.
  std::string_view text_view(int col) const;
  std::optional<std::string> get_opt_text(int col) const;
  std::optional<std::int64_t> get_opt_int(int col) const;
  std::optional<double> get_opt_double(int col) const;
  // Strict reads: only a value of the right storage class reads (an integer
  // also reads as a double).
  std::optional<std::int64_t> strict_int(int col) const;
  std::optional<double> strict_double(int col) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3_stmt* s, sqlite3* db, std::weak_ptr<StatementCache> cache = {})
      : stmt_(s), db_(db), cache_(std::move(cache)) {}
  void release() noexcept;
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
  std::weak_ptr<StatementCache> cache_;  // empty: finalized when it ends
};

class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&& o) noexcept : db_(std::exchange(o.db_, nullptr)), cache_(std::move(o.cache_)) {}
  Connection& operator=(Connection&& o) noexcept;
  ~Connection();

  static Outcome<Connection> open(const std::string& path);

  bool is_open() const { return db_ != nullptr; }
  sqlite3* raw() const { return db_; }
  std::string last_error() const;

  // A statement of the same text that is idle is reused: preparing is a
  // large share of a short query's time.
  Outcome<Statement> prepare(std::string_view sql) const;
  // Runs a batch of statements (no parameters).
  Done exec(std::string_view sql) const;
  // One statement with bound parameters; returns changed rows. A statement
  // that yields a row is an error, as an update must not return rows.
  Outcome<std::int64_t> execute(std::string_view sql, const std::vector<SqlParam>& params = {}) const;
  std::int64_t last_insert_rowid() const;

  // Queries that must return exactly one row read into a value; no row is
  // the error "Query returned no rows".
  Outcome<std::int64_t> query_int(std::string_view sql, const std::vector<SqlParam>& params = {}) const;
  Outcome<double> query_double(std::string_view sql, const std::vector<SqlParam>& params = {}) const;
  Outcome<std::string> query_text(std::string_view sql, const std::vector<SqlParam>& params = {}) const;

 private:
  void close() noexcept;
  sqlite3* db_ = nullptr;
  std::shared_ptr<StatementCache> cache_;
};

// The text of a query that had to return one row and found none.
inline constexpr const char* kNoRowsText = "Query returned no rows";

// Prepares, binds and steps onto the first row of a query that must return
// one; no row is kNoRowsText. The statement is left on that row for reading.
Outcome<Statement> one_row(const Connection& conn, std::string_view sql, const std::vector<SqlParam>& params);

// The integer of a one-row query, or nothing when it finds no row or fails
// for any reason (a lookup where "not there" is all the caller tells apart).
std::optional<std::int64_t> find_int(const Connection& conn, std::string_view sql, const std::vector<SqlParam>& params);

// Connection::execute for a step whose changed-row count does not matter.
Done execute_step(const Connection& conn, std::string_view sql, const std::vector<SqlParam>& params);

// Rolls back on destruction unless commit() succeeded. Savepoints nest inside
// a transaction (bulk import rows, for example).
class Transaction {
 public:
  static Outcome<Transaction> begin(const Connection& conn, bool immediate = true);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  Transaction(Transaction&& o) noexcept : conn_(std::exchange(o.conn_, nullptr)) {}
  ~Transaction();
  Done commit();

 private:
  explicit Transaction(const Connection* c) : conn_(c) {}
  const Connection* conn_ = nullptr;
};

class Savepoint {
 public:
  static Outcome<Savepoint> begin(const Connection& conn, std::string name);
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  Savepoint(Savepoint&& o) noexcept : conn_(std::exchange(o.conn_, nullptr)), name_(std::move(o.name_)) {}
  ~Savepoint();
  Done release();

 private:
  Savepoint(const Connection* c, std::string n) : conn_(c), name_(std::move(n)) {}
  const Connection* conn_ = nullptr;
  std::string name_;
};

}  // namespace carbunex
