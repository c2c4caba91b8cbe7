/*
 * Builds the JSON bodies of three cash sync events. register_closed_payload reads the register's
 * row in one statement and binds it twice: into RegisterClosedPayload for every column except the
 * closer's uuid, and into ClosedBy for the closer's id. It then looks up that user's sync uuid and
 * serializes the result, returning the first failure as the outcome's error. The two expense
 * builders read nothing; they only copy their arguments into payload structs and serialize them.
 */
#include "cash/cash_events.h"

#include "db/row_records.h"
#include "db/sync_meta.h"
#include "db/sync_payloads.h"

namespace carbunex {

namespace {

// The user who closed the register; the payload carries their sync uuid.
struct ClosedBy {
  // Optional, so a NULL closed_by reads as none instead of failing the read.
  std::optional<std::int64_t> closed_by;
};
constexpr auto fields(const ClosedBy*) { return record("ClosedBy", field("closed_by", &ClosedBy::closed_by)); }

}  // namespace

Outcome<nlohmann::json> register_closed_payload(const Connection& conn, std::int64_t register_id) {
  // The columns read as SQLite converts them, as this payload always has:
  // an empty closing time is none and an empty amount column is sent as 0.
  auto st = one_row(conn,
      "SELECT CAST(COALESCE(sync_uuid, '') AS TEXT) AS sync_uuid, CAST(closed_by AS INTEGER) AS closed_by, "
      "NULLIF(CAST(closed_at AS TEXT), '') AS closed_at, "
      "IFNULL(CAST(declared_cash_usd AS REAL), 0.0) AS declared_cash_usd, "
      "IFNULL(CAST(declared_cash_bs AS REAL), 0.0) AS declared_cash_bs, "
      "IFNULL(CAST(declared_pago_movil_bs AS REAL), 0.0) AS declared_pago_movil_bs, "
      "IFNULL(CAST(declared_punto_bs AS REAL), 0.0) AS declared_punto_bs, "
      "IFNULL(CAST(declared_binance_usd AS REAL), 0.0) AS declared_binance_usd, "
      "IFNULL(CAST(declared_cashea_usd AS REAL), 0.0) AS declared_cashea_usd, "
      "IFNULL(CAST(expected_cash_usd AS REAL), 0.0) AS expected_cash_usd, "
      "IFNULL(CAST(expected_cash_bs AS REAL), 0.0) AS expected_cash_bs, "
      "IFNULL(CAST(expected_pago_movil_bs AS REAL), 0.0) AS expected_pago_movil_bs, "
      "IFNULL(CAST(expected_punto_bs AS REAL), 0.0) AS expected_punto_bs, "
      "IFNULL(CAST(expected_binance_usd AS REAL), 0.0) AS expected_binance_usd, "
      "IFNULL(CAST(expected_cashea_usd AS REAL), 0.0) AS expected_cashea_usd, "
      "IFNULL(CAST(close_notes AS TEXT), '') AS close_notes, "
      "IFNULL(CAST(layaway_cash_usd AS REAL), 0.0) AS layaway_cash_usd, "
      "IFNULL(CAST(layaway_cash_bs AS REAL), 0.0) AS layaway_cash_bs, "
      "IFNULL(CAST(layaway_pago_movil_bs AS REAL), 0.0) AS layaway_pago_movil_bs, "
      "IFNULL(CAST(layaway_punto_bs AS REAL), 0.0) AS layaway_punto_bs, "
      "IFNULL(CAST(layaway_binance_usd AS REAL), 0.0) AS layaway_binance_usd "
      "FROM cash_registers WHERE id = ?1",
      {register_id});
  if (!st) return fail(st.error());
  auto payload_columns = RecordColumns<RegisterClosedPayload>::of(*st, {"closed_by_uuid"});
  if (!payload_columns) return fail(payload_columns.error());
  // A second binding over the same statement picks up closed_by, which the payload has no key for;
  // only its uuid travels.
  auto closer_columns = RecordColumns<ClosedBy>::of(*st);
  if (!closer_columns) return fail(closer_columns.error());
  RegisterClosedPayload p;
  // Both records are read from the same current row, after both column bindings have resolved.
  if (auto ok = payload_columns->read(*st, p); !ok) return fail(ok.error());
  ClosedBy closer;
  if (auto ok = closer_columns->read(*st, closer); !ok) return fail(ok.error());
  // The closer's id becomes their sync uuid here, so the event names the user the way other
  // devices know them.
  p.closed_by_uuid = user_sync_uuid(conn, closer.closed_by);
  return to_rpc_json(p);
}

nlohmann::json expense_upsert_payload(const std::string& sync_uuid, const ExpenseItemDto& e) {
  // The values are passed by position, so their order must follow the members of
  // ExpenseUpsertPayload.
  return to_rpc_json(ExpenseUpsertPayload{sync_uuid, e.branch_code, e.category, e.description, e.currency,
                                          e.amount_original, e.amount_usd, e.amount_bs, e.bcv_rate_used,
                                          e.payment_method, e.deduct_from_register, e.expense_date, e.notes,
                                          e.created_at});
}

nlohmann::json expense_delete_payload(const std::string& sync_uuid) {
  return to_rpc_json(ExpenseDeletePayload{sync_uuid});
}

}  // namespace carbunex
