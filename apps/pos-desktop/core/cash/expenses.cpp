/*
 * Records, deletes and reports business expenses. create_expense checks the role and input, then
 * settles currency, payment method, category and date, and converts the amount with the store's
 * BCV rate. When asked, it links a cash expense to this terminal's open register, and it writes
 * the row, its outbox event and its audit entry inside one transaction. delete_expense removes a
 * row by id the same way, with a delete event. list_expenses reads a date range (today's own rows
 * for non-admins) and sums it by category. For owners and supervisors it adds the period's sales,
 * cost of goods from period_sales_and_cost, and gross and net profit.
 */
#include "cash/expenses.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "base/amount_limits.h"
#include "base/local_dates.h"
#include "base/text.h"
#include "base/time_text.h"
#include "base/uuid.h"
#include "cash/cash_events.h"
#include "db/audit_log.h"
#include "db/outbox.h"
#include "db/row_records.h"
#include "sales/register_shifts.h"
#include "sales/sale_window.h"
#include "settings/store_settings.h"

namespace carbunex {

namespace {

// The accepted payment methods; any other value becomes cash in the expense's currency.
constexpr std::array<std::string_view, 7> kExpenseMethods{
    "efectivo_usd", "efectivo_bs", "pago_movil", "zelle", "transferencia", "binance", "otro",
};

bool is_expense_method(std::string_view m) {
  return std::find(kExpenseMethods.begin(), kExpenseMethods.end(), m) != kExpenseMethods.end();
}

// Only A to Z are folded, so "bs" and "Bs" match while all other bytes must be equal.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A failed rate read falls back to 1.0, and any rate is raised to at least 0.01. The
// bolívar-to-dollar division therefore never divides by zero or a negative; a stored rate of 0
// becomes 0.01.
double store_rate(const Connection& conn) {
  auto rate = read_store_bcv_rate(conn);
  double r = rate ? *rate : 1.0;
  return std::max(r, 0.01);
}

// The amount with two decimals and a point, whatever its size.
std::string two_decimals(double x) {
  // The first call only measures the text, and the second writes into a buffer of that length plus
  // the terminator; 4000 gives "4000.00".
  int n = std::snprintf(nullptr, 0, "%.2f", x);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, "%.2f", x);
  return out;
}

bool is_owner_or_supervisor(UserRole role) { return role == UserRole::owner || role == UserRole::supervisor; }

}  // namespace

Outcome<std::string> parse_date_filter(const std::optional<std::string>& value, std::string_view fallback) {
  std::string text = value ? trim_text(*value) : std::string();
  if (text.empty()) text = std::string(fallback);
  auto d = parse_local_date(text);
  if (!d) return fail("Fecha inválida '" + text + "'. Use formato YYYY-MM-DD.");
  // The result is the parsed date's own text, not the input as typed.
  return d->to_text();
}

