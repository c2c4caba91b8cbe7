/*
 * Reads and writes the single settings row, id 1, of store_settings. The read functions run
 * one-row queries, and a NULL or missing row is reported as an error rather than filled with
 * defaults. overwrite_store_settings copies another installation's values into the caller's
 * transaction, leaving printer_name and paper_width_mm as they are. update_store_settings checks
 * the role and then the rate, writes every column with trimmed texts, and adds an audit row and a
 * settings upsert. It commits and returns the row read back.
 */
#include "settings/store_settings.h"

#include <cmath>

#include <fmt/format.h>

#include "base/text.h"
#include "db/audit_log.h"
#include "settings/bcv_rate.h"
#include "db/outbox.h"
#include "db/row_records.h"

namespace carbunex {

namespace {

// Lists the 18 columns in the same order that fields(const StoreSettingsDto*) declares them.
constexpr const char* kSelectSettings =
    "SELECT store_name, rif, phone, address, bcv_rate, bcv_updated_at, enable_cashea, enable_binance, "
    "enable_dual_price, dual_price_rule, binance_rate_factor, enable_igtf, igtf_percent, cashea_default_mdr_pct, "
    "printer_name, paper_width_mm, auto_show_receipt, updated_at FROM store_settings WHERE id = 1";

// Spells a switch as true or false for the audit text, e.g. "Cashea: true".
const char* bool_text(bool b) { return b ? "true" : "false"; }

}  // namespace

Outcome<StoreSettingsDto> read_store_settings(const Connection& conn) {
  // The columns are NOT NULL; a NULL means a damaged row, reported rather
  // than read as an empty text or a zero rate.
  return query_required<StoreSettingsDto>(conn, kSelectSettings);
}

Outcome<StoreIdentity> read_store_identity(const Connection& conn) {
  return query_required<StoreIdentity>(
      conn, "SELECT store_name, rif, phone, address, paper_width_mm FROM store_settings WHERE id = 1");
}

Outcome<std::string> read_store_name(const Connection& conn) {
  return conn.query_text("SELECT store_name FROM store_settings WHERE id = 1");
}

Outcome<double> read_store_bcv_rate(const Connection& conn) {
  return conn.query_double("SELECT bcv_rate FROM store_settings WHERE id = 1");
}

// Sixteen parameters are bound. printer_name and paper_width_mm are absent from the SET list, so
// this machine's printer and paper width survive the overwrite. No rate check or changed-row count
// is made here.
Done overwrite_store_settings(const Connection& conn, const StoreSettingsDto& s) {
  return execute_step(
      conn,
      "UPDATE store_settings SET store_name = ?1, rif = ?2, phone = ?3, address = ?4, bcv_rate = ?5, "
      "bcv_updated_at = ?6, enable_cashea = ?7, enable_binance = ?8, enable_dual_price = ?9, "
      "dual_price_rule = ?10, binance_rate_factor = ?11, enable_igtf = ?12, igtf_percent = ?13, "
      "cashea_default_mdr_pct = ?14, auto_show_receipt = ?15, updated_at = ?16 WHERE id = 1",
      {s.store_name, s.rif, s.phone, s.address, s.bcv_rate, s.bcv_updated_at, s.enable_cashea, s.enable_binance,
       s.enable_dual_price, s.dual_price_rule, s.binance_rate_factor, s.enable_igtf, s.igtf_percent,
       s.cashea_default_mdr_pct, s.auto_show_receipt, s.updated_at});
}

// Missing dates take the caller's now, e.g. a payload without bcv_updated_at stores now for both
// that column and any missing updated_at. The copy's printer fields stay at their defaults, but
// the overwrite never writes them.
Done overwrite_store_settings(const Connection& conn, const SettingsUpsertPayload& p, const std::string& now) {
  StoreSettingsDto copy;
  copy.store_name = p.store_name;
  copy.rif = p.rif;
  copy.phone = p.phone;
  copy.address = p.address;
  copy.bcv_rate = p.bcv_rate;
  copy.bcv_updated_at = p.bcv_updated_at.value_or(now);
  copy.enable_cashea = p.enable_cashea;
  copy.enable_binance = p.enable_binance;
  copy.enable_dual_price = p.enable_dual_price;
  copy.dual_price_rule = p.dual_price_rule;
  copy.binance_rate_factor = p.binance_rate_factor;
  copy.enable_igtf = p.enable_igtf;
  copy.igtf_percent = p.igtf_percent;
  copy.cashea_default_mdr_pct = p.cashea_default_mdr_pct;
  copy.auto_show_receipt = p.auto_show_receipt;
  copy.updated_at = p.updated_at.value_or(now);
  return overwrite_store_settings(conn, copy);
}

Outcome<StoreSettingsDto> update_store_settings(const Store& store, std::int64_t actor_id, UserRole actor_role,
                                                const StoreSettingsDto& input) {
  // The role is checked before the rate, so a refused role gets the permission text even when the
  // rate is also invalid.
  if (auto ok = check_role_allowed(actor_role, kOwnerSupervisor); !ok) return fail(ok.error());
  if (auto ok = check_bcv_rate(input.bcv_rate); !ok) return fail(ok.error());
  const Connection& conn = store.conn;
  // One timestamp feeds both bcv_updated_at and updated_at, so any settings save restamps the rate
  // even when it is unchanged. The input's own dates are ignored.
  const std::string now = store.now();
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  // Only the five texts are trimmed; the numbers and switches are stored exactly as given.
  auto changed = conn.execute(
      "UPDATE store_settings SET store_name=?1, rif=?2, phone=?3, address=?4, bcv_rate=?5, bcv_updated_at=?6, "
      "enable_cashea=?7, enable_binance=?8, enable_dual_price=?9, dual_price_rule=?10, binance_rate_factor=?11, "
      "enable_igtf=?12, igtf_percent=?13, cashea_default_mdr_pct=?14, printer_name=?15, paper_width_mm=?16, "
      "auto_show_receipt=?17, updated_at=?18 WHERE id = 1",
      {trim_text(input.store_name), trim_text(input.rif), trim_text(input.phone), trim_text(input.address), input.bcv_rate,
       now, input.enable_cashea, input.enable_binance, input.enable_dual_price, input.dual_price_rule,
       input.binance_rate_factor, input.enable_igtf, input.igtf_percent, input.cashea_default_mdr_pct,
       trim_text(input.printer_name), input.paper_width_mm, input.auto_show_receipt, now});
  if (!changed) return fail(changed.error());
  // Without the row nothing was saved: say so instead of auditing a change.
  if (*changed == 0) return fail(kNoRowsText);
  // The rate is shown with two decimals, e.g. 36.126 reads as 36.13.
  write_audit_log(store, actor_id, "SETTINGS_UPDATE",
                  fmt::format("Tasa BCV: {:.2f}, Cashea: {}, Binance: {}, DobleTarifa: {}", input.bcv_rate,
                              bool_text(input.enable_cashea), bool_text(input.enable_binance),
                              bool_text(input.enable_dual_price)));
  // This is queued before the commit, inside the open transaction.
  enqueue_settings_upsert(store);
  if (auto ok = tx->commit(); !ok) return fail(ok.error());
  // The record as stored, read under the same lock.
  return read_store_settings(conn);
}

}  // namespace carbunex
