#include "sales/sale_events.h"

#include <optional>

#include "db/row_reader.h"
#include "db/sync_meta.h"
#include "db/sync_state.h"

namespace carbunex {

namespace {

using nlohmann::json;

Outcome<Statement> prepared(const Connection& conn, std::string_view sql, std::int64_t id) {
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  if (auto b = st->bind_all({id}); !b) return fail(b.error());
  return std::move(*st);
}

// The device a snapshot row began on; an empty origin is this device.
std::string origin_of(std::string origin, const std::string& device_id) {
  return origin.empty() ? device_id : origin;
}

// Rows of a child query; a row that does not read is left out, a failing
// query ends the builder.
template <class Item, class RowFn>
Outcome<std::vector<Item>> child_list(const Connection& conn, std::string_view sql, std::int64_t id,
                                      RowFn&& to_item) {
  auto st = prepared(conn, sql, id);
  if (!st) return fail(st.error());
  std::vector<Item> list;
  while (true) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    RowReader r{*st, {}};
    Item item = to_item(r);
    if (r.error.empty()) list.push_back(std::move(item));
  }
  return list;
}

std::optional<CasheaPayload> cashea_of_sale(const Connection& conn, std::int64_t sale_id) {
  auto st = prepared(conn,
                     "SELECT COALESCE(sync_uuid, ''), order_ref, financed_usd, mdr_percent, expected_net_usd, "
                     "status, settled_at, settlement_note, created_at FROM cashea_receivables WHERE sale_id = ?1",
                     sale_id);
  if (!st) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  RowReader r{*st, {}};
  CasheaPayload c;
  c.sync_uuid = r.text(0);
  c.order_ref = r.text(1);
  c.financed_usd = r.real(2);
  c.mdr_percent = r.real(3);
  c.expected_net_usd = r.real(4);
  c.status = r.text(5);
  c.settled_at = r.opt_text(6);
  c.settlement_note = r.text(7);
  c.created_at = r.text(8);
  if (!r.error.empty()) return std::nullopt;
  return c;
}

}  // namespace

Outcome<json> register_opened_payload(const Connection& conn, std::int64_t register_id) {
  std::string device_id = ensure_device_id(conn);
  auto st = one_row(conn,
                    "SELECT COALESCE(sync_uuid, ''), origin_device_id, terminal_name, opened_by, opened_at, "
                    "opening_usd, opening_bs\n         FROM cash_registers WHERE id = ?1",
                    {register_id});
  if (!st) return fail(st.error());
  RowReader r{*st, {}};
  RegisterOpenedPayload p;
  p.sync_uuid = r.text(0);
  p.origin_device_id = origin_of(r.text(1), device_id);
  p.terminal_name = r.text(2);
  std::int64_t opened_by = r.integer(3);
  p.opened_at = r.text(4);
  p.opening_usd = r.real(5);
  p.opening_bs = r.real(6);
  if (!r.error.empty()) return fail(r.error);
  p.opened_by_uuid = sync_uuid_for(conn, "users", opened_by);
  return to_rpc_json(p);
}

Outcome<json> sale_completed_payload(const Connection& conn, std::int64_t sale_id) {
  std::string device_id = ensure_device_id(conn);
  auto st = one_row(conn,
                    "SELECT COALESCE(sync_uuid, ''), origin_device_id, ticket_number, cash_register_id, "
                    "terminal_name, cashier_id, seller_id, customer_name, customer_doc, tariff_applied, "
                    "bcv_rate_applied, subtotal_list1_usd, discount_usd, igtf_usd, total_usd, total_bs, "
                    "change_given_usd, change_given_bs, change_method_bs, status, created_at "
                    "FROM sales WHERE id = ?1",
                    {sale_id});
  if (!st) return fail(st.error());
  RowReader r{*st, {}};
  SaleCompletedPayload p;
  p.sync_uuid = r.text(0);
  p.origin_device_id = origin_of(r.text(1), device_id);
  p.ticket_number = r.text(2);
  std::int64_t register_id = r.integer(3);
  p.terminal_name = r.text(4);
  std::int64_t cashier_id = r.integer(5);
  std::optional<std::int64_t> seller_id = r.opt_integer(6);
  p.customer_name = r.text(7);
  p.customer_doc = r.text(8);
  p.tariff_applied = r.text(9);
  p.bcv_rate_applied = r.real(10);
  p.subtotal_list1_usd = r.real(11);
  p.discount_usd = r.real(12);
  p.igtf_usd = r.real(13);
  p.total_usd = r.real(14);
  p.total_bs = r.real(15);
  p.change_given_usd = r.real(16);
  p.change_given_bs = r.real(17);
  p.change_method_bs = r.text(18);
  p.status = r.text(19);
  p.created_at = r.text(20);
  if (!r.error.empty()) return fail(r.error);

  p.register_uuid = sync_uuid_for(conn, "cash_registers", register_id);
  p.cashier_uuid = sync_uuid_for(conn, "users", cashier_id);
  p.seller_uuid = user_sync_uuid(conn, seller_id);

  auto items = child_list<SaleItemPayload>(
      conn,
      "SELECT variant_id, product_name, size, color, qty, unit_price_usd, line_total_usd "
      "FROM sale_items WHERE sale_id = ?1 ORDER BY id ASC",
      sale_id, [&](RowReader& row) {
        SaleItemPayload item;
        std::int64_t variant_id = row.integer(0);
        item.product_name = row.text(1);
        item.size = row.text(2);
        item.color = row.text(3);
        item.qty = row.integer(4);
        item.unit_price_usd = row.real(5);
        item.line_total_usd = row.real(6);
        if (row.error.empty()) item.variant_uuid = sync_uuid_for(conn, "product_variants", variant_id);
        return item;
      });
  if (!items) return fail(items.error());
  auto payments = child_list<SalePaymentPayload>(
      conn,
      "SELECT method, currency, amount_original, amount_usd_eq, reference_code, note_serial, "
      "created_at FROM sale_payments WHERE sale_id = ?1 ORDER BY id ASC",
      sale_id, [](RowReader& row) {
        SalePaymentPayload pay;
        pay.method = row.text(0);
        pay.currency = row.text(1);
        pay.amount_original = row.real(2);
        pay.amount_usd_eq = row.real(3);
        pay.reference_code = row.text(4);
        pay.note_serial = row.text(5);
        pay.created_at = row.text(6);
        return pay;
      });
  if (!payments) return fail(payments.error());
  p.items = std::move(*items);
  p.payments = std::move(*payments);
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
