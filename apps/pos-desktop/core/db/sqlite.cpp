/*
 * Wraps the SQLite C interface. Connection opens the file and prepares statements through a shared
 * StatementCache. Statement binds parameters, steps and reads columns, and when it ends it hands
 * its handle back to that cache if the cache still exists, or finalizes it. Failures become text
 * through message_of. Transaction and Savepoint issue their opening SQL when created and undo it
 * in the destructor unless commit or release succeeded. They keep a raw pointer to the Connection,
 * so the Connection must outlive them.
 */
#include "db/sqlite.h"

#include "db/statement_cache.h"

namespace carbunex {

namespace {

// sqlite3_errmsg describes the connection's latest failure, which may belong to another call, so
// it is used only when sqlite3_errcode matches rc; otherwise the generic text for rc is returned.
std::string message_of(sqlite3* db, int rc) {
  // A full disk is the one fault a shop can mend itself, so it is told in
  // its own words; every other fault keeps SQLite's text.
  if ((rc & 0xFF) == SQLITE_FULL) return kDiskFullText;
  if (db != nullptr) {
    const char* m = sqlite3_errmsg(db);
    if (m != nullptr && *m != '\0' && sqlite3_errcode(db) == rc) return m;
  }
  return sqlite3_errstr(rc);
}

}  // namespace

// The weak_ptr lock fails once the Connection and its cache are gone, as in
// AStatementMayOutliveItsConnection; the handle is then finalized here instead.
void Statement::release() noexcept {
  if (stmt_ == nullptr) return;
  if (auto cache = cache_.lock()) {
    cache->give_back(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  cache_.reset();
}

// The current handle is released first so it is not leaked; the self-check keeps a self-move from
// releasing the handle it would then copy.
Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    release();
    stmt_ = std::exchange(o.stmt_, nullptr);
    db_ = o.db_;
    cache_ = std::move(o.cache_);
  }
  return *this;
}

Statement::~Statement() { release(); }

// Indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text, so the string may end right
// after the call.
Done Statement::bind(int index, const SqlParam& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::nullptr_t>(value)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (auto* i = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else if (auto* s = std::get_if<std::string>(&value)) {
    rc = sqlite3_bind_text(stmt_, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  } else if (auto* b = std::get_if<bool>(&value)) {
    rc = sqlite3_bind_int64(stmt_, index, *b ? 1 : 0);
  }
  if (rc != SQLITE_OK) return fail(message_of(db_, rc));
  return {};
}

// The count is checked before any value is bound; for example, "VALUES (?1)" with no params fails
// with "Got 0, needed 1". params[i] binds to ?(i+1).
Done Statement::bind_all(const std::vector<SqlParam>& params) {
  if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt_)) {
    return fail("Wrong number of parameters passed to query. Got " + std::to_string(params.size()) +
                ", needed " + std::to_string(sqlite3_bind_parameter_count(stmt_)));
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (auto r = bind(static_cast<int>(i + 1), params[i]); !r) return r;
  }
  return {};
}

// The message is read before sqlite3_reset, so it describes the failed step. The reset leaves the
// statement ready to run again.
Outcome<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string msg = message_of(db_, rc);
  sqlite3_reset(stmt_);
  return fail(std::move(msg));
}

