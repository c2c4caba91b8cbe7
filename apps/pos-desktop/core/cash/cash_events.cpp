#include "cash/cash_events.h"

#include "db/sync_meta.h"
#include "db/sync_payloads.h"

namespace carbunex {

Outcome<nlohmann::json> register_closed_payload(const Connection& conn, std::int64_t register_id) {
  auto st = one_row(conn,
                    "SELECT COALESCE(sync_uuid, ''), closed_by, closed_at, "
                    "declared_cash_usd, declared_cash_bs, declared_pago_movil_bs, "
                    "declared_punto_bs, declared_binance_usd, declared_cashea_usd, "
                    "expected_cash_usd, expected_cash_bs, expected_pago_movil_bs, "
                    "expected_punto_bs, expected_binance_usd, expected_cashea_usd, close_notes "
                    "FROM cash_registers WHERE id = ?1",
                    {register_id});
  if (!st) return fail(st.error());

  RegisterClosedPayload p;
  p.sync_uuid = st->get_text(0);
  p.closed_by_uuid = user_sync_uuid(conn, st->get_opt_int(1));
  auto closed_at = st->get_opt_text(2);
  if (closed_at && !closed_at->empty()) p.closed_at = std::move(*closed_at);
  // An empty amount column is sent as 0.
  double* amounts[] = {&p.declared_cash_usd,      &p.declared_cash_bs,     &p.declared_pago_movil_bs,
                       &p.declared_punto_bs,      &p.declared_binance_usd, &p.declared_cashea_usd,
                       &p.expected_cash_usd,      &p.expected_cash_bs,     &p.expected_pago_movil_bs,
                       &p.expected_punto_bs,      &p.expected_binance_usd, &p.expected_cashea_usd};
  for (int i = 0; i < 12; ++i) *amounts[i] = st->get_opt_double(3 + i).value_or(0.0);
  p.close_notes = st->get_text(15);
  return to_rpc_json(p);
}

nlohmann::json expense_upsert_payload(const std::string& sync_uuid, const ExpenseItemDto& e) {
  return to_rpc_json(ExpenseUpsertPayload{sync_uuid, e.branch_code, e.category, e.description, e.currency,
                                          e.amount_original, e.amount_usd, e.amount_bs, e.bcv_rate_used,
                                          e.payment_method, e.deduct_from_register, e.expense_date, e.notes,
                                          e.created_at});
}

nlohmann::json expense_delete_payload(const std::string& sync_uuid) {
  return to_rpc_json(ExpenseDeletePayload{sync_uuid});
}

}  // namespace carbunex
