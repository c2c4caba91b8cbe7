/*
 * Keeps the engine's bookkeeping in sync_apply_failures and sync_applied_adjustments on the
 * caller's connection. record_apply_failure upserts by event_uuid and then reads set_aside back.
 * stock_adjust_seen tests for a uuid and marks it in a single INSERT OR IGNORE.
 */
#include "sync/set_aside_events.h"

namespace carbunex {

std::vector<std::string> set_aside_event_uuids(const Connection& conn) {
  std::vector<std::string> out;
  auto st = conn.prepare("SELECT event_uuid FROM sync_apply_failures WHERE set_aside = 1 ORDER BY server_seq, event_uuid");
  if (!st) return out;
  while (true) {
    auto row = st->step();
    if (!row || !*row) break;
    out.push_back(st->get_text(0));
  }
  return out;
}

bool is_set_aside(const Connection& conn, std::string_view event_uuid) {
  auto n = conn.query_int("SELECT COUNT(*) FROM sync_apply_failures WHERE event_uuid = ?1 AND set_aside = 1",
                          {std::string(event_uuid)});
  return n && *n > 0;
}

Outcome<bool> record_apply_failure(const Connection& conn, const FailedEvent& e, std::string_view now) {
  // The first failure inserts a count of 1, and each repeat adds one. Inside the CASE, failures is
  // the stored count before the update, so with a limit of 3 the third failure sets set_aside to
  // 1.
  auto r = conn.execute(
      "INSERT INTO sync_apply_failures (event_uuid, event_type, server_seq, event_json, failures, last_error, set_aside, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, 1, ?5, 0, ?6) "
      "ON CONFLICT(event_uuid) DO UPDATE SET failures = failures + 1, last_error = excluded.last_error, "
      "event_json = excluded.event_json, updated_at = excluded.updated_at, "
      "set_aside = CASE WHEN failures + 1 >= ?7 THEN 1 ELSE set_aside END",
      {e.event_uuid, e.event_type, e.server_seq, e.event_json, e.error, std::string(now),
       std::int64_t{kApplyFailuresBeforeSetAside}});
  if (!r) return fail(r.error());
  auto aside = conn.query_int("SELECT set_aside FROM sync_apply_failures WHERE event_uuid = ?1", {e.event_uuid});
  if (!aside) return fail(aside.error());
  return *aside == 1;
}

Outcome<bool> stock_adjust_seen(const Connection& conn, std::string_view event_uuid) {
  auto r = conn.execute("INSERT OR IGNORE INTO sync_applied_adjustments (event_uuid) VALUES (?1)",
                        {std::string(event_uuid)});
  if (!r) return fail(r.error());
  // Zero changed rows means the uuid was already recorded.
  return *r == 0;
}

}  // namespace carbunex