Outcome<ExpenseItemDto> create_expense(const Store& store, const ActiveUser& user, std::string_view terminal_name,
                                       const CreateExpenseInput& input) {
  if (auto ok = check_role_allowed(user.role, kCounterRoles); !ok) return fail(ok.error());
  std::string description = trim_text(input.description);
  if (description.empty()) return fail("Ingrese una descripción o concepto para el gasto.");
  // Zero, negative, NaN and infinite amounts are all refused here.
  if (!std::isfinite(input.amount) || !(input.amount > 0.0)) return fail("El monto del gasto debe ser mayor a cero.");
  // A mistyped amount of that size would swamp every report it is summed in.
  if (exceeds_amount_limit(input.amount)) return fail(kExpenseAmountTooLargeText);
  std::string category = trim_text(input.category);
  if (category.empty()) category = "Otros";
  // "VES" or "BS" in any letter case means bolívars; every other currency text, unknown ones
  // included, is stored as USD.
  const bool in_bs = equals_ascii_nocase(input.currency, "VES") || equals_ascii_nocase(input.currency, "BS");
  std::string currency = in_bs ? "VES" : "USD";
  std::string method = is_expense_method(input.payment_method) ? input.payment_method
                       : in_bs                                  ? "efectivo_bs"
                                                                : "efectivo_usd";
  // A missing or blank date means the clock's local date of today.
  auto expense_date = parse_date_filter(input.expense_date, store.clock.today().to_text());
  if (!expense_date) return fail(expense_date.error());

  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());

  const double rate = store_rate(conn);
  const double amount = input.amount;
  // Both forms are rounded from the unrounded amount. 12.5 VES at a rate of 40 gives 0.3125,
  // stored as 0.31 USD, and 12.5 Bs.
  const double amount_usd = round2(in_bs ? amount / rate : amount);
  const double amount_bs = round2(in_bs ? amount : amount * rate);

  RegisterScope scope = read_register_scope(conn);
  std::string terminal = trim_text(terminal_name);
  if (terminal.empty()) terminal = kDefaultTerminalName;

  std::optional<std::int64_t> register_id;
  // Only the two cash methods are taken from a drawer. A deduction asked for any other method is
  // stored as not deducted, since the flag below follows register_id.
  if (input.deduct_from_register && (method == "efectivo_usd" || method == "efectivo_bs")) {
    auto found = find_open_register_id(conn, terminal, scope);
    // A failed lookup and no open register both refuse the expense.
    if (!found || !*found) {
      return fail("No hay una caja abierta en '" + terminal + "' para descontar el gasto en efectivo.");
    }
    register_id = **found;
  }

  ExpenseItemDto e;
  e.branch_code = scope.branch_code;
  e.cash_register_id = register_id;
  e.category = category;
  e.description = description;
  e.currency = currency;
  // The original amount is rounded only for storage; the conversions above used it unrounded.
  e.amount_original = round2(amount);
  e.amount_usd = amount_usd;
  e.amount_bs = amount_bs;
  e.bcv_rate_used = rate;
  e.payment_method = method;
  e.deduct_from_register = register_id.has_value();
  e.expense_date = *expense_date;
  e.user_name = user.full_name;
  e.notes = trim_text(input.notes);
  e.created_at = store.now();
  // The same sync id goes into the row and its outbox event, and delete_expense later reads it
  // back for the delete event.
  const std::string sync_uuid = new_uuid_v4();

  auto inserted = conn.execute(
      "INSERT INTO business_expenses (sync_uuid, branch_code, cash_register_id, category, description, currency, "
      "amount_original, amount_usd, amount_bs, bcv_rate_used, payment_method, deduct_from_register, expense_date, "
      "user_id, notes, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
      {sync_uuid, e.branch_code, sql_opt(e.cash_register_id), e.category, e.description, e.currency,
       e.amount_original, e.amount_usd, e.amount_bs, e.bcv_rate_used, e.payment_method,
       sql_int(e.deduct_from_register ? 1 : 0), e.expense_date, user.id, e.notes, e.created_at});
  if (!inserted) return fail(inserted.error());
  // The new row id is read before the event and the audit text below use it. The enqueue result is
  // discarded, so the expense commits even if no event is queued.
  e.id = conn.last_insert_rowid();

  (void)enqueue_outbox_event(store, "expense_upsert", expense_upsert_payload(sync_uuid, e));
  // The audit text reads, for example, "Gasto #3: Agua (Servicios) $0.31 / Bs 12.50".
  std::string details = "Gasto #" + std::to_string(e.id) + ": " + e.description + " (" + e.category + ") $" +
                        two_decimals(e.amount_usd) + " / Bs " + two_decimals(e.amount_bs);
  if (e.deduct_from_register) details += " [Descontado de caja]";
  write_audit_log(store, user.id, "EXPENSE_CREATE", details);
  if (auto done = tx->commit(); !done) return fail(done.error());
  return e;
}

Done delete_expense(const Store& store, std::int64_t user_id, UserRole role, std::int64_t expense_id) {
  if (auto ok = check_role_allowed(role, kOwnerSupervisor); !ok) return fail(ok.error());
  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());

  // The sync id has to be read before the row is gone; if it cannot be read, only the delete event
  // is skipped.
  auto uuid = conn.query_text("SELECT sync_uuid FROM business_expenses WHERE id = ?1", {expense_id});
  auto deleted = conn.execute("DELETE FROM business_expenses WHERE id = ?1", {expense_id});
  if (!deleted) return fail(deleted.error());
  // No row with that id means nothing was deleted, so the call fails.
  if (*deleted == 0) return fail("No se encontró el gasto indicado.");
  if (uuid && !uuid->empty()) (void)enqueue_outbox_event(store, "expense_delete", expense_delete_payload(*uuid));
  write_audit_log(store, user_id, "EXPENSE_DELETE", "Gasto #" + std::to_string(expense_id) + " eliminado");
  if (auto done = tx->commit(); !done) return fail(done.error());
  return {};
}

