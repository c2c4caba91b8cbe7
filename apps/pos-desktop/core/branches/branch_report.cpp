#include "branches/branch_report.h"

#include "branches/branch_inventory.h"
#include "branches/package_container.h"
#include "branches/payload_json.h"
#include "branches/strict_columns.h"
#include "db/local_branch.h"
#include "db/query_helpers.h"

namespace carbunex {

namespace {

struct LocalBranch {
  std::string branch_uuid;
  std::string code;
  std::string name;
  std::string sync_secret;
};

Outcome<LocalBranch> read_local_branch(const Connection& conn) {
  auto row = one_row(conn, "SELECT branch_uuid, code, name, sync_secret FROM branches WHERE is_local = 1 LIMIT 1", {});
  if (!row) return fail(kNoLocalBranchText);
  StrictColumns c{*row};
  LocalBranch b{c.text(0), c.text(1), c.text(2), c.text(3)};
  if (!c.ok) return fail(kNoLocalBranchText);
  return b;
}

// The rows of one statement bound to `params`, each read by `read`; a row
// that does not read is left out, a failing step ends the list.
template <class T, class Read>
Outcome<std::vector<T>> rows_of(const Connection& conn, std::string_view sql, const std::vector<SqlParam>& params,
                                Read read) {
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  if (auto b = st->bind_all(params); !b) return fail(b.error());
  std::vector<T> out;
  RowWalk rows(*st);
  while (rows.next()) {
    StrictColumns c{rows.row()};
    T item = read(c);
    if (c.ok) out.push_back(std::move(item));
  }
  return out;
}

Outcome<std::vector<ReportRegisterSnapshot>> registers_of(const Connection& conn, const std::string& code) {
  return rows_of<ReportRegisterSnapshot>(
      conn,
      "SELECT COALESCE(cr.sync_uuid, ''), COALESCE(cr.origin_device_id, ''), "
      "COALESCE(cr.terminal_name, 'Caja Principal'), uo.full_name, cr.opened_at, cr.opening_usd, cr.opening_bs, "
      "uc.full_name, cr.closed_at, "
      "cr.declared_cash_usd, cr.declared_cash_bs, cr.declared_pago_movil_bs, cr.declared_punto_bs, "
      "cr.declared_binance_usd, cr.declared_cashea_usd, "
      "cr.expected_cash_usd, cr.expected_cash_bs, cr.expected_pago_movil_bs, cr.expected_punto_bs, "
      "cr.expected_binance_usd, cr.expected_cashea_usd, cr.close_notes, cr.status\n"
      "FROM cash_registers cr\n"
      "JOIN users uo ON uo.id = cr.opened_by\n"
      "LEFT JOIN users uc ON uc.id = cr.closed_by\n"
      "WHERE COALESCE(cr.branch_code, 'SUC-01') = ?1\n"
      "ORDER BY cr.id ASC",
      {code}, [](StrictColumns& c) {
        ReportRegisterSnapshot r;
        r.sync_uuid = c.text(0);
        r.origin_device_id = c.text(1);
        r.terminal_name = c.text(2);
        r.opened_by_name = c.text(3);
        r.opened_at = c.text(4);
        r.opening_usd = c.real(5);
        r.opening_bs = c.real(6);
        r.closed_by_name = c.opt_text(7);
        r.closed_at = c.opt_text(8);
        std::optional<double>* amounts[] = {&r.declared_cash_usd,      &r.declared_cash_bs,
                                            &r.declared_pago_movil_bs, &r.declared_punto_bs,
                                            &r.declared_binance_usd,   &r.declared_cashea_usd,
                                            &r.expected_cash_usd,      &r.expected_cash_bs,
                                            &r.expected_pago_movil_bs, &r.expected_punto_bs,
                                            &r.expected_binance_usd,   &r.expected_cashea_usd};
        for (int i = 0; i < 12; ++i) *amounts[i] = c.opt_real(9 + i);
        r.close_notes = c.text(21);
        r.status = c.text(22);
        return r;
      });
}

struct SaleRow {
  std::int64_t id = 0;
  ReportSaleSnapshot snap;
};

Outcome<std::vector<SaleRow>> sales_of(const Connection& conn, const std::string& code) {
  return rows_of<SaleRow>(
      conn,
      "SELECT s.id, COALESCE(s.sync_uuid, ''), COALESCE(s.origin_device_id, ''), s.ticket_number, "
      "COALESCE(cr.sync_uuid, ''), COALESCE(s.terminal_name, 'Caja Principal'), s.customer_name, s.customer_doc, "
      "s.tariff_applied, s.bcv_rate_applied, s.subtotal_list1_usd, s.discount_usd, s.igtf_usd, s.total_usd, "
      "s.total_bs, s.change_given_usd, s.change_given_bs, s.change_method_bs, s.status, s.created_at\n"
      "FROM sales s\n"
      "JOIN cash_registers cr ON cr.id = s.cash_register_id\n"
      "WHERE COALESCE(s.branch_code, 'SUC-01') = ?1\n"
      "ORDER BY s.id ASC",
      {code}, [](StrictColumns& c) {
        SaleRow r;
        r.id = c.integer(0);
        ReportSaleSnapshot& s = r.snap;
        std::string* texts[] = {&s.sync_uuid,     &s.origin_device_id, &s.ticket_number, &s.register_uuid,
                                &s.terminal_name, &s.customer_name,    &s.customer_doc,  &s.tariff_applied};
        for (int i = 0; i < 8; ++i) *texts[i] = c.text(1 + i);
        double* amounts[] = {&s.bcv_rate_applied, &s.subtotal_list1_usd, &s.discount_usd,     &s.igtf_usd,
                             &s.total_usd,        &s.total_bs,           &s.change_given_usd, &s.change_given_bs};
        for (int i = 0; i < 8; ++i) *amounts[i] = c.real(9 + i);
        s.change_method_bs = c.text(17);
        s.status = c.text(18);
        s.created_at = c.text(19);
        return r;
      });
}

Outcome<std::vector<ReportSaleItemSnapshot>> items_of(const Connection& conn, std::int64_t sale_id) {
  return rows_of<ReportSaleItemSnapshot>(
      conn,
      "SELECT COALESCE(v.sync_uuid, ''), COALESCE(v.sku, ''), si.product_name, si.size, si.color, si.qty, "
      "si.unit_price_usd, si.line_total_usd\n"
      "FROM sale_items si\n"
      "JOIN product_variants v ON v.id = si.variant_id\n"
      "WHERE si.sale_id = ?1",
      {sale_id}, [](StrictColumns& c) {
        return ReportSaleItemSnapshot{c.text(0),  c.text(1), c.text(2), c.text(3),
                                      c.text(4),  c.int32(5), c.real(6), c.real(7)};
      });
}

Outcome<std::vector<ReportSalePaymentSnapshot>> payments_of(const Connection& conn, std::int64_t sale_id) {
  return rows_of<ReportSalePaymentSnapshot>(
      conn,
      "SELECT method, currency, amount_original, amount_usd_eq, reference_code, note_serial, created_at\n"
      "FROM sale_payments WHERE sale_id = ?1",
      {sale_id}, [](StrictColumns& c) {
        return ReportSalePaymentSnapshot{c.text(0), c.text(1), c.real(2), c.real(3),
                                         c.text(4), c.text(5), c.text(6)};
      });
}

Outcome<BranchReportPayload> payload_for(const Store& store, const LocalBranch& local) {
  const Connection& conn = store.conn;
  BranchReportPayload p;
  p.branch_uuid = local.branch_uuid;
  p.branch_code = local.code;
  p.branch_name = local.name;
  auto registers = registers_of(conn, local.code);
  if (!registers) return fail(registers.error());
  p.registers = std::move(*registers);
  auto sales = sales_of(conn, local.code);
  if (!sales) return fail(sales.error());
  p.sales.reserve(sales->size());
  for (SaleRow& row : *sales) {
    auto items = items_of(conn, row.id);
    if (!items) return fail(items.error());
    auto payments = payments_of(conn, row.id);
    if (!payments) return fail(payments.error());
    row.snap.items = std::move(*items);
    row.snap.payments = std::move(*payments);
    p.sales.push_back(std::move(row.snap));
  }
  auto stock = local_inventory_lines(conn);
  if (!stock) return fail(stock.error());
  p.stock_snapshot = std::move(*stock);
  p.exported_at = store.now();
  return p;
}

}  // namespace

Outcome<BranchReportPayload> build_branch_report_payload(const Store& store) {
  if (auto ok = ensure_local_branch(store); !ok) return fail(ok.error());
  auto local = read_local_branch(store.conn);
  if (!local) return fail(local.error());
  return payload_for(store, *local);
}

Outcome<BranchReportPackage> export_branch_report_package(const Store& store) {
  if (auto ok = ensure_local_branch(store); !ok) return fail(ok.error());
  auto local = read_local_branch(store.conn);
  if (!local) return fail(local.error());
  auto payload = payload_for(store, *local);
  if (!payload) return fail(payload.error());
  auto key = store_portable_key(store.conn);
  if (!key) return fail(key.error());
  auto package = write_package_envelope(kKindBranchReport, local->code, local->name, local->sync_secret,
                                        write_payload(*payload), *key);
  if (!package) return fail(package.error());
  return BranchReportPackage{local->code, local->name, std::move(*package), payload->sales.size(),
                             payload->registers.size()};
}

}  // namespace carbunex
