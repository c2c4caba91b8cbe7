/*
 * Takes one package file, parses its envelope, checks who may import it by its kind, opens its
 * payload with the store's keys and hands the text to one of three importers. Each importer reads
 * the payload strictly and works inside one Transaction, committing only after every checked write
 * has succeeded; any earlier return leaves the commit undone. The report importer merges registers
 * before sales, so a sale can find its register by sync_uuid. It then replaces the branch's stock
 * snapshot and stamps the branch row. The merge helpers return true only for an inserted row,
 * which the importer counts.
 */
#include "branches/package_import.h"

#include <string>

#include "auth/user_lookups.h"
#include "base/text.h"
#include "branches/branch_registry.h"
#include "branches/branch_report.h"
#include "branches/catalog_apply.h"
#include "branches/catalog_snapshot.h"
#include "branches/package_container.h"
#include "db/fresh_installation.h"
#include "branches/payload_json.h"
#include "db/audit_log.h"
#include "db/sync_meta.h"
#include "db/sync_state.h"

namespace carbunex {

namespace {

// Who may import a branch_init package here (see the header).
Done check_init_allowed(const Connection& conn, const std::optional<ActiveUser>& user) {
  // The checks run in this order: an owner passes even on a used installation, and anyone (a
  // cashier, or nobody logged in) passes on a fresh one. Only after that do the two refusals
  // differ, by whether someone is logged in.
  if (user && user->role == UserRole::owner) return {};
  if (is_fresh_installation(conn)) return {};
  if (user) return fail(kPermissionDeniedText);
  return fail(kInitNeedsOwnerText);
}

// Makes this installation the package's branch. It applies the catalogue snapshot with the final
// flag true (import_catalog passes false), makes the branch row with the package's code the only
// local one, and records its identity in sync_meta.
Outcome<ImportPackageResultDto> import_init(const Store& store, const std::string& payload_text) {
  auto p = read_payload<BranchInitPayload>(payload_text);
  if (!p) return fail(p.error());
  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto n = apply_catalog_snapshot(store, p->settings.value(), p->categories, p->users, p->products, true);
  if (!n) return fail(n.error());
  // Every row loses is_local first, so after the update or insert below only the package's branch
  // is local. An existing row with the same code keeps its id and takes the package's uuid, name,
  // city, address and secret.
  if (auto r = execute_step(conn, "UPDATE branches SET is_local = 0", {}); !r) return fail(r.error());
  if (auto id = find_int(conn, "SELECT id FROM branches WHERE code = ?1", {p->branch_code})) {
    if (auto r = execute_step(conn,
                     "UPDATE branches SET branch_uuid=?1, name=?2, city=?3, address=?4, is_local=1, sync_secret=?5 "
                     "WHERE id=?6",
                     {p->branch_uuid, p->branch_name, p->city, p->address, p->sync_secret, *id});
        !r) {
      return fail(r.error());
    }
  } else if (auto r = execute_step(conn,
                          "INSERT INTO branches (branch_uuid, code, name, city, address, is_local, sync_secret, "
                          "created_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?7)",
                          {p->branch_uuid, p->branch_code, p->branch_name, p->city, p->address, p->sync_secret,
                           store.now()});
             !r) {
    return fail(r.error());
  }
  // These are pointers into *p, which lives until the function returns. Each pair is written as
  // one sync_meta key, and any failure returns before the commit.
  const std::pair<const char*, const std::string*> keys[] = {{"local_branch_code", &p->branch_code},
                                                             {"local_branch_uuid", &p->branch_uuid},
                                                             {"local_branch_name", &p->branch_name},
                                                             {"branch_sync_secret", &p->sync_secret}};
  for (const auto& [key, value] : keys) {
    if (auto r = set_sync_meta(conn, key, *value); !r) return fail(r.error());
  }
  if (auto c = tx->commit(); !c) return fail(c.error());
  // The result reports no sales and no registers, only the product count from the snapshot apply;
  // for example, 12 gives "...: 12 productos con stock asignado...".
  return ImportPackageResultDto{std::string(kKindBranchInit), p->branch_code, p->branch_name, 0, 0,
                                static_cast<std::int64_t>(*n),
                                "Equipo configurado como '" + p->branch_name + "': " + std::to_string(*n) +
                                    " productos con stock asignado y usuarios importados."};
}

// Applies the head office's catalogue again without touching the branch identity. The result names
// the branch by the envelope header's branch_name, not by a payload field.
Outcome<ImportPackageResultDto> import_catalog(const Store& store, const std::string& payload_text,
                                               const std::string& header_name) {
  auto p = read_payload<CatalogUpdatePayload>(payload_text);
  if (!p) return fail(p.error());
  auto tx = Transaction::begin(store.conn);
  if (!tx) return fail(tx.error());
  auto n = apply_catalog_snapshot(store, p->settings.value(), p->categories, p->users, p->products, false);
  if (!n) return fail(n.error());
  if (auto c = tx->commit(); !c) return fail(c.error());
  return ImportPackageResultDto{std::string(kKindCatalogUpdate), p->branch_code, header_name, 0, 0,
                                static_cast<std::int64_t>(*n),
                                "Catálogo y precios actualizados (" + std::to_string(*n) +
                                    " productos) conservando el inventario local."};
}

// A name not found among the local users maps to fallback, so an unknown opener or closer is
// stored as the fallback user.
std::int64_t user_by_name_or(const Connection& conn, const std::string& name, std::int64_t fallback) {
  return find_user_id_by_name(conn, name).value_or(fallback);
}

// Inserts the register when it is new (true), or applies its close to a
// copy still open here.
Outcome<bool> merge_register(const Connection& conn, const BranchReportPayload& p, const ReportRegisterSnapshot& r,
                             std::int64_t fallback_user) {
  // The register's sync_uuid decides between update and insert. closed_by stays null when the
  // report names no closer.
  auto existing = find_int(conn, "SELECT id FROM cash_registers WHERE sync_uuid = ?1", {r.sync_uuid});
  const std::int64_t opened_by = user_by_name_or(conn, r.opened_by_name, fallback_user);
  SqlParam closed_by = nullptr;
  if (r.closed_by_name) closed_by = user_by_name_or(conn, *r.closed_by_name, fallback_user);
  // These twelve amounts are shared by the update (?3..?14) and the insert (?11..?22), in the
  // order of their SQL columns.
  const std::vector<SqlParam> amounts = {
      sql_opt(r.declared_cash_usd),  sql_opt(r.declared_cash_bs),      sql_opt(r.declared_pago_movil_bs),
      sql_opt(r.declared_punto_bs),  sql_opt(r.declared_binance_usd),  sql_opt(r.declared_cashea_usd),
      sql_opt(r.expected_cash_usd),  sql_opt(r.expected_cash_bs),      sql_opt(r.expected_pago_movil_bs),
      sql_opt(r.expected_punto_bs),  sql_opt(r.expected_binance_usd),  sql_opt(r.expected_cashea_usd)};
  // A report of an older branch carries no layaway part: none was counted.
  const std::vector<SqlParam> layaway = {r.layaway_cash_usd.value_or(0.0), r.layaway_cash_bs.value_or(0.0),
                                         r.layaway_pago_movil_bs.value_or(0.0), r.layaway_punto_bs.value_or(0.0),
                                         r.layaway_binance_usd.value_or(0.0)};
  if (existing) {
    // A copy already stored here changes only when the report shows it closed. An open report of a
    // known register counts nothing.
    if (r.status != "closed") return false;
    std::vector<SqlParam> params = {closed_by, sql_opt(r.closed_at)};
    params.insert(params.end(), amounts.begin(), amounts.end());
    params.push_back(r.close_notes);
    // The id goes in as ?16, between close_notes (?15) and the five layaway values (?17..?21), so
    // the vector follows the placeholder numbers rather than the column order.
    params.push_back(*existing);
    params.insert(params.end(), layaway.begin(), layaway.end());
    // Because the WHERE requires status='open', a close applies once. A register already closed
    // here keeps its first figures even when a later report carries other amounts, and the call
    // still returns false.
    if (auto u = execute_step(conn,
                     "UPDATE cash_registers SET closed_by=?1, closed_at=?2, declared_cash_usd=?3, "
                     "declared_cash_bs=?4, declared_pago_movil_bs=?5, declared_punto_bs=?6, declared_binance_usd=?7, "
                     "declared_cashea_usd=?8, expected_cash_usd=?9, expected_cash_bs=?10, "
                     "expected_pago_movil_bs=?11, expected_punto_bs=?12, expected_binance_usd=?13, "
                     "expected_cashea_usd=?14, close_notes=?15, status='closed', layaway_cash_usd=?17, "
                     "layaway_cash_bs=?18, layaway_pago_movil_bs=?19, layaway_punto_bs=?20, layaway_binance_usd=?21 "
                     "WHERE id=?16 AND status='open'",
                     params);
        !u) {
      return fail(u.error());
    }
    return false;
  }
  // Insert parameters: ten head values ?1..?10 (origin_device_id is the branch uuid), amounts
  // ?11..?22, notes ?23, status ?24 and layaway ?25..?29.
  std::vector<SqlParam> params = {r.sync_uuid, p.branch_uuid, p.branch_code, r.terminal_name, opened_by,
                                  r.opened_at, r.opening_usd,  r.opening_bs,  closed_by,       sql_opt(r.closed_at)};
  params.insert(params.end(), amounts.begin(), amounts.end());
  params.push_back(r.close_notes);
  params.push_back(r.status);
  params.insert(params.end(), layaway.begin(), layaway.end());
  if (auto i = execute_step(conn,
                   "INSERT INTO cash_registers (sync_uuid, origin_device_id, branch_code, terminal_name, opened_by, "
                   "opened_at, opening_usd, opening_bs, closed_by, closed_at, declared_cash_usd, declared_cash_bs, "
                   "declared_pago_movil_bs, declared_punto_bs, declared_binance_usd, declared_cashea_usd, "
                   "expected_cash_usd, expected_cash_bs, expected_pago_movil_bs, expected_punto_bs, "
                   "expected_binance_usd, expected_cashea_usd, close_notes, status, layaway_cash_usd, "
                   "layaway_cash_bs, layaway_pago_movil_bs, layaway_punto_bs, layaway_binance_usd) VALUES (?1, ?2, "
                   "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, "
                   "?24, ?25, ?26, ?27, ?28, ?29)",
                   params);
      !i) {
    return fail(i.error());
  }
  // Only this path reports a new register, so re-importing the same report counts each register
  // once.
  return true;
}

// Inserts the sale with its lines and payments when it is new (true), or
// marks a copy here voided when the branch voided it.
Outcome<bool> merge_sale(const Connection& conn, const BranchReportPayload& p, const ReportSaleSnapshot& s,
                         std::int64_t fallback_user) {
  // A known sale is never inserted again; only a void is carried over. That write's outcome is not
  // checked, and the call returns false either way.
  if (auto existing = find_int(conn, "SELECT id FROM sales WHERE sync_uuid = ?1", {s.sync_uuid})) {
    if (s.status == "voided") (void)conn.execute("UPDATE sales SET status = 'voided' WHERE id = ?1", {*existing});
    return false;
  }
  // The register is found by the sale's own register_uuid (stored by merge_register earlier in the
  // same import), else as the newest register with the branch code, else as id 1.
  std::int64_t register_id =
      find_int(conn, "SELECT id FROM cash_registers WHERE sync_uuid = ?1", {s.register_uuid})
          .or_else([&] {
            return find_int(conn, "SELECT id FROM cash_registers WHERE branch_code = ?1 ORDER BY id DESC LIMIT 1",
                           {p.branch_code});
          })
          .value_or(1);
  // A ticket number already used here gets the branch code appended; for example, T-000001 becomes
  // T-000001-SUC-02. Only the original number is looked up, so the suffixed one is not checked
  // again.
  std::string ticket = s.ticket_number;
  if (conn.query_int("SELECT COUNT(*) FROM sales WHERE ticket_number = ?1", {ticket}).value_or(0) > 0) {
    ticket += "-" + p.branch_code;
  }
  // cashier_id is always the fallback user and seller_id is written as NULL. The report's figures
  // and status go in as given.
  if (auto i = execute_step(conn,
                   "INSERT INTO sales (sync_uuid, origin_device_id, branch_code, ticket_number, cash_register_id, "
                   "terminal_name, cashier_id, seller_id, customer_name, customer_doc, tariff_applied, "
                   "bcv_rate_applied, subtotal_list1_usd, discount_usd, igtf_usd, total_usd, total_bs, "
                   "change_given_usd, change_given_bs, change_method_bs, status, created_at) VALUES (?1, ?2, ?3, ?4, "
                   "?5, ?6, ?7, NULL, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)",
                   {s.sync_uuid, p.branch_uuid, p.branch_code, ticket, register_id, s.terminal_name, fallback_user,
                    s.customer_name, s.customer_doc, s.tariff_applied, s.bcv_rate_applied, s.subtotal_list1_usd,
                    s.discount_usd, s.igtf_usd, s.total_usd, s.total_bs, s.change_given_usd, s.change_given_bs,
                    s.change_method_bs, s.status, s.created_at});
      !i) {
    return fail(i.error());
  }
  // This is read right after the sale insert, before any other insert on the connection, so it is
  // the new sale's id.
  const std::int64_t sale_id = conn.last_insert_rowid();
  // Lines whose variant the head office does not have are left out, and a
  // line or payment that does not store does not undo the sale: the
  // sale's totals are what the owner reconciles.
  for (const ReportSaleItemSnapshot& i : s.items) {
    // A variant matches by sync_uuid or by SKU, and the first row found is used.
    auto variant = find_int(conn, "SELECT id FROM product_variants WHERE sync_uuid = ?1 OR sku = ?2 LIMIT 1",
                           {i.variant_uuid, i.sku});
    if (!variant) continue;
    (void)conn.execute(
        "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, line_total_usd) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        {sale_id, *variant, i.product_name, i.size, i.color, std::int64_t{i.qty}, i.unit_price_usd,
         i.line_total_usd});
  }
  for (const ReportSalePaymentSnapshot& y : s.payments) {
    (void)conn.execute(
        "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, reference_code, "
        "note_serial, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        {sale_id, y.method, y.currency, y.amount_original, y.amount_usd_eq, y.reference_code, y.note_serial,
         y.created_at});
  }
  return true;
}

