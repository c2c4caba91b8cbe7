/*
 * Records change events for the sync server as rows of sync_outbox. enqueue_outbox_event checks
 * that recording is on for the connection, gives the event a fresh version-4 UUID, turns the
 * payload into compact JSON text and inserts it stamped with store.now(). The two payload builders
 * each read one row into a typed payload struct through query_required and convert it with
 * to_rpc_json. The enqueue_settings_upsert and enqueue_user_upsert wrappers join a builder to the
 * enqueue call and drop any error. Every write goes through store.conn, so an event lives or dies
 * with whatever transaction the caller holds on that connection.
 */
#include "db/outbox.h"

#include <string>

#include "db/row_records.h"
#include "db/sync_meta.h"
#include "db/sync_payloads.h"
#include "base/uuid.h"

namespace carbunex {

Done enqueue_outbox_event(const Store& store, std::string_view event_type, const nlohmann::json& payload) {
  const Connection& conn = store.conn;
  // With recording off this returns success and writes nothing, so a caller cannot tell a skipped
  // event from a stored one. The tests show an unset flag, "0" and "true" all count as off.
  if (!outbox_recording(conn)) return {};
  std::string event_uuid = new_uuid_v4();
  std::string text;
  // dump() throws on text that is not valid UTF-8, for example a lone 0xff byte. The exception
  // becomes a failure carrying its message, so it never escapes into the command.
  try {
    text = payload.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  // synced_at is left out and stays NULL, which is what marks the row as still pending. The
  // 36-character UUID is new on every call, so two equal payloads still make two distinct events.
  auto r = conn.execute(
      "INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at) VALUES (?1, ?2, ?3, ?4)",
      {event_uuid, std::string(event_type), text, store.now()});
  if (!r) return fail(r.error());
  return {};
}

// The columns read below are NOT NULL in the schema, so the payloads'
// optional members always come back filled, as the wire expects.
Outcome<nlohmann::json> build_settings_payload(const Connection& conn) {
  // query_required fails with "Query returned no rows" when row 1 is missing. A value of the wrong
  // type fails with the index of its column, counted from 0 in this SELECT list; bcv_rate is index
  // 4.
  auto p = query_required<SettingsUpsertPayload>(
      conn,
      "SELECT store_name, rif, phone, address, bcv_rate, bcv_updated_at, "
      "enable_cashea, enable_binance, enable_dual_price, dual_price_rule, binance_rate_factor, "
      "enable_igtf, igtf_percent, cashea_default_mdr_pct, auto_show_receipt, updated_at "
      "FROM store_settings WHERE id = 1");
  if (!p) return fail(p.error());
  return to_rpc_json(*p);
}

Outcome<nlohmann::json> user_upsert_payload(const Connection& conn, std::int64_t user_id) {
  auto p = query_required<UserUpsertPayload>(
      conn,
      "SELECT COALESCE(sync_uuid, '') AS sync_uuid, full_name, role, pin_hash, must_change_pin, commission_pct, "
      "active, created_at FROM users WHERE id = ?1",
      {user_id});
  if (!p) return fail(p.error());
  return to_rpc_json(*p);
}

void enqueue_settings_upsert(const Store& store) {
  // The flag is checked before the payload is built, so no query runs while sync is off.
  // enqueue_outbox_event checks the flag again.
  if (!outbox_recording(store.conn)) return;
  auto p = build_settings_payload(store.conn);
  // A build error drops the event silently. The (void) on the next line likewise discards any
  // insert failure.
  if (!p) return;
  (void)enqueue_outbox_event(store, "settings_upsert", *p);
}

void enqueue_user_upsert(const Store& store, std::int64_t user_id) {
  // Same shape as the settings path. An unknown user_id fails inside the builder, and nothing is
  // enqueued.
  if (!outbox_recording(store.conn)) return;
  auto p = user_upsert_payload(store.conn, user_id);
  if (!p) return;
  (void)enqueue_outbox_event(store, "user_upsert", *p);
}

}  // namespace carbunex
