/*
 * Keeps one connection's idle prepared statements by SQL text. `take` removes a statement for use,
 * `give_back` resets it and stores it again, and the destructor finalizes only the idle ones.
 */
#include "db/statement_cache.h"

namespace carbunex {

StatementCache::~StatementCache() {
  for (auto& [sql, stmt] : idle_) sqlite3_finalize(stmt);
}

sqlite3_stmt* StatementCache::take(std::string_view sql) {
  auto it = idle_.find(sql);
  if (it == idle_.end()) return nullptr;
  sqlite3_stmt* stmt = it->second;
  // Erasing hands ownership to the caller, so the destructor never finalizes a statement in use.
  idle_.erase(it);
  return stmt;
}

void StatementCache::give_back(sqlite3_stmt* stmt) noexcept {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  const char* sql = sqlite3_sql(stmt);
  // A statement with no SQL text, or one past kMaxIdle, is finalized rather than kept.
  if (sql == nullptr || idle_.size() >= kMaxIdle) {
    sqlite3_finalize(stmt);
    return;
  }
  try {
    if (!idle_.try_emplace(sql, stmt).second) sqlite3_finalize(stmt);
  } catch (...) {
    sqlite3_finalize(stmt);
  }
}

}  // namespace carbunex