// Merges another branch's report on this installation. The role refusal and the refusal of a
// report from the local branch come before the transaction starts; an unregistered branch code is
// refused right after it.
Outcome<ImportPackageResultDto> import_report(const Store& store, const std::optional<ActiveUser>& user,
                                              const std::string& payload_text) {
  auto p = read_payload<BranchReportPayload>(payload_text);
  if (!p) return fail(p.error());
  const Connection& conn = store.conn;
  if (user) {
    // Without a logged-in user, no role check is made.
    if (auto ok = check_role_allowed(user->role, kOwnerSupervisor); !ok) return fail(ok.error());
  }
  // A report carrying this installation's own local branch code is refused before any write.
  if (p->branch_code == local_branch_code(conn)) return fail(kOwnReportText);

  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto branch_id = find_int(conn, "SELECT id FROM branches WHERE code = ?1", {p->branch_code});
  if (!branch_id) return fail(kBranchNotFoundText);
  // This id is used for unknown user names and as the cashier of every imported sale: the first
  // owner or user, or 1 when there is none.
  const std::int64_t fallback_user =
first_owner_or_user_id(conn).value_or(1);

  // Registers go first so that merge_sale can resolve each sale's register_uuid to a row just
  // stored.
  std::int64_t registers = 0;
  for (const ReportRegisterSnapshot& r : p->registers) {
    auto inserted = merge_register(conn, *p, r, fallback_user);
    if (!inserted) return fail(inserted.error());
    if (*inserted) ++registers;
  }
  std::int64_t sales = 0;
  for (const ReportSaleSnapshot& s : p->sales) {
    auto inserted = merge_sale(conn, *p, s, fallback_user);
    if (!inserted) return fail(inserted.error());
    if (*inserted) ++sales;
  }
  // The snapshot fully replaces the branch's earlier rows, so an empty stock_snapshot leaves the
  // branch with no stored stock.
  if (auto r = execute_step(conn, "DELETE FROM branch_stocks WHERE branch_id = ?1", {*branch_id}); !r) {
    return fail(r.error());
  }
  std::int64_t stock_rows = 0;
  for (const BranchInventoryItemDto& k : p->stock_snapshot) {
    // updated_at is the report's exported_at, not the import time, so it shows when the branch
    // counted the stock.
    if (auto r = execute_step(conn,
                     "INSERT INTO branch_stocks (branch_id, variant_uuid, product_name, category, sku, size, color, "
                     "price_list1_usd, stock, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                     {*branch_id, k.variant_uuid, k.product_name, k.category, k.sku, k.size, k.color,
                      k.price_list1_usd, std::int64_t{k.stock}, p->exported_at});
        !r) {
      return fail(r.error());
    }
    ++stock_rows;
  }
  // last_import_at takes this installation's clock, unlike the stock rows.
  if (auto r = execute_step(conn, "UPDATE branches SET last_import_at = ?1 WHERE id = ?2", {store.now(), *branch_id});
      !r) {
    return fail(r.error());
  }
  // The audit row is written inside the transaction on every successful pass, including a
  // re-import that adds nothing. It has no user id when nobody is logged in.
  write_audit_log(store, user ? std::optional<std::int64_t>(user->id) : std::nullopt, "BRANCH_REPORT_IMPORT",
                  p->branch_name + " (" + p->branch_code + "): " + std::to_string(sales) + " ventas nuevas, " +
                      std::to_string(registers) + " cierres");
  if (auto c = tx->commit(); !c) return fail(c.error());
  return ImportPackageResultDto{std::string(kKindBranchReport), p->branch_code, p->branch_name, sales, registers,
                                stock_rows,
                                "Reporte de '" + p->branch_name + "' importado: " + std::to_string(sales) +
                                    " venta(s) nueva(s), " + std::to_string(registers) + " turno(s) nuevo(s), " +
                                    std::to_string(stock_rows) + " productos en su inventario."};
}

}  // namespace

// The branch_init permission check runs on the envelope header, before the payload is opened. The
// other kinds check the role after opening: catalog_update here, branch_report inside
// import_report.
Outcome<ImportPackageResultDto> import_branch_package(const Store& store, const std::optional<ActiveUser>& user,
                                                      std::span<const std::uint8_t> file) {
  auto parsed = parse_package_envelope(file);
  if (!parsed) return fail(parsed.error());
  const std::string& kind = parsed->header.kind;
  if (kind == kKindBranchInit) {
    if (auto ok = check_init_allowed(store.conn, user); !ok) return fail(ok.error());
  }
  auto payload = open_package_with_store_keys(store.conn, *parsed);
  if (!payload) return fail(payload.error());
  if (kind == kKindBranchInit) return import_init(store, *payload);
  if (kind == kKindCatalogUpdate) {
    if (user) {
      if (auto ok = check_role_allowed(user->role, kOwnerSupervisor); !ok) return fail(ok.error());
    }
    return import_catalog(store, *payload, parsed->header.branch_name);
  }
  if (kind == kKindBranchReport) return import_report(store, user, *payload);
  // An unknown kind is refused only after its payload has been opened.
  return fail(kUnknownPackageKindText);
}

}  // namespace carbunex
