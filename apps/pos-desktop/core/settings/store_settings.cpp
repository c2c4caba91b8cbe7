#include "settings/store_settings.h"

#include <cmath>

#include <fmt/format.h>

#include "base/text.h"
#include "db/audit_log.h"
#include "settings/bcv_rate.h"
#include "db/outbox.h"

namespace carbunex {

namespace {

constexpr const char* kSelectSettings =
    "SELECT store_name, rif, phone, address, bcv_rate, bcv_updated_at, enable_cashea, enable_binance, "
    "enable_dual_price, dual_price_rule, binance_rate_factor, enable_igtf, igtf_percent, cashea_default_mdr_pct, "
    "printer_name, paper_width_mm, auto_show_receipt, updated_at FROM store_settings WHERE id = 1";

const char* bool_text(bool b) { return b ? "true" : "false"; }

}  // namespace

Outcome<StoreSettingsDto> read_store_settings(const Connection& conn) {
  auto st = one_row(conn, kSelectSettings, {});
  if (!st) return fail(st.error());
  // The columns are NOT NULL; a NULL means a damaged row, reported rather
  // than read as an empty text or a zero rate.
  for (int c = 0; c < st->column_count(); ++c) {
    if (st->is_null(c)) {
      return fail("Invalid column type Null at index: " + std::to_string(c) + ", name: " +
                  sqlite3_column_name(st->raw(), c));
    }
  }
  StoreSettingsDto s;
  s.store_name = st->get_text(0);
  s.rif = st->get_text(1);
  s.phone = st->get_text(2);
  s.address = st->get_text(3);
  s.bcv_rate = st->get_double(4);
  s.bcv_updated_at = st->get_text(5);
  s.enable_cashea = st->get_int(6) != 0;
  s.enable_binance = st->get_int(7) != 0;
  s.enable_dual_price = st->get_int(8) != 0;
  s.dual_price_rule = st->get_text(9);
  s.binance_rate_factor = st->get_double(10);
  s.enable_igtf = st->get_int(11) != 0;
  s.igtf_percent = st->get_double(12);
  s.cashea_default_mdr_pct = st->get_double(13);
  s.printer_name = st->get_text(14);
  s.paper_width_mm = st->get_int(15);
  s.auto_show_receipt = st->get_int(16) != 0;
  s.updated_at = st->get_text(17);
  return s;
}

Outcome<StoreSettingsDto> update_store_settings(const Store& store, std::int64_t actor_id, UserRole actor_role,
                                                const StoreSettingsDto& input) {
  if (auto ok = check_role_allowed(actor_role, kOwnerSupervisor); !ok) return fail(ok.error());
  if (auto ok = check_bcv_rate(input.bcv_rate); !ok) return fail(ok.error());
  const Connection& conn = store.conn;
  const std::string now = store.now();
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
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
  write_audit_log(store, actor_id, "SETTINGS_UPDATE",
                  fmt::format("Tasa BCV: {:.2f}, Cashea: {}, Binance: {}, DobleTarifa: {}", input.bcv_rate,
                              bool_text(input.enable_cashea), bool_text(input.enable_binance),
                              bool_text(input.enable_dual_price)));
  enqueue_settings_upsert(store);
  if (auto ok = tx->commit(); !ok) return fail(ok.error());
  // The record as stored, read under the same lock.
  return read_store_settings(conn);
}

}  // namespace carbunex
