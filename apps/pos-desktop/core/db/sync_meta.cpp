/*
 * Reads and writes the installation's key-value rows in sync_meta, derives the cloud-sync and
 * outbox-recording switches from them, and looks up a row's sync_uuid by table and id. Readers
 * turn every failure (no statement, no row, a non-text value) into none or an empty string, and
 * only set_sync_meta reports an error. Each switch is on only for the exact text "1".
 */
#include "db/sync_meta.h"

#include <algorithm>
#include <string>

#include "db/schema.h"

namespace carbunex {

std::optional<std::string> sync_meta_get(const Connection& conn, std::string_view key) {
  auto st = conn.prepare("SELECT value FROM sync_meta WHERE key = ?1");
  if (!st) return std::nullopt;
  if (!st->bind_all({std::string(key)})) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  // A value stored as another type, such as the integer 1, reads as none instead of being
  // converted.
  if (st->column_type(0) != SQLITE_TEXT) return std::nullopt;
  return st->get_text(0);
}

Done set_sync_meta(const Connection& conn, std::string_view key, std::string_view value) {
  auto r = conn.execute(
      "INSERT INTO sync_meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      {std::string(key), std::string(value)});
  if (!r) return fail(r.error());
  return {};
}

bool cloud_sync_enabled(const Connection& conn) {
  auto v = sync_meta_get(conn, "cloud_enabled");
  return v && *v == "1";
}

bool outbox_recording(const Connection& conn) {
  // With cloud sync on, recording is on whatever the provisioning key holds.
  if (cloud_sync_enabled(conn)) return true;
  auto v = sync_meta_get(conn, kProvisionRecordingKey);
  return v && *v == "1";
}

std::string sync_uuid_for(const Connection& conn, std::string_view table, std::int64_t id) {
  // The table name is spliced into the SQL text, so only the program's own
  // synchronised tables are accepted; anything else reads as "no uuid".
  auto tables = schema::synchronised_tables();
  if (std::find(tables.begin(), tables.end(), table) == tables.end()) return {};
  std::string sql = "SELECT COALESCE(sync_uuid, '') FROM ";
  sql += table;
  sql += " WHERE id = ?1";
  auto v = conn.query_text(sql, {id});
  return v ? *v : std::string();
}

std::optional<std::string> user_sync_uuid(const Connection& conn, std::optional<std::int64_t> user_id) {
  if (!user_id) return std::nullopt;
  std::string v = sync_uuid_for(conn, "users", *user_id);
  if (v.empty()) return std::nullopt;
  return v;
}

}  // namespace carbunex
