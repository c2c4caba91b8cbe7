#include "sales/cashea.h"

#include <string>

#include "db/audit_log.h"
#include "db/sync_meta.h"
#include "db/time_text.h"
#include "db/uuid.h"
#include "sales/pricing.h"
#include "sync/layaway_events.h"
#include "sync/outbox.h"

namespace carbunex {

namespace {

std::string trimmed(std::string_view s) {
  constexpr std::string_view ws = " \t\n\v\f\r";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

OrderedJson to_json(const CasheaReceivableDto& r) {
  OrderedJson j = OrderedJson::object();
  j["id"] = r.id;
  j["sale_id"] = r.sale_id;
  j["ticket_number"] = r.ticket_number;
  j["order_ref"] = r.order_ref;
  j["financed_usd"] = r.financed_usd;
  j["mdr_percent"] = r.mdr_percent;
  j["expected_net_usd"] = r.expected_net_usd;
  j["status"] = r.status;
  j["settled_at"] = r.settled_at ? OrderedJson(*r.settled_at) : OrderedJson(nullptr);
  j["settlement_note"] = r.settlement_note;
  j["created_at"] = r.created_at;
  return j;
}

std::string decode_field(const Json& v, CasheaReceivableDto& out) {
  out = {};
  RecordReader r(v, "CasheaReceivableDto", 11);
  r.field("id", out.id)
      .field("sale_id", out.sale_id)
      .field("ticket_number", out.ticket_number)
      .field("order_ref", out.order_ref)
      .field("financed_usd", out.financed_usd)
      .field("mdr_percent", out.mdr_percent)
      .field("expected_net_usd", out.expected_net_usd)
      .field("status", out.status)
      .field("settled_at", out.settled_at)
      .field("settlement_note", out.settlement_note)
      .field("created_at", out.created_at);
  return r.finish();
}

CasheaAmounts cashea_amounts(double financed_sum, double mdr_percent) {
  // Both amounts come from the unrounded sum, so the net is not rounded twice.
  return {round2(financed_sum), round2((1.0 - mdr_percent / 100.0) * financed_sum)};
}

Outcome<std::int64_t> insert_cashea_receivable(const Connection& conn, const NewCasheaReceivable& r) {
  CasheaAmounts amounts = cashea_amounts(r.financed_sum, r.mdr_percent);
  auto inserted = conn.execute(
      "INSERT INTO cashea_receivables (sync_uuid, sale_id, order_ref, financed_usd, mdr_percent, "
      "expected_net_usd, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'pending', ?7)",
      {new_uuid_v4(), r.sale_id, trimmed(r.order_ref), amounts.financed_usd, r.mdr_percent, amounts.expected_net_usd,
       r.created_at});
  if (!inserted) return fail(inserted.error());
  return conn.last_insert_rowid();
}

Outcome<std::vector<CasheaReceivableDto>> list_cashea_receivables(DbState& db) {
  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  const Connection& conn = lock->conn();
  // Receivables of voided sales stay in the table but are no longer owed.
  auto st = conn.prepare(
      "SELECT cr.id, cr.sale_id, s.ticket_number, cr.order_ref, cr.financed_usd, cr.mdr_percent, "
      "cr.expected_net_usd, cr.status, cr.settled_at, cr.settlement_note, cr.created_at "
      "FROM cashea_receivables cr JOIN sales s ON s.id = cr.sale_id "
      "WHERE s.status = 'completed' ORDER BY cr.id DESC");
  if (!st) return fail(st.error());
  std::vector<CasheaReceivableDto> out;
  while (true) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    CasheaReceivableDto r;
    r.id = st->get_int(0);
    r.sale_id = st->get_int(1);
    r.ticket_number = st->get_text(2);
    r.order_ref = st->get_text(3);
    r.financed_usd = st->get_double(4);
    r.mdr_percent = st->get_double(5);
    r.expected_net_usd = st->get_double(6);
    r.status = st->get_text(7);
    r.settled_at = st->get_opt_text(8);
    r.settlement_note = st->get_text(9);
    r.created_at = st->get_text(10);
    out.push_back(std::move(r));
  }
  return out;
}

Done settle_cashea_receivable(DbState& db, const ActiveUser& actor, std::int64_t id, std::string_view settlement_note) {
  if (auto allowed = check_role_allowed(actor.role, kOwnerSupervisor); !allowed) return allowed;
  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  const Connection& conn = lock->conn();

  std::string settled_at = now_rfc3339();
  std::string note = trimmed(settlement_note);

  // The mark, its audit row and its event stand or fall together.
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto changed = conn.execute(
      "UPDATE cashea_receivables SET status = 'settled', settled_at = ?1, settlement_note = ?2 WHERE id = ?3",
      {settled_at, note, id});
  if (!changed) return fail(changed.error());
  // Settling nothing must not look like a settlement in the log or the sync.
  if (*changed == 0) return fail(kCasheaReceivableNotFoundText);

  write_audit_log(conn, actor.id, "CASHEA_SETTLE", "Liquidada orden Cashea #" + std::to_string(id));
  if (cloud_sync_enabled(conn)) {
    (void)enqueue_outbox_event(conn, "cashea_settled",
                               cashea_settled_payload(sync_uuid_for(conn, "cashea_receivables", id), settled_at, note));
  }
  return tx->commit();
}

}  // namespace carbunex