namespace {

// Running count and currency sums of one category.
struct CategoryLine {
  std::uint64_t count = 0;
  double usd = 0.0;
  double bs = 0.0;
};

// Sales of the period by local date and their cost of goods at today's
// product costs: each counted sale's lines priced and summed, the sales'
// sums added in id order. The sales come from the period-totals index alone;
// the lines of their id span come in one read through the index by sale,
// priced from one read of the catalogue's costs.
Outcome<std::pair<double, double>> period_sales_and_cost(const Connection& conn, const std::string& from,
                                                         const std::string& to) {
  const auto from_date = parse_local_date(from);
  const auto to_date = parse_local_date(to);
  // Unreadable dates give zero sales and cost instead of an error; list_expenses only passes dates
  // it has already parsed.
  if (!from_date || !to_date) return std::pair{0.0, 0.0};
  const SaleWindow window = sale_window_for(from, to);
  auto st = conn.prepare(
      "SELECT id, total_usd, created_at FROM sales WHERE created_at >= ?1 AND created_at < ?2 "
      "AND status = 'completed'");
  if (!st) return fail(st.error());
  if (auto b = st->bind_all({window.lower, window.upper}); !b) return fail(b.error());

  std::vector<std::int64_t> counted;
  double sales = 0.0;
  LocalDateLookup local_dates;
  while (true) {
    auto row = st->step();
    // Unlike the commissions report, a failed step ends the scan and a row with wrong column types
    // is skipped, keeping what was already summed.
    if (!row || !*row) break;
    auto id = st->strict_int(0);
    auto total = st->strict_double(1);
    if (!id || !total || st->column_type(2) != SQLITE_TEXT) continue;
    auto d = local_dates.date_of(st->text_view(2));
    if (!d || *d < *from_date || *to_date < *d) continue;
    sales += *total;
    counted.push_back(*id);
  }
  // With no counted sale the cost is zero and no lines are read.
  if (counted.empty()) return std::pair{sales, 0.0};
  // The index gives time order, which is id order unless a sale was
  // recorded late (a synced one).
  if (!std::is_sorted(counted.begin(), counted.end())) std::sort(counted.begin(), counted.end());

  // A line whose variant or product is gone adds nothing, and a read that
  // fails leaves the cost at what was summed.
  std::unordered_map<std::int64_t, double> variant_cost;
  if (auto costs = conn.prepare(
          "SELECT pv.id, p.cost_usd FROM product_variants pv JOIN products p ON p.id = pv.product_id")) {
    while (true) {
      auto row = costs->step();
      if (!row || !*row) break;
      variant_cost.emplace(costs->get_int(0), costs->get_double(1));
    }
  }
  double cogs = 0.0;
  // Lines are read for the whole span from the smallest to the largest counted id. Lines of
  // uncounted sales inside that span arrive too and are skipped by the merge below.
  auto lines = conn.prepare(
      "SELECT sale_id, variant_id, qty FROM sale_items WHERE sale_id BETWEEN ?1 AND ?2 ORDER BY sale_id, id");
  if (!lines || !lines->bind_all({counted.front(), counted.back()})) return std::pair{sales, cogs};
  auto next_counted = counted.begin();
  std::int64_t current_sale = 0;
  double current_cost = 0.0;
  bool in_sale = false;
  while (true) {
    auto row = lines->step();
    if (!row || !*row) break;
    const std::int64_t sale_id = lines->get_int(0);
    // The loop merges two ascending id lists. On each new sale the previous one's cost is added,
    // the counted pointer moves past smaller ids, and the sale is taken only on an exact match.
    // With counted ids {5, 8} and lines of sales 5, 6 and 8, sale 6 is skipped.
    if (!in_sale || sale_id != current_sale) {
      if (in_sale) cogs += current_cost;
      while (next_counted != counted.end() && *next_counted < sale_id) ++next_counted;
      in_sale = next_counted != counted.end() && *next_counted == sale_id;
      current_sale = sale_id;
      current_cost = 0.0;
    }
    if (!in_sale) continue;
    auto cost = variant_cost.find(lines->get_int(1));
    // The cost is quantity times the product's current cost_usd; a variant missing from the map
    // adds nothing.
    if (cost != variant_cost.end()) current_cost += static_cast<double>(lines->get_int(2)) * cost->second;
  }
  // The last sale has no following id to flush it, so it is added here.
  if (in_sale) cogs += current_cost;
  return std::pair{sales, cogs};
}

}  // namespace