// clear_bindings sets every parameter to NULL, so a later run that binds nothing sees NULL, not
// the previous values.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }
bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
int Statement::column_type(int col) const { return sqlite3_column_type(stmt_, col); }
std::int64_t Statement::get_int(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::get_double(int col) const { return sqlite3_column_double(stmt_, col); }

std::string Statement::get_text(int col) const { return std::string(text_view(col)); }

// column_text is called before column_bytes so that the length is that of the text form. A NULL
// column gives a null pointer and reads as an empty view.
std::string_view Statement::text_view(int col) const {
  const auto* p = sqlite3_column_text(stmt_, col);
  if (p == nullptr) return {};
  return std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::optional<std::string> Statement::get_opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return get_text(col);
}

std::optional<std::int64_t> Statement::get_opt_int(int col) const {
  if (is_null(col)) return std::nullopt;
  return get_int(col);
}

std::optional<double> Statement::get_opt_double(int col) const {
  if (is_null(col)) return std::nullopt;
  return get_double(col);
}

// Only the INTEGER storage class reads; a REAL 2.0 or the text '2' gives nullopt.
std::optional<std::int64_t> Statement::strict_int(int col) const {
  if (column_type(col) != SQLITE_INTEGER) return std::nullopt;
  return get_int(col);
}

// An INTEGER column is accepted and converted; for example, 3 reads as 3.0.
std::optional<double> Statement::strict_double(int col) const {
  int t = column_type(col);
  if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) return std::nullopt;
  return get_double(col);
}

void Connection::close() noexcept {
  // The idle statements go first; any still in use are finalized when they
  // end, and close_v2 waits for them.
  cache_.reset();
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    db_ = std::exchange(o.db_, nullptr);
    cache_ = std::move(o.cache_);
  }
  return *this;
}

Connection::~Connection() { close(); }

// sqlite3_open_v2 can hand back a handle even when it fails, so the message is taken from it
// before it is closed.
Outcome<Connection> Connection::open(const std::string& path) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db != nullptr) sqlite3_close_v2(db);
    return fail(std::move(msg));
  }
  // With extended codes off, sqlite3_errcode returns primary codes, which is what message_of
  // compares against.
  sqlite3_extended_result_codes(db, 0);
  // Two processes (the window and the background service) may share the
  // file; wait briefly for the other writer instead of failing at once.
  sqlite3_busy_timeout(db, 5000);
  Connection c;
  c.db_ = db;
  // Each connection owns its cache; a Statement holds only a weak reference to it.
  c.cache_ = std::make_shared<StatementCache>();
  return c;
}

std::string Connection::last_error() const { return db_ ? sqlite3_errmsg(db_) : "base de datos cerrada"; }

// An idle statement of the same text is taken from the cache before a new one is prepared.
Outcome<Statement> Connection::prepare(std::string_view sql) const {
  if (cache_) {
    if (sqlite3_stmt* idle = cache_->take(sql)) return Statement(idle, db_, cache_);
  }
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
  if (rc != SQLITE_OK) {
    if (s != nullptr) sqlite3_finalize(s);
    return fail(message_of(db_, rc));
  }
  // A null handle with SQLITE_OK means the text held no statement, only whitespace or comments.
  if (s == nullptr) return fail("Sentencia SQL vacía");
  // Only a text that is one whole statement is kept: its text is the key.
  const char* kept = sqlite3_sql(s);
  // For "SELECT 1; SELECT 2", only "SELECT 1" is compiled, so the text differs and the statement
  // is finalized rather than cached.
  if (cache_ && kept != nullptr && std::string_view(kept) == sql) return Statement(s, db_, cache_);
  return Statement(s, db_);
}

// The view is copied because sqlite3_exec needs a NUL-terminated string.
Done Connection::exec(std::string_view sql) const {
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = (rc & 0xFF) == SQLITE_FULL ? kDiskFullText : err != nullptr ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    return fail(std::move(msg));
  }
  return {};
}

