#include "cash/cash_events.h"

#include "db/sync_meta.h"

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

  static constexpr const char* kAmountKeys[] = {
      "declared_cash_usd",   "declared_cash_bs",      "declared_pago_movil_bs", "declared_punto_bs",
      "declared_binance_usd", "declared_cashea_usd",  "expected_cash_usd",      "expected_cash_bs",
      "expected_pago_movil_bs", "expected_punto_bs",  "expected_binance_usd",   "expected_cashea_usd",
  };
  nlohmann::json p = nlohmann::json::object();
  p["sync_uuid"] = st->get_text(0);
  auto closer = user_sync_uuid(conn, st->get_opt_int(1));
  p["closed_by_uuid"] = closer ? nlohmann::json(*closer) : nlohmann::json(nullptr);
  auto closed_at = st->get_opt_text(2);
  p["closed_at"] = closed_at && !closed_at->empty() ? nlohmann::json(*closed_at) : nlohmann::json(nullptr);
  for (int i = 0; i < 12; ++i) p[kAmountKeys[i]] = st->get_opt_double(3 + i).value_or(0.0);
  p["close_notes"] = st->get_text(15);
  return p;
}

nlohmann::json expense_upsert_payload(const std::string& sync_uuid, const ExpenseItemDto& e) {
  return nlohmann::json{
      {"sync_uuid", sync_uuid},
      {"branch_code", e.branch_code},
      {"category", e.category},
      {"description", e.description},
      {"currency", e.currency},
      {"amount_original", e.amount_original},
      {"amount_usd", e.amount_usd},
      {"amount_bs", e.amount_bs},
      {"bcv_rate_used", e.bcv_rate_used},
      {"payment_method", e.payment_method},
      {"deduct_from_register", e.deduct_from_register},
      {"expense_date", e.expense_date},
      {"notes", e.notes},
      {"created_at", e.created_at},
  };
}

nlohmann::json expense_delete_payload(const std::string& sync_uuid) { return nlohmann::json{{"sync_uuid", sync_uuid}}; }

}  // namespace carbunex
