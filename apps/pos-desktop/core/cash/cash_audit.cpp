/*
 * Turns one closed shift into the lines of its cash audit report, each line with a matching bold
 * flag. get_cash_audit_bundle checks the role, reads the stored close with both user names, adds
 * the store name and the shift's sales totals, and passes the record to build_cash_audit_lines,
 * which only formats. Columns are padded by character count. Text wider than its column is never
 * cut; it pushes the following columns to the right.
 */
#include "cash/cash_audit.h"

#include <optional>

#include "base/rounding.h"
#include "base/text.h"
#include "db/query_helpers.h"
#include "db/row_records.h"
#include "settings/store_settings.h"

namespace carbunex {

namespace {

// Widths count characters through char_count, not bytes: "Efectivo Bolívares (Bs.)" is 25 bytes in
// UTF-8 but fills exactly 24.
std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  std::size_t n = char_count(text);
  if (n < width) out.append(width - n, ' ');
  return out;
}

std::string pad_left(std::string_view text, std::size_t width) {
  std::size_t n = char_count(text);
  std::string out;
  if (n < width) out.assign(width - n, ' ');
  out += text;
  return out;
}

std::string first_chars(const std::string& text, std::size_t n) { return take_chars(text, n); }

// Zero and positive differences get a "+", so an exact match prints "+0,00"; negatives keep
// format_money's own minus sign.
std::string difference_text(double declared, double expected) {
  double d = declared - expected;
  return d >= 0.0 ? "+" + format_money(d) : format_money(d);
}

// Columns of 24, 16, 16 and 18 with single spaces make 77 characters when nothing overflows, one
// short of the 78-character rules.
std::string table_row(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
  return pad_right(a, 24) + " " + pad_left(b, 16) + " " + pad_left(c, 16) + " " + pad_left(d, 18);
}

std::string cash_row(std::string_view label, double expected, double declared) {
  return table_row(label, format_money(expected), format_money(declared), difference_text(declared, expected));
}

// Digital channels show only the expected amount, right-aligned in 24 characters after a
// 28-character label.
std::string channel_row(std::string_view label, double expected) {
  return pad_right(label, 28) + " " + pad_left(format_money(expected), 24);
}

// Under a channel's row, the part of its expected amount that layaway
// payments brought, in the row's own amount column. A shift without
// layaway money in the channel gets no such line, so its report reads as
// it always has.
constexpr std::string_view kLayawayLabel = "  Abonos de apartados";

// round2 decides: 0.004 rounds to 0 and gets no layaway line, while 0.005 or more does.
bool has_cents(double x) { return round2(x) != 0.0; }

// Reuses table_row's first two widths, so the layaway amount sits under the ESPERADO column of the
// cash rows.
std::string cash_layaway_row(double amount) {
  return pad_right(kLayawayLabel, 24) + " " + pad_left(format_money(amount), 16);
}

// Reads the closed shift; every column must hold a value of its kind.
std::optional<CashAuditData> read_closed_shift(const Connection& conn, std::int64_t register_id) {
  // Inner joins on both users mean a close whose opener or closer row is gone is reported as not
  // found. The last list names the CashAuditData fields this query leaves out; the caller fills
  // them.
  auto found = query_one<CashAuditData>(
      conn,
      "SELECT cr.id AS register_id, COALESCE(cr.terminal_name, 'Caja Principal') AS terminal_name, cr.opened_at, "
      "cr.closed_at, uo.full_name AS opened_by_name, uc.full_name AS closed_by_name, "
      "cr.opening_usd, cr.opening_bs, "
      "cr.declared_cash_usd, cr.expected_cash_usd, "
      "cr.declared_cash_bs, cr.expected_cash_bs, "
      "cr.declared_pago_movil_bs, cr.expected_pago_movil_bs, "
      "cr.declared_punto_bs, cr.expected_punto_bs, "
      "cr.declared_binance_usd, cr.expected_binance_usd, "
      "cr.declared_cashea_usd, cr.expected_cashea_usd, "
      "cr.close_notes, "
      "cr.layaway_cash_usd, cr.layaway_cash_bs, cr.layaway_pago_movil_bs, cr.layaway_punto_bs, "
      "cr.layaway_binance_usd "
      "FROM cash_registers cr "
      "JOIN users uo ON uo.id = cr.opened_by "
      "JOIN users uc ON uc.id = cr.closed_by "
      "WHERE cr.id = ?1 AND cr.status = 'closed'",
      {register_id}, {"store_name", "sales_count", "sales_usd", "sales_bs"});
  // A query error and a missing row both end as nullopt, so callers report either one as not
  // found.
  if (!found || !*found) return std::nullopt;
  return std::move(**found);
}

}  // namespace