// The Statement ends when this returns, going back to the cache if it came from one.
Outcome<std::int64_t> Connection::execute(std::string_view sql, const std::vector<SqlParam>& params) const {
  auto st = prepare(sql);
  if (!st) return fail(st.error());
  if (auto b = st->bind_all(params); !b) return fail(b.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  if (*row) return fail("Execute returned results - did you mean to call query?");
  return static_cast<std::int64_t>(sqlite3_changes(db_));
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

namespace {

// Shared by query_int, query_double and query_text. read sees the statement on its first row;
// later rows are never stepped to.
template <class T, class Read>
Outcome<T> query_one(const Connection& c, std::string_view sql, const std::vector<SqlParam>& params, Read read) {
  auto st = one_row(c, sql, params);
  if (!st) return fail(st.error());
  return read(*st);
}

}  // namespace

// The statement is moved out still on its first row, so the caller can read the columns.
Outcome<Statement> one_row(const Connection& conn, std::string_view sql, const std::vector<SqlParam>& params) {
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  if (auto b = st->bind_all(params); !b) return fail(b.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(kNoRowsText);
  return std::move(*st);
}

// Every failure collapses to nullopt, including no row, bad SQL and a non-integer column.
std::optional<std::int64_t> find_int(const Connection& conn, std::string_view sql, const std::vector<SqlParam>& params) {
  auto id = conn.query_int(sql, params);
  if (!id) return std::nullopt;
  return *id;
}

Done execute_step(const Connection& conn, std::string_view sql, const std::vector<SqlParam>& params) {
  auto r = conn.execute(sql, params);
  if (!r) return fail(r.error());
  return {};
}

// The column must be stored as INTEGER; the text '5' fails even though get_int would convert it.
Outcome<std::int64_t> Connection::query_int(std::string_view sql, const std::vector<SqlParam>& params) const {
  return query_one<std::int64_t>(*this, sql, params, [](Statement& s) -> Outcome<std::int64_t> {
    if (s.column_type(0) != SQLITE_INTEGER) return fail("Invalid column type at index: 0");
    return s.get_int(0);
  });
}

Outcome<double> Connection::query_double(std::string_view sql, const std::vector<SqlParam>& params) const {
  return query_one<double>(*this, sql, params, [](Statement& s) -> Outcome<double> {
    auto v = s.strict_double(0);
    if (!v) return fail("Invalid column type at index: 0");
    return *v;
  });
}

// A stored INTEGER such as 5 fails here rather than reading as "5".
Outcome<std::string> Connection::query_text(std::string_view sql, const std::vector<SqlParam>& params) const {
  return query_one<std::string>(*this, sql, params, [](Statement& s) -> Outcome<std::string> {
    if (s.column_type(0) != SQLITE_TEXT) return fail("Invalid column type at index: 0");
    return s.get_text(0);
  });
}

// BEGIN IMMEDIATE takes the write lock at once, so any wait for the other process happens here,
// not at the first write.
Outcome<Transaction> Transaction::begin(const Connection& conn, bool immediate) {
  if (auto r = conn.exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN"); !r) return fail(r.error());
  return Transaction(&conn);
}

// Rollback errors are ignored. A moved-from or committed guard has a null conn_ and does nothing.
Transaction::~Transaction() {
  if (conn_ != nullptr) (void)conn_->exec("ROLLBACK");
}

Done Transaction::commit() {
  if (conn_ == nullptr) return fail("La transacción ya terminó.");
  auto r = conn_->exec("COMMIT");
  if (!r) return r;  // still open: the destructor rolls it back
  conn_ = nullptr;
  return {};
}

// The name is pasted into the SQL unquoted, so it must be a plain identifier. The same name may be
// reused after the previous savepoint ends.
Outcome<Savepoint> Savepoint::begin(const Connection& conn, std::string name) {
  if (auto r = conn.exec("SAVEPOINT " + name); !r) return fail(r.error());
  return Savepoint(&conn, std::move(name));
}

// ROLLBACK TO undoes the changes but leaves the savepoint open; the RELEASE that follows removes
// it so the enclosing transaction can continue.
Savepoint::~Savepoint() {
  if (conn_ != nullptr) {
    (void)conn_->exec("ROLLBACK TO " + name_);
    (void)conn_->exec("RELEASE " + name_);
  }
}

// RELEASE keeps the savepoint's changes as part of the enclosing transaction. conn_ is cleared
// only on success, so after a failure the destructor still rolls back.
Done Savepoint::release() {
  if (conn_ == nullptr) return fail("El punto de guardado ya terminó.");
  auto r = conn_->exec("RELEASE " + name_);
  if (!r) return r;
  conn_ = nullptr;
  return {};
}

}  // namespace carbunex
