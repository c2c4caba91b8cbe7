#include "db/audit_log.h"

#include <string>

#include "db/time_text.h"

namespace carbunex {

void write_audit_log(const Connection& conn, std::optional<std::int64_t> user_id, std::string_view action,
                     std::string_view details) {
  // The audit trail must never be the reason a user's change fails, so any
  // error here is dropped on purpose.
  (void)conn.execute("INSERT INTO app_audit_log (user_id, action, details, created_at) VALUES (?1, ?2, ?3, ?4)",
                     {sql_opt(user_id), std::string(action), std::string(details), now_rfc3339()});
}

}  // namespace carbunex
