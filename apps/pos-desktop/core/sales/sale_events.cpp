/*
 * Builds the JSON payloads of sync events from stored rows. Each row builder reads one row, by a
 * single query, into a payload struct and a small struct of local foreign-key ids. It then
 * replaces those ids with the referenced rows' sync uuids and fills a blank origin device with
 * this device's id. The sale payload also gathers the sale's lines, payments and Cashea
 * receivable. The void and exchange payloads are built from their arguments alone, with no
 * database read.
 */
#include "sales/sale_events.h"

#include <optional>
#include <utility>

#include "db/row_records.h"
#include "db/sync_meta.h"
#include "db/sync_state.h"

namespace carbunex {

namespace {

using nlohmann::json;

// The device a snapshot row began on; an empty origin is this device.
std::string origin_of(const std::optional<std::string>& origin, const std::string& device_id) {
  // A null and an empty origin both become device_id, so a row stored with origin '' is sent as
  // this device's.
  return origin.value_or("").empty() ? device_id : *origin;
}

// The local ids a register or sale row refers to; the payload carries
// their sync uuids instead.
struct RegisterRefs {
  // Read by column name from the same row as the payload.
  std::int64_t opened_by = 0;
};
constexpr auto fields(const RegisterRefs*) {
  return record("RegisterRefs", field("opened_by", &RegisterRefs::opened_by));
}

struct SaleRefs {
  std::int64_t cash_register_id = 0;
  std::int64_t cashier_id = 0;
  // Optional because a sale's seller_id may be null.
  std::optional<std::int64_t> seller_id;
};
constexpr auto fields(const SaleRefs*) {
  using R = SaleRefs;
  return record("SaleRefs", field("cash_register_id", &R::cash_register_id), field("cashier_id", &R::cashier_id),
                field("seller_id", &R::seller_id));
}

// The one row of `sql` read as the payload and the ids it refers to. The
// payload's text members whose columns are NOT NULL come back filled.
template <class Payload, class Refs>
Outcome<std::pair<Payload, Refs>> payload_row(const Connection& conn, std::string_view sql, std::int64_t id,
                                              UnreadFields unread) {
  // Both records are read from this one statement, so every column either needs must appear in
  // sql.
  auto st = one_row(conn, sql, {id});
  if (!st) return fail(st.error());
  // The members named in unread are not expected among the columns; the builders fill them
  // afterward.
  auto payload_columns = RecordColumns<Payload>::of(*st, unread);
  if (!payload_columns) return fail(payload_columns.error());
  auto ref_columns = RecordColumns<Refs>::of(*st);
  if (!ref_columns) return fail(ref_columns.error());
  // Value-initialized so members not read from the row start empty or zero.
  std::pair<Payload, Refs> row{};
  if (auto ok = payload_columns->read(*st, row.first); !ok) return fail(ok.error());
  if (auto ok = ref_columns->read(*st, row.second); !ok) return fail(ok.error());
  return row;
}

// The sale's receivable; none when it has none or its row does not read.
std::optional<CasheaPayload> cashea_of_sale(const Connection& conn, std::int64_t sale_id) {
  // A NULL sync_uuid reads as an empty string.
  auto c = query_one<CasheaPayload>(conn,
                                    "SELECT COALESCE(sync_uuid, '') AS sync_uuid, order_ref, financed_usd, "
                                    "mdr_percent, expected_net_usd, status, settled_at, settlement_note, created_at "
                                    "FROM cashea_receivables WHERE sale_id = ?1",
                                    {sale_id});
  // A failed query is treated like a missing receivable, so the sale payload is still built.
  if (!c) return std::nullopt;
  return std::move(*c);
}

}  // namespace

Outcome<json> register_opened_payload(const Connection& conn, std::int64_t register_id) {
  // Read first so that a blank origin can be replaced by this device's id.
  std::string device_id = ensure_device_id(conn);
  auto row = payload_row<RegisterOpenedPayload, RegisterRefs>(
      conn,
      "SELECT COALESCE(sync_uuid, '') AS sync_uuid, origin_device_id, terminal_name, opened_by, opened_at, "
      "opening_usd, opening_bs\n         FROM cash_registers WHERE id = ?1",
      register_id, {"opened_by_uuid"});
  if (!row) return fail(row.error());
  auto& [p, refs] = *row;
  p.origin_device_id = origin_of(p.origin_device_id, device_id);
  // Local user ids differ between devices, so the payload names the user by its sync uuid.
  p.opened_by_uuid = sync_uuid_for(conn, "users", refs.opened_by);
  return to_rpc_json(p);
}

Outcome<json> sale_completed_payload(const Connection& conn, std::int64_t sale_id) {
  std::string device_id = ensure_device_id(conn);
  auto row = payload_row<SaleCompletedPayload, SaleRefs>(
      conn,
      "SELECT COALESCE(sync_uuid, '') AS sync_uuid, origin_device_id, ticket_number, cash_register_id, "
      "terminal_name, cashier_id, seller_id, customer_name, customer_doc, tariff_applied, "
      "bcv_rate_applied, subtotal_list1_usd, discount_usd, igtf_usd, total_usd, total_bs, "
      "change_given_usd, change_given_bs, change_method_bs, status, created_at "
      "FROM sales WHERE id = ?1",
      sale_id, {"register_uuid", "cashier_uuid", "seller_uuid"});
  if (!row) return fail(row.error());
  auto& [p, refs] = *row;
  p.origin_device_id = origin_of(p.origin_device_id, device_id);
  p.register_uuid = sync_uuid_for(conn, "cash_registers", refs.cash_register_id);
  p.cashier_uuid = sync_uuid_for(conn, "users", refs.cashier_id);
  // seller_id may be null, so it goes through user_sync_uuid instead of sync_uuid_for.
  p.seller_uuid = user_sync_uuid(conn, refs.seller_id);

  // Lines and payments that do not read are left out; a failing query
  // ends the builder.
  auto items = query_keyed_rows<SaleItemPayload>(
      conn,
      "SELECT variant_id, product_name, size, color, qty, unit_price_usd, line_total_usd "
      "FROM sale_items WHERE sale_id = ?1 ORDER BY id ASC",
      {sale_id}, "variant_id", {"variant_uuid"}, DamagedRow::skip);
  if (!items) return fail(items.error());
  auto payments = query_rows<SalePaymentPayload>(
      conn,
      "SELECT method, currency, amount_original, amount_usd_eq, reference_code, note_serial, "
      "created_at FROM sale_payments WHERE sale_id = ?1 ORDER BY id ASC",
      {sale_id}, {}, DamagedRow::skip);
  if (!payments) return fail(payments.error());
  for (auto& line : *items) {
    line.record.variant_uuid = sync_uuid_for(conn, "product_variants", line.key);
    p.items.push_back(std::move(line.record));
  }
  // Lines and payments keep their ORDER BY id, the order in which they were stored.
  p.payments = std::move(*payments);
  // Empty when the sale has no receivable or its row does not read.
  p.cashea = cashea_of_sale(conn, sale_id);
  return to_rpc_json(p);
}

json sale_voided_payload(const std::string& sale_uuid, const std::string& ticket_number, const std::string& reason,
                         const std::string& user_uuid, const std::string& created_at,
                         const std::vector<VoidedItem>& items) {
  return to_rpc_json(SaleVoidedPayload{sale_uuid, ticket_number, reason, user_uuid, created_at, items});
}

json exchange_processed_payload(const std::string& returned_variant_uuid, const std::string& new_variant_uuid,
                                std::int64_t qty, const std::string& note, const std::string& user_uuid,
                                const std::string& created_at) {
  return to_rpc_json(ExchangeProcessedPayload{returned_variant_uuid, new_variant_uuid, qty, note, user_uuid, created_at});
}

}  // namespace carbunex