AuditPdfBundleDto build_cash_audit_lines(const CashAuditData& d) {
  AuditPdfBundleDto b;
  b.register_id = d.register_id;
  // add pushes a line and its flag together, so lines and bold always have the same length.
  auto add = [&](std::string line, bool bold = false) {
    b.lines.push_back(std::move(line));
    b.bold.push_back(bold);
  };
  const std::string heavy(78, '=');
  const std::string light(78, '-');
  add(upper_text(d.store_name) + " - CIERRE DE CAJA #" + std::to_string(d.register_id) + " (" + d.terminal_name + ")",
      true);
  add(heavy);
  // The first 16 characters keep "YYYY-MM-DDTHH:MM" and drop seconds, fractions and the offset.
  add("Apertura : " + first_chars(d.opened_at, 16) + "  |  Abierta por: " + d.opened_by_name);
  add("Cierre   : " + first_chars(d.closed_at, 16) + "  |  Cerrada por: " + d.closed_by_name);
  add("Fondo Inicial : $" + format_money(d.opening_usd) + " USD  /  Bs. " + format_money(d.opening_bs));
  add("Ventas Turno  : " + std::to_string(d.sales_count) + " ventas  |  Total: $" + format_money(d.sales_usd) +
          " USD / Bs. " + format_money(d.sales_bs),
      true);
  add(light);
  add("ARQUEO FÍSICO DE EFECTIVO EN CAJA:", true);
  add(table_row("CONCEPTO", "ESPERADO", "DECLARADO", "DIFERENCIA"), true);
  add(light);
  add(cash_row("Efectivo USD ($)", d.expected_cash_usd, d.declared_cash_usd));
  if (has_cents(d.layaway_cash_usd)) add(cash_layaway_row(d.layaway_cash_usd));
  add(cash_row("Efectivo Bolívares (Bs.)", d.expected_cash_bs, d.declared_cash_bs));
  if (has_cents(d.layaway_cash_bs)) add(cash_layaway_row(d.layaway_cash_bs));
  add(light);
  add("TOTALES DIGITALES / BANCO (REVISIÓN DEL DUEÑO):", true);
  add(channel_row("Pago Móvil (Bs.)", d.expected_pago_movil_bs));
  if (has_cents(d.layaway_pago_movil_bs)) add(channel_row(kLayawayLabel, d.layaway_pago_movil_bs));
  add(channel_row("Punto de Venta (Bs.)", d.expected_punto_bs));
  if (has_cents(d.layaway_punto_bs)) add(channel_row(kLayawayLabel, d.layaway_punto_bs));
  add(channel_row("Binance USDT ($)", d.expected_binance_usd));
  if (has_cents(d.layaway_binance_usd)) add(channel_row(kLayawayLabel, d.layaway_binance_usd));
  // Cashea has no layaway field, so no layaway line ever follows it.
  add(channel_row("Cashea Cuotas ($)", d.expected_cashea_usd));
  add(light);
  // The notes line appears only when the notes are not blank after trimming, but it prints them
  // untrimmed.
  if (!trim_text(d.close_notes).empty()) add("Notas de cierre: " + d.close_notes);
  add(heavy);
  add("Documento generado por CARBUNEX POS.");
  return b;
}

Outcome<AuditPdfBundleDto> get_cash_audit_bundle(const Connection& conn, UserRole role, std::int64_t register_id) {
  // The role is checked before any read, so a refused caller learns nothing about whether the
  // register exists.
  if (auto ok = check_role_allowed(role, kOwnerSupervisor); !ok) return fail(ok.error());
  auto name = read_store_name(conn);
  auto shift = read_closed_shift(conn, register_id);
  if (!shift) return fail(kCashAuditNotFoundText);
  CashAuditData data = std::move(*shift);
  // A failed store-name read falls back to "CARBUNEX" instead of failing the report.
  data.store_name = name ? *name : "CARBUNEX";
  // In the bundle test, the voided sale is left out of these totals, giving 1 sale of 10 USD.
  const RegisterSalesTotals totals = register_sales_totals(conn, register_id);
  data.sales_count = totals.count;
  data.sales_usd = totals.total_usd;
  data.sales_bs = totals.total_bs;
  return build_cash_audit_lines(data);
}

}  // namespace carbunex
