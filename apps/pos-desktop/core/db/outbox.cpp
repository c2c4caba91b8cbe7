#include "db/outbox.h"

#include <string>

#include "db/row_reader.h"
#include "db/sync_meta.h"
#include "db/sync_payloads.h"
#include "base/uuid.h"

namespace carbunex {

Done enqueue_outbox_event(const Store& store, std::string_view event_type, const nlohmann::json& payload) {
  const Connection& conn = store.conn;
  if (!outbox_recording(conn)) return {};
  std::string event_uuid = new_uuid_v4();
  std::string text;
  try {
    text = payload.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  auto r = conn.execute(
      "INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at) VALUES (?1, ?2, ?3, ?4)",
      {event_uuid, std::string(event_type), text, store.now()});
  if (!r) return fail(r.error());
  return {};
}

Outcome<nlohmann::json> build_settings_payload(const Connection& conn) {
  auto st = one_row(conn,
                    "SELECT store_name, rif, phone, address, bcv_rate, bcv_updated_at, "
                    "enable_cashea, enable_binance, enable_dual_price, dual_price_rule, binance_rate_factor, "
                    "enable_igtf, igtf_percent, cashea_default_mdr_pct, auto_show_receipt, updated_at "
                    "FROM store_settings WHERE id = 1",
                    {});
  if (!st) return fail(st.error());
  RowReader r{*st, {}};
  SettingsUpsertPayload p;
  p.store_name = r.text(0);
  p.rif = r.text(1);
  p.phone = r.text(2);
  p.address = r.text(3);
  p.bcv_rate = r.real(4);
  p.bcv_updated_at = r.text(5);
  p.enable_cashea = r.flag(6);
  p.enable_binance = r.flag(7);
  p.enable_dual_price = r.flag(8);
  p.dual_price_rule = r.text(9);
  p.binance_rate_factor = r.real(10);
  p.enable_igtf = r.flag(11);
  p.igtf_percent = r.real(12);
  p.cashea_default_mdr_pct = r.real(13);
  p.auto_show_receipt = r.flag(14);
  p.updated_at = r.text(15);
  if (!r.error.empty()) return fail(r.error);
  return to_rpc_json(p);
}

Outcome<nlohmann::json> user_upsert_payload(const Connection& conn, std::int64_t user_id) {
  auto st = one_row(conn,
                    "SELECT COALESCE(sync_uuid, ''), full_name, role, pin_hash, must_change_pin, commission_pct, "
                    "active, created_at FROM users WHERE id = ?1",
                    {user_id});
  if (!st) return fail(st.error());
  RowReader r{*st, {}};
  UserUpsertPayload p;
  p.sync_uuid = r.text(0);
  p.full_name = r.text(1);
  p.role = r.text(2);
  p.pin_hash = r.text(3);
  p.must_change_pin = r.flag(4);
  p.commission_pct = r.real(5);
  p.active = r.flag(6);
  p.created_at = r.text(7);
  if (!r.error.empty()) return fail(r.error);
  return to_rpc_json(p);
}

void enqueue_settings_upsert(const Store& store) {
  if (!outbox_recording(store.conn)) return;
  auto p = build_settings_payload(store.conn);
  if (!p) return;
  (void)enqueue_outbox_event(store, "settings_upsert", *p);
}

void enqueue_user_upsert(const Store& store, std::int64_t user_id) {
  if (!outbox_recording(store.conn)) return;
  auto p = user_upsert_payload(store.conn, user_id);
  if (!p) return;
  (void)enqueue_outbox_event(store, "user_upsert", *p);
}

}  // namespace carbunex
