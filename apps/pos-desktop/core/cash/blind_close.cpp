/*
 * Computes what a shift's drawer and accounts should hold and records a blind close against it.
 * find_open_shift picks this terminal's open shift. compute_expected_amounts sums completed sales'
 * payments per method, layaway takings, the opening fund, change given and drawer expenses.
 * submit_blind_close stores the declared and expected figures in one transaction with the audit
 * row and an outbox event when recording, then reveals expected figures only to owners and
 * supervisors. list_closed_registers reads back recent closes with both sides.
 */
#include "cash/blind_close.h"

#include "base/text.h"
#include "cash/cash_events.h"
#include "db/audit_log.h"
#include "db/outbox.h"
#include "db/row_records.h"
#include "db/sync_meta.h"
#include "sales/register_shifts.h"
#include "settings/store_settings.h"

namespace carbunex {

namespace {

// A failed query counts as 0.0, so a missing sum lowers the expected amount rather than stopping
// the close.
double sum_or_zero(const Connection& conn, std::string_view sql, std::int64_t register_id) {
  auto v = conn.query_double(sql, {register_id});
  return v ? *v : 0.0;
}

struct OpenShift {
  std::int64_t id = 0;
  std::string branch_code;
  std::string terminal_name;
  std::string opened_by_name;
  std::string opened_at;
  double opening_usd = 0.0;
  double opening_bs = 0.0;
};

// Pairs field names with OpenShift members; the SELECT in find_open_shift returns columns under
// these same names, using aliases where it computes them.
constexpr auto fields(const OpenShift*) {
  using R = OpenShift;
  return record("OpenShift", field("id", &R::id), field("branch_code", &R::branch_code),
                field("terminal_name", &R::terminal_name), field("opened_by_name", &R::opened_by_name),
                field("opened_at", &R::opened_at), field("opening_usd", &R::opening_usd),
                field("opening_bs", &R::opening_bs));
}

// Rows with no branch code or terminal name count as the defaults in the COALESCE calls, so they
// match a terminal or branch that uses those names.
std::optional<OpenShift> find_open_shift(const Connection& conn, std::string_view terminal_name) {
  RegisterScope scope = read_register_scope(conn);
  // ?1 is the terminal, ?2 this device and ?3 this branch, as listed in the bound values; a shift
  // opened on another device is skipped, but one with no recorded device is taken. With several
  // matches the highest id wins.
  auto found = query_one<OpenShift>(
      conn,
      "SELECT cr.id, COALESCE(cr.branch_code, 'SUC-01') AS branch_code, "
      "COALESCE(cr.terminal_name, 'Caja Principal') AS terminal_name, u.full_name AS opened_by_name, "
      "cr.opened_at, cr.opening_usd, cr.opening_bs "
      "FROM cash_registers cr JOIN users u ON u.id = cr.opened_by "
      "WHERE cr.status = 'open' "
      "AND COALESCE(cr.branch_code, 'SUC-01') = ?3 "
      "AND COALESCE(cr.terminal_name, 'Caja Principal') = ?1 "
      "AND (COALESCE(cr.origin_device_id, '') = '' OR cr.origin_device_id = ?2) "
      "ORDER BY cr.id DESC LIMIT 1",
      {std::string(terminal_name), scope.device_id, scope.branch_code});
  // A shift whose row does not read is not one a close can act on.
  if (!found || !*found) return std::nullopt;
  return std::move(**found);
}

}  // namespace

// Only completed sales count, so sales in any other status add nothing to what the close expects.
double register_payment_total(const Connection& conn, std::int64_t register_id, std::string_view method) {
  auto v = conn.query_double(
      "SELECT COALESCE(SUM(sp.amount_original), 0.0) "
      "FROM sale_payments sp "
      "JOIN sales s ON s.id = sp.sale_id "
      "WHERE s.cash_register_id = ?1 AND s.status = 'completed' AND sp.method = ?2",
      {register_id, std::string(method)});
  return v ? *v : 0.0;
}

ExpectedAmounts compute_expected_amounts(const Connection& conn, std::int64_t r, double ou, double ob,
                                         double bcv_rate) {
  // Change in dollars is taken off cash_usd whatever the change method, while bolivar change is
  // split by change_method_bs between cash and pago movil.
  const double cu = sum_or_zero(
      conn, "SELECT COALESCE(SUM(change_given_usd), 0.0) FROM sales WHERE cash_register_id = ?1 AND status = 'completed'",
      r);
  const double cb = sum_or_zero(conn,
                                "SELECT COALESCE(SUM(change_given_bs), 0.0) FROM sales WHERE cash_register_id = ?1 "
                                "AND status = 'completed' AND change_method_bs = 'efectivo_bs'",
                                r);
  const double cm = sum_or_zero(conn,
                                "SELECT COALESCE(SUM(change_given_bs), 0.0) FROM sales WHERE cash_register_id = ?1 "
                                "AND status = 'completed' AND change_method_bs = 'pago_movil'",
                                r);
  // Only expenses flagged to come out of the register and paid in cash reduce the drawer.
  const double eu = sum_or_zero(conn,
                                "SELECT COALESCE(SUM(amount_usd), 0.0) FROM business_expenses "
                                "WHERE cash_register_id = ?1 AND deduct_from_register = 1 "
                                "AND payment_method = 'efectivo_usd'",
                                r);
  const double eb = sum_or_zero(conn,
                                "SELECT COALESCE(SUM(amount_bs), 0.0) FROM business_expenses "
                                "WHERE cash_register_id = ?1 AND deduct_from_register = 1 "
                                "AND payment_method = 'efectivo_bs'",
                                r);
  ExpectedAmounts e;
  // Layaway deposits are money in the drawer or the accounts like a sale's
  // payment; leaving them out made every shift that took one look over.
  e.layaway = register_layaway_takings(conn, r, bcv_rate);
  const LayawayTakings& l = e.layaway;
  // Example: opening 100, dollar cash payments 250, layaway cash 30, change 20 and expenses 10
  // give round2(100 + 250 + 30 - 20 - 10) = 350.
  e.cash_usd = round2(register_payment_total(conn, r, "efectivo_usd") + l.cash_usd + ou - cu - eu);
  e.cash_bs = round2(register_payment_total(conn, r, "efectivo_bs") + l.cash_bs + ob - cb - eb);
  e.pago_movil_bs = round2(register_payment_total(conn, r, "pago_movil") + l.pago_movil_bs - cm);
  e.punto_bs = round2(register_payment_total(conn, r, "punto_venta") + l.punto_bs);
  e.binance_usd = round2(register_payment_total(conn, r, "binance") + l.binance_usd);
  // Cashea has no layaway part, no change and no opening fund.
  e.cashea_usd = round2(register_payment_total(conn, r, "cashea_financiado"));
  return e;
}

Outcome<ClosedRegisterAuditDto> submit_blind_close(const Store& store, const ActiveUser& user,
                                                   std::string_view terminal_name, const BlindCloseInput& input) {
  // The role check runs before any database work, so a refused user opens no transaction.
  if (auto ok = check_role_allowed(user.role, kCounterRoles); !ok) return fail(ok.error());
  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());

