#include "db/audit_log.h"

#include <string>

namespace carbunex {

namespace {

void insert_audit_row(const Connection& conn, std::optional<std::int64_t> user_id, std::string_view action,
                      std::string_view details, std::string now) {
  // The audit trail must never be the reason a user's change fails, so any
  // error here is dropped on purpose.
  (void)conn.execute("INSERT INTO app_audit_log (user_id, action, details, created_at) VALUES (?1, ?2, ?3, ?4)",
                     {sql_opt(user_id), std::string(action), std::string(details), std::move(now)});
}

}  // namespace

void write_audit_log(const Store& store, std::optional<std::int64_t> user_id, std::string_view action,
                     std::string_view details) {
  insert_audit_row(store.conn, user_id, action, details, store.now());
}

}  // namespace carbunex