Outcome<ExpensesReportDto> list_expenses(const Store& store, std::int64_t user_id, UserRole role,
                                         const std::optional<std::string>& date_from,
                                         const std::optional<std::string>& date_to,
                                         const std::optional<std::string>& category) {
  const std::string today = store.clock.today().to_text();
  // Only owners and supervisors choose the range; every other role is held to today.
  const bool admin = is_owner_or_supervisor(role);
  ExpensesReportDto report;
  if (admin) {
    auto from = parse_date_filter(date_from, today);
    if (!from) return fail(from.error());
    auto to = parse_date_filter(date_to, today);
    if (!to) return fail(to.error());
    report.date_from = *from;
    report.date_to = *to;
  } else {
    report.date_from = today;
    report.date_to = today;
  }
  std::optional<std::string> filter;
  if (category) {
    std::string c = trim_text(*category);
    // A blank category or "ALL" lists every category.
    if (!c.empty() && c != "ALL") filter = std::move(c);
  }

  const Connection& conn = store.conn;
  // The text columns and the register id read as SQLite converts them, as
  // this list always has: a stray value in one of them shows instead of
  // hiding its expense. A row whose id, owner, amounts or drawer flag are
  // not numbers is passed over (the list shows what it can).
  double period_expenses = 0.0;
  double listed_usd = 0.0;
  double listed_bs = 0.0;
  std::map<std::string, CategoryLine> lines;
  // The user_id column is handed to the callback as owner, and DamagedRow::skip passes over rows
  // that fail to decode.
  auto read = for_each_keyed_record<ExpenseItemDto>(
      conn,
      "SELECT e.id, IFNULL(CAST(e.branch_code AS TEXT), '') AS branch_code, "
      "CAST(e.cash_register_id AS INTEGER) AS cash_register_id, "
      "IFNULL(CAST(e.category AS TEXT), '') AS category, "
      "IFNULL(CAST(e.description AS TEXT), '') AS description, "
      "IFNULL(CAST(e.currency AS TEXT), '') AS currency, "
      "e.amount_original, e.amount_usd, e.amount_bs, e.bcv_rate_used, "
      "IFNULL(CAST(e.payment_method AS TEXT), '') AS payment_method, e.deduct_from_register, "
      "IFNULL(CAST(e.expense_date AS TEXT), '') AS expense_date, "
      "CAST(COALESCE(u.full_name, 'Usuario') AS TEXT) AS user_name, "
      "IFNULL(CAST(e.notes AS TEXT), '') AS notes, IFNULL(CAST(e.created_at AS TEXT), '') AS created_at, e.user_id "
      "FROM business_expenses e "
      "LEFT JOIN users u ON u.id = e.user_id "
      "WHERE e.expense_date >= ?1 AND e.expense_date <= ?2 "
      "ORDER BY e.expense_date DESC, e.id DESC",
      {report.date_from, report.date_to}, "user_id",
      [&](std::int64_t owner, ExpenseItemDto&& e) {
        // Non-admins see only their own rows. Every visible row counts in the category totals and
        // in the period's expenses. The category filter limits only the listed items and their
        // totals, so net profit always uses all expenses of the range.
        if (!admin && owner != user_id) return;
        period_expenses += e.amount_usd;
        CategoryLine& line = lines[e.category];
        line.count += 1;
        line.usd += e.amount_usd;
        line.bs += e.amount_bs;
        if (filter && e.category != *filter) return;
        listed_usd += e.amount_usd;
        listed_bs += e.amount_bs;
        report.items.push_back(std::move(e));
      },
      {}, DamagedRow::skip);
  if (!read) return fail(read.error());

  // These totals cover only the listed, filtered items.
  report.total_expenses_usd = round2(listed_usd);
  report.total_expenses_bs = round2(listed_bs);
  report.count = report.items.size();
  // Non-admins get no category breakdown or period figures.
  if (!admin) return report;

  for (const auto& [name, line] : lines) {
    report.by_category.push_back({name, line.count, round2(line.usd), round2(line.bs)});
  }
  // The map hands categories over in name order, and the stable sort keeps that order among equal
  // totals.
  std::stable_sort(report.by_category.begin(), report.by_category.end(),
                   [](const ExpenseCategoryTotalDto& a, const ExpenseCategoryTotalDto& b) {
                     return a.total_usd > b.total_usd;
                   });

  auto period = period_sales_and_cost(conn, report.date_from, report.date_to);
  if (!period) return fail(period.error());
  report.period_sales_usd = round2(period->first);
  report.period_cogs_usd = round2(period->second);
  // Profit is taken from the rounded figures. Sales of 120.5 and a cost of 70.25 give 50.25 gross,
  // and expenses of 20.1 leave 30.15 net.
  report.period_gross_profit_usd = round2(report.period_sales_usd - report.period_cogs_usd);
  report.period_net_profit_usd = round2(report.period_gross_profit_usd - round2(period_expenses));
  return report;
}

}  // namespace carbunex