  auto shift = find_open_shift(conn, terminal_name);
  if (!shift) return fail("No hay caja abierta en " + std::string(terminal_name) + " para cerrar.");

  // With no stored rate the layaway valuation gets 0.0.
  auto rate = read_store_bcv_rate(conn);
  const ExpectedAmounts e =
      compute_expected_amounts(conn, shift->id, shift->opening_usd, shift->opening_bs, rate ? *rate : 0.0);
  const std::string closed_at = store.now();
  ClosedRegisterAuditDto d;
  d.id = shift->id;
  d.branch_code = shift->branch_code;
  d.terminal_name = shift->terminal_name;
  d.opened_at = shift->opened_at;
  d.closed_at = closed_at;
  d.opened_by_name = shift->opened_by_name;
  d.closed_by_name = user.full_name;
  // Declared amounts are rounded to cents once here, so the stored row and the returned record
  // hold the same values.
  d.declared_cash_usd = round2(input.declared_cash_usd);
  d.declared_cash_bs = round2(input.declared_cash_bs);
  d.declared_pago_movil_bs = round2(input.declared_pago_movil_bs);
  d.declared_punto_bs = round2(input.declared_punto_bs);
  d.declared_binance_usd = round2(input.declared_binance_usd);
  d.declared_cashea_usd = round2(input.declared_cashea_usd);
  d.close_notes = input.close_notes;

