/*
 * Gathers the local branch's report: its registers and sales selected by branch code, each sale's
 * lines and payments fetched by sale id, and the local inventory lines, stamped with the store's
 * time. Both public functions first ensure the local branch row, read it, and build the payload.
 * The export then seals the serialized payload in a package envelope with the store's portable key
 * and the branch's sync secret. Unreadable rows are skipped. Any failing query fails the whole
 * report, and nothing is written.
 */
#include "branches/branch_report.h"

#include "branches/branch_inventory.h"
#include "branches/package_container.h"
#include "branches/payload_json.h"
#include "db/local_branch.h"
#include "db/query_helpers.h"
#include "db/row_records.h"

namespace carbunex {

namespace {

struct LocalBranch {
  std::string branch_uuid;
  std::string code;
  std::string name;
  std::string sync_secret;
};

constexpr auto fields(const LocalBranch*) {
  using R = LocalBranch;
  return record("LocalBranch", field("branch_uuid", &R::branch_uuid), field("code", &R::code),
                field("name", &R::name), field("sync_secret", &R::sync_secret));
}

// A failing query and a missing local row both come back as kNoLocalBranchText.
Outcome<LocalBranch> read_local_branch(const Connection& conn) {
  auto found = query_one<LocalBranch>(
      conn, "SELECT branch_uuid, code, name, sync_secret FROM branches WHERE is_local = 1 LIMIT 1", {});
  if (!found || !*found) return fail(kNoLocalBranchText);
  return std::move(**found);
}

// Each list below leaves out a row that does not read.

Outcome<std::vector<ReportRegisterSnapshot>> registers_of(const Connection& conn, const std::string& code) {
  // A register whose opener has no users row drops out through the inner join. The LEFT JOIN on
  // the closer leaves closed_by_name and closed_at null for an open register. Registers with no
  // branch_code count as SUC-01.
  return query_rows<ReportRegisterSnapshot>(
      conn,
      "SELECT COALESCE(cr.sync_uuid, '') AS sync_uuid, COALESCE(cr.origin_device_id, '') AS origin_device_id, "
      "COALESCE(cr.terminal_name, 'Caja Principal') AS terminal_name, uo.full_name AS opened_by_name, cr.opened_at, "
      "cr.opening_usd, cr.opening_bs, uc.full_name AS closed_by_name, cr.closed_at, "
      "cr.declared_cash_usd, cr.declared_cash_bs, cr.declared_pago_movil_bs, cr.declared_punto_bs, "
      "cr.declared_binance_usd, cr.declared_cashea_usd, "
      "cr.expected_cash_usd, cr.expected_cash_bs, cr.expected_pago_movil_bs, cr.expected_punto_bs, "
      "cr.expected_binance_usd, cr.expected_cashea_usd, cr.close_notes, cr.status, "
      "cr.layaway_cash_usd, cr.layaway_cash_bs, cr.layaway_pago_movil_bs, cr.layaway_punto_bs, "
      "cr.layaway_binance_usd\n"
      "FROM cash_registers cr\n"
      "JOIN users uo ON uo.id = cr.opened_by\n"
      "LEFT JOIN users uc ON uc.id = cr.closed_by\n"
      "WHERE COALESCE(cr.branch_code, 'SUC-01') = ?1\n"
      "ORDER BY cr.id ASC",
      {code}, {}, DamagedRow::skip);
}

// The sales of the branch, each with its id.
Outcome<std::vector<KeyedRecord<ReportSaleSnapshot>>> sales_of(const Connection& conn, const std::string& code) {
  // The "id" column is taken as each row's key and is not part of the snapshot. payload_for uses
  // it to fetch lines and payments. A sale whose register row is missing drops out through the
  // join.
  return query_keyed_rows<ReportSaleSnapshot>(
      conn,
      "SELECT s.id, COALESCE(s.sync_uuid, '') AS sync_uuid, COALESCE(s.origin_device_id, '') AS origin_device_id, "
      "s.ticket_number, COALESCE(cr.sync_uuid, '') AS register_uuid, "
      "COALESCE(s.terminal_name, 'Caja Principal') AS terminal_name, s.customer_name, s.customer_doc, "
      "s.tariff_applied, s.bcv_rate_applied, s.subtotal_list1_usd, s.discount_usd, s.igtf_usd, s.total_usd, "
      "s.total_bs, s.change_given_usd, s.change_given_bs, s.change_method_bs, s.status, s.created_at\n"
      "FROM sales s\n"
      "JOIN cash_registers cr ON cr.id = s.cash_register_id\n"
      "WHERE COALESCE(s.branch_code, 'SUC-01') = ?1\n"
      "ORDER BY s.id ASC",
      {code}, "id", {}, DamagedRow::skip);
}

Outcome<std::vector<ReportSaleItemSnapshot>> items_of(const Connection& conn, std::int64_t sale_id) {
  // Name, size and color come from the sale line as sold. The variant supplies only the UUID and
  // SKU, and a line whose variant row is gone drops out of the join.
  return query_rows<ReportSaleItemSnapshot>(
      conn,
      "SELECT COALESCE(v.sync_uuid, '') AS variant_uuid, COALESCE(v.sku, '') AS sku, si.product_name, si.size, "
      "si.color, si.qty, si.unit_price_usd, si.line_total_usd\n"
      "FROM sale_items si\n"
      "JOIN product_variants v ON v.id = si.variant_id\n"
      "WHERE si.sale_id = ?1",
      {sale_id}, {}, DamagedRow::skip);
}

Outcome<std::vector<ReportSalePaymentSnapshot>> payments_of(const Connection& conn, std::int64_t sale_id) {
  return query_rows<ReportSalePaymentSnapshot>(
      conn,
      "SELECT method, currency, amount_original, amount_usd_eq, reference_code, note_serial, created_at\n"
      "FROM sale_payments WHERE sale_id = ?1",
      {sale_id}, {}, DamagedRow::skip);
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
  // Two more queries run per sale; the first failure aborts the whole payload, so a report is
  // never sent with a sale missing its lines or payments.
  for (auto& row : *sales) {
    auto items = items_of(conn, row.key);
    if (!items) return fail(items.error());
    auto payments = payments_of(conn, row.key);
    if (!payments) return fail(payments.error());
    row.record.items = std::move(*items);
    row.record.payments = std::move(*payments);
    p.sales.push_back(std::move(row.record));
  }
  auto stock = local_inventory_lines(conn);
  if (!stock) return fail(stock.error());
  p.stock_snapshot = std::move(*stock);
  // The export time is taken after every query has run.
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
  // The key is read only after the payload is built, so a build failure returns before the key is
  // needed.
  auto key = store_portable_key(store.conn);
  if (!key) return fail(key.error());
  auto package = write_package_envelope(kKindBranchReport, local->code, local->name, local->sync_secret,
                                        write_payload(*payload), *key);
  if (!package) return fail(package.error());
  // The counts are the sizes of the payload that went into the package.
  return BranchReportPackage{local->code, local->name, std::move(*package), payload->sales.size(),
                             payload->registers.size()};
}

}  // namespace carbunex
