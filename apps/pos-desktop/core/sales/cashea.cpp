#include "sales/cashea.h"

#include <string>

#include "base/text.h"
#include "db/row_records.h"
#include "db/audit_log.h"
#include "db/sync_meta.h"
#include "base/uuid.h"
#include "sales/pricing.h"
#include "sales/layaway_events.h"
#include "db/outbox.h"

namespace carbunex {

CasheaAmounts cashea_amounts(double financed_sum, double mdr_percent) {
  // Both amounts come from the unrounded sum, so the net is not rounded twice.
  return {round2(financed_sum), round2((1.0 - mdr_percent / 100.0) * financed_sum)};
}

Outcome<std::int64_t> insert_cashea_receivable(const Connection& conn, const NewCasheaReceivable& r) {
  CasheaAmounts amounts = cashea_amounts(r.financed_sum, r.mdr_percent);
  auto inserted = conn.execute(
      "INSERT INTO cashea_receivables (sync_uuid, sale_id, order_ref, financed_usd, mdr_percent, "
      "expected_net_usd, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'pending', ?7)",
      {new_uuid_v4(), r.sale_id, trim_text(r.order_ref), amounts.financed_usd, r.mdr_percent, amounts.expected_net_usd,
       r.created_at});
  if (!inserted) return fail(inserted.error());
  return conn.last_insert_rowid();
}

Outcome<std::vector<CasheaReceivableDto>> list_cashea_receivables(const Connection& conn) {
  // Receivables of voided sales stay in the table but are no longer owed.
  return query_rows<CasheaReceivableDto>(
      conn,
      "SELECT cr.id, cr.sale_id, s.ticket_number, cr.order_ref, cr.financed_usd, cr.mdr_percent, "
      "cr.expected_net_usd, cr.status, cr.settled_at, cr.settlement_note, cr.created_at "
      "FROM cashea_receivables cr JOIN sales s ON s.id = cr.sale_id "
      "WHERE s.status = 'completed' ORDER BY cr.id DESC");
}

Done settle_cashea_receivable(const Store& store, const ActiveUser& actor, std::int64_t id,
                              std::string_view settlement_note) {
  if (auto allowed = check_role_allowed(actor.role, kOwnerSupervisor); !allowed) return allowed;
  const Connection& conn = store.conn;

  std::string settled_at = store.now();
  std::string note = trim_text(settlement_note);

  // The mark, its audit row and its event stand or fall together.
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto changed = conn.execute(
      "UPDATE cashea_receivables SET status = 'settled', settled_at = ?1, settlement_note = ?2 WHERE id = ?3",
      {settled_at, note, id});
  if (!changed) return fail(changed.error());
  // Settling nothing must not look like a settlement in the log or the sync.
  if (*changed == 0) return fail(kCasheaReceivableNotFoundText);

  write_audit_log(store, actor.id, "CASHEA_SETTLE", "Liquidada orden Cashea #" + std::to_string(id));
  if (outbox_recording(conn)) {
    (void)enqueue_outbox_event(store, "cashea_settled",
                               cashea_settled_payload(sync_uuid_for(conn, "cashea_receivables", id), settled_at, note));
  }
  return tx->commit();
}

}  // namespace carbunex