  // Parameters are numbered, so ?16, the shift id, is the sixteenth value even though the layaway
  // amounts, ?17 to ?21, come after it in the SQL. The row stores the trimmed notes, while the
  // returned record carries them as given.
  auto updated = conn.execute(
      "UPDATE cash_registers SET "
      "closed_by = ?1, closed_at = ?2, "
      "declared_cash_usd = ?3, declared_cash_bs = ?4, declared_pago_movil_bs = ?5, "
      "declared_punto_bs = ?6, declared_binance_usd = ?7, declared_cashea_usd = ?8, "
      "expected_cash_usd = ?9, expected_cash_bs = ?10, expected_pago_movil_bs = ?11, "
      "expected_punto_bs = ?12, expected_binance_usd = ?13, expected_cashea_usd = ?14, "
      "close_notes = ?15, status = 'closed', "
      "layaway_cash_usd = ?17, layaway_cash_bs = ?18, layaway_pago_movil_bs = ?19, "
      "layaway_punto_bs = ?20, layaway_binance_usd = ?21 "
      "WHERE id = ?16",
      {user.id, closed_at, d.declared_cash_usd, d.declared_cash_bs, d.declared_pago_movil_bs, d.declared_punto_bs,
       d.declared_binance_usd, d.declared_cashea_usd, e.cash_usd, e.cash_bs, e.pago_movil_bs, e.punto_bs,
       e.binance_usd, e.cashea_usd, trim_text(input.close_notes), shift->id, e.layaway.cash_usd, e.layaway.cash_bs,
       e.layaway.pago_movil_bs, e.layaway.punto_bs, e.layaway.binance_usd});
  if (!updated) return fail(updated.error());

  write_audit_log(store, user.id, "BLIND_CLOSE",
                  "Cierre ciego caja #" + std::to_string(shift->id) + " (" + shift->terminal_name + ")");
  // The payload is read after the UPDATE, so it describes the shift as closed; an enqueue failure
  // is dropped and does not undo the close.
  if (outbox_recording(conn)) {
    if (auto payload = register_closed_payload(conn, shift->id)) {
      (void)enqueue_outbox_event(store, "register_closed", *payload);
    }
  }
  // A failed commit returns the error and no record.
  if (auto done = tx->commit(); !done) return fail(done.error());

  // A cashier's record keeps the expected and layaway fields at their defaults, so the close stays
  // blind.
  d.show_audit_numbers = user.role == UserRole::owner || user.role == UserRole::supervisor;
  if (d.show_audit_numbers) {
    d.expected_cash_usd = e.cash_usd;
    d.expected_cash_bs = e.cash_bs;
    d.expected_pago_movil_bs = e.pago_movil_bs;
    d.expected_punto_bs = e.punto_bs;
    d.expected_binance_usd = e.binance_usd;
    d.expected_cashea_usd = e.cashea_usd;
    d.layaway_cash_usd = e.layaway.cash_usd;
    d.layaway_cash_bs = e.layaway.cash_bs;
    d.layaway_pago_movil_bs = e.layaway.pago_movil_bs;
    d.layaway_punto_bs = e.layaway.punto_bs;
    d.layaway_binance_usd = e.layaway.binance_usd;
  }
  return d;
}

Outcome<std::vector<ClosedRegisterAuditDto>> list_closed_registers(const Connection& conn, UserRole role) {
  if (auto ok = check_role_allowed(role, kOwnerSupervisor); !ok) return fail(ok.error());
  // Inner joins on the opening and closing users leave out a closed row whose user is missing.
  auto rows = query_rows<ClosedRegisterAuditDto>(
      conn,
      "SELECT cr.id, COALESCE(cr.branch_code, 'SUC-01') AS branch_code, "
      "COALESCE(cr.terminal_name, 'Caja Principal') AS terminal_name, "
      "cr.opened_at, cr.closed_at, uo.full_name AS opened_by_name, uc.full_name AS closed_by_name, "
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
      "WHERE cr.status = 'closed' "
      "ORDER BY cr.id DESC "
      "LIMIT 30",
      {}, {"show_audit_numbers"});
  if (!rows) return fail(rows.error());
  // show_audit_numbers is not read from the query, so it is set here; only owners and supervisors
  // pass the check above.
  for (auto& d : *rows) d.show_audit_numbers = true;
  return rows;
}

}  // namespace carbunex
