#include "cash/sales_analytics.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "documents/text_format.h"

namespace carbunex {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

sys_days to_sys_days(LocalDate d) {
  return sys_days{year_month_day{std::chrono::year{d.year}, std::chrono::month{d.month}, std::chrono::day{d.day}}};
}

LocalDate from_sys_days(sys_days t) {
  year_month_day ymd{t};
  return LocalDate{static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

std::string shifted_text(std::string_view date, int delta_days) {
  auto d = parse_local_date(date);
  if (!d) return std::string(date);
  return from_sys_days(to_sys_days(*d) + days{delta_days}).to_text();
}

const char* channel_label(PaymentChannel c) {
  switch (c) {
    case PaymentChannel::efectivo_usd: return "Efectivo $";
    case PaymentChannel::efectivo_bs: return "Efectivo Bs.";
    case PaymentChannel::pago_movil: return "Pago Móvil";
    case PaymentChannel::punto_venta: return "Punto";
    case PaymentChannel::binance: return "Binance";
    case PaymentChannel::cashea_financiado: return "Cashea";
    case PaymentChannel::other: break;
  }
  return "Otro";
}

std::optional<std::string> normalized_filter(const std::optional<std::string>& f) {
  if (!f) return std::nullopt;
  std::string t = trim_text(*f);
  if (t.empty() || t == "ALL") return std::nullopt;
  return t;
}

void add_to_set(std::set<std::string>& set, std::string text) {
  if (!trim_text(text).empty()) set.insert(std::move(text));
}

// Reads every row of a two-column statement into the sets; a statement that
// fails is skipped, keeping what was read.
void collect_pairs(const Connection& conn, std::string_view sql, std::set<std::string>& first,
                   std::set<std::string>* second) {
  auto st = conn.prepare(sql);
  if (!st) return;
  while (true) {
    auto row = st->step();
    if (!row || !*row) return;
    if (st->column_type(0) == SQLITE_TEXT) add_to_set(first, st->get_text(0));
    if (second && st->column_type(1) == SQLITE_TEXT) add_to_set(*second, st->get_text(1));
  }
}

struct PaymentRow {
  std::int64_t sale_id;
  std::int64_t id;
  AnalyticsPayment payment;
};

// One completed sale of the period as read, before its payments.
struct SaleRead {
  std::int64_t id = 0;
  LocalDateTime local;
  bool in_year = false;
  bool in_range = false;
  double bcv_rate = 0.0;
  double total_usd = 0.0;
  double total_bs = 0.0;
  double change_usd = 0.0;
  double change_bs = 0.0;
  std::string change_method;
  // Only for the rows of the range.
  std::string ticket_number, branch_code, terminal_name, cashier_name, customer_name, status;
};

// The distinct values of a sales column (read from its index), each kept
// when a completed sale with an existing cashier carries it. `column` is
// one of the program's own column names; both columns are NOT NULL, so the
// stored value is the value the rows show.
void add_sale_names(const Connection& conn, const std::string& column, std::set<std::string>& set) {
  auto names = conn.prepare("SELECT DISTINCT " + column + " FROM sales");
  auto check = conn.prepare("SELECT 1 FROM sales s JOIN users u ON u.id = s.cashier_id WHERE s." + column +
                            " = ?1 AND s.status = 'completed' LIMIT 1");
  if (!names || !check) return;
  while (true) {
    auto row = names->step();
    if (!row || !*row) return;
    if (names->column_type(0) != SQLITE_TEXT) continue;
    std::string name = names->get_text(0);
    if (set.contains(name) || trim_text(name).empty()) continue;
    check->reset();
    if (!check->bind_all({name})) continue;
    auto found = check->step();
    if (found && *found) set.insert(std::move(name));
  }
}

// ?1-?2 and ?3-?4 are the two windows; a single window leaves ?3 and ?4
// equal placeholders so the later parameter numbers stay the same.
std::string window_clause(const std::string& column, bool single) {
  if (single) return "(" + column + " >= ?1 AND " + column + " < ?2 AND ?3 = ?4)";
  return "((" + column + " >= ?1 AND " + column + " < ?2) OR (" + column + " >= ?3 AND " + column + " < ?4))";
}

}  // namespace

PaymentChannel payment_channel_of(std::string_view m) {
  if (m == "efectivo_usd") return PaymentChannel::efectivo_usd;
  if (m == "efectivo_bs") return PaymentChannel::efectivo_bs;
  if (m == "pago_movil") return PaymentChannel::pago_movil;
  if (m == "punto_venta") return PaymentChannel::punto_venta;
  if (m == "binance") return PaymentChannel::binance;
  if (m == "cashea_financiado") return PaymentChannel::cashea_financiado;
  return PaymentChannel::other;
}

NormalizedAnalyticsQuery normalize_analytics_query(const SalesAnalyticsQuery& q, LocalDate today) {
  NormalizedAnalyticsQuery n;
  n.month = std::clamp<std::uint32_t>(q.month, 1, 12);
  n.year = std::clamp<std::int32_t>(q.year, 2020, 2100);
  auto from = parse_local_date(trim_text(q.date_from));
  LocalDate f = from ? *from : today;
  auto to = parse_local_date(trim_text(q.date_to));
  LocalDate t = to ? *to : f;
  if (to_sys_days(t) < to_sys_days(f)) std::swap(f, t);
  n.range_start = f;
  n.range_end = t;
  n.branch = normalized_filter(q.branch_filter);
  n.terminal = normalized_filter(q.terminal_filter);
  return n;
}

SaleWindow sale_window_for(std::string_view from, std::string_view to) {
  return SaleWindow{shifted_text(from, -3), shifted_text(to, 3)};
}

SaleSplit split_sale_payments(const std::vector<AnalyticsPayment>& payments, double bcv_rate_applied,
                              double change_given_usd, double change_given_bs, std::string_view change_method_bs) {
  SaleSplit s;
  std::vector<PaymentChannel> seen;
  for (const auto& p : payments) {
    switch (p.channel) {
      case PaymentChannel::efectivo_usd: s.cash_usd += p.amount_original; break;
      case PaymentChannel::binance: s.binance_usd += p.amount_usd_eq; break;
      case PaymentChannel::cashea_financiado: s.cashea_usd += p.amount_original; break;
      case PaymentChannel::efectivo_bs:
        s.cash_bs += p.amount_original;
        s.cash_bs_usd_eq += p.amount_usd_eq;
        break;
      case PaymentChannel::pago_movil:
        s.pago_movil_bs += p.amount_original;
        s.pago_movil_usd_eq += p.amount_usd_eq;
        break;
      case PaymentChannel::punto_venta:
        s.punto_bs += p.amount_original;
        s.punto_usd_eq += p.amount_usd_eq;
        break;
      case PaymentChannel::other: break;
    }
    // "Otro" is one label for every unknown code.
    if (std::find(seen.begin(), seen.end(), p.channel) == seen.end()) {
      if (!seen.empty()) s.payment_methods += ", ";
      s.payment_methods += channel_label(p.channel);
      seen.push_back(p.channel);
    }
  }
  if (seen.empty()) s.payment_methods = "—";

  const double change_bs_usd_eq = bcv_rate_applied > 0.0 ? round_cents(change_given_bs / bcv_rate_applied) : 0.0;
  bool from_pago_movil = false;
  if (change_method_bs == "pago_movil") from_pago_movil = true;
  else if (change_method_bs == "efectivo_bs") from_pago_movil = false;
  else from_pago_movil = !(s.cash_bs >= change_given_bs);

  s.cash_usd = round_cents(s.cash_usd - change_given_usd);
  if (from_pago_movil) {
    s.pago_movil_bs = round_cents(s.pago_movil_bs - change_given_bs);
    s.pago_movil_usd_eq = round_cents(s.pago_movil_usd_eq - change_bs_usd_eq);
    s.cash_bs = round_cents(s.cash_bs);
    s.cash_bs_usd_eq = round_cents(s.cash_bs_usd_eq);
  } else {
    s.cash_bs = round_cents(s.cash_bs - change_given_bs);
    s.cash_bs_usd_eq = round_cents(s.cash_bs_usd_eq - change_bs_usd_eq);
    s.pago_movil_bs = round_cents(s.pago_movil_bs);
    s.pago_movil_usd_eq = round_cents(s.pago_movil_usd_eq);
  }
  s.paid_usd = round_cents(s.binance_usd + s.cash_usd);
  s.paid_bs = round_cents(s.cash_bs + s.pago_movil_bs + s.punto_bs);
  s.paid_bs_usd_eq = round_cents(s.pago_movil_usd_eq + s.cash_bs_usd_eq + s.punto_usd_eq);
  return s;
}

void accumulate_sale(SalesPeriodSummaryDto& m, double total_usd, double total_bs, const SaleSplit& s) {
  m.sales_count += 1;
  m.gross_total_usd = round_cents(m.gross_total_usd + total_usd);
  m.gross_total_bs = round_cents(m.gross_total_bs + total_bs);
  m.cash_usd = round_cents(m.cash_usd + s.cash_usd);
  m.binance_usd = round_cents(m.binance_usd + s.binance_usd);
  m.cashea_usd = round_cents(m.cashea_usd + s.cashea_usd);
  m.cash_bs = round_cents(m.cash_bs + s.cash_bs);
  m.pago_movil_bs = round_cents(m.pago_movil_bs + s.pago_movil_bs);
  m.punto_bs = round_cents(m.punto_bs + s.punto_bs);
  m.cash_bs_usd_eq = round_cents(m.cash_bs_usd_eq + s.cash_bs_usd_eq);
  m.pago_movil_usd_eq = round_cents(m.pago_movil_usd_eq + s.pago_movil_usd_eq);
  m.punto_usd_eq = round_cents(m.punto_usd_eq + s.punto_usd_eq);
  m.paid_usd = round_cents(m.cash_usd + m.binance_usd);
  m.paid_bs = round_cents(m.cash_bs + m.pago_movil_bs + m.punto_bs);
  m.paid_bs_usd_eq = round_cents(m.cash_bs_usd_eq + m.pago_movil_usd_eq + m.punto_usd_eq);
}

Outcome<SalesAnalyticsReportDto> get_sales_analytics(DbState& db, UserRole role, const SalesAnalyticsQuery& query) {
  if (auto ok = check_role_allowed(role, kOwnerSupervisor); !ok) return fail(ok.error());
  const NormalizedAnalyticsQuery q = normalize_analytics_query(query, local_today());

  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  const Connection& conn = lock->conn();

  SalesAnalyticsReportDto r;
  r.year = q.year;
  r.month = q.month;
  r.date_from = q.range_start.to_text();
  r.date_to = q.range_end.to_text();

  // Every branch and register known to the store, whatever the period and
  // the filters: the configured branches, the shifts, and the completed
  // sales that have a cashier. The sales' names are few: each distinct name
  // comes from its index and is kept when one completed sale with a cashier
  // carries it.
  std::set<std::string> branches;
  std::set<std::string> terminals;
  collect_pairs(conn, "SELECT code FROM branches", branches, nullptr);
  collect_pairs(conn,
                "SELECT DISTINCT COALESCE(branch_code, 'SUC-01'), COALESCE(terminal_name, 'Caja Principal') "
                "FROM cash_registers",
                branches, &terminals);
  add_sale_names(conn, "branch_code", branches);
  add_sale_names(conn, "terminal_name", terminals);

  // Calendar of the month, every day at zero.
  const LocalDate first{q.year, q.month, 1};
  const LocalDate next_first = q.month == 12 ? LocalDate{q.year + 1, 1, 1} : LocalDate{q.year, q.month + 1, 1};
  const int month_days = static_cast<int>((to_sys_days(next_first) - to_sys_days(first)).count());
  for (int d = 1; d <= month_days; ++d) {
    SalesCalendarDayDto day;
    day.date = LocalDate{q.year, q.month, static_cast<unsigned>(d)}.to_text();
    day.day = static_cast<std::uint32_t>(d);
    r.calendar_days.push_back(std::move(day));
  }

  // Only sales stored near the year or the range can land in them; the
  // decision itself is made below by local date.
  const SaleWindow year_window =
      sale_window_for(LocalDate{q.year, 1, 1}.to_text(), LocalDate{q.year, 12, 31}.to_text());
  const SaleWindow range_window = sale_window_for(r.date_from, r.date_to);
  bool single_window = false;
  // Overlapping windows read as one, so the index is walked once.
  std::vector<SqlParam> params{year_window.lower, year_window.upper, range_window.lower, range_window.upper};
  if (range_window.lower <= year_window.upper && year_window.lower <= range_window.upper) {
    const std::string lower = std::min(year_window.lower, range_window.lower);
    const std::string upper = std::max(year_window.upper, range_window.upper);
    params = {lower, upper, std::string(), std::string()};
    single_window = true;
  }
  std::string filters;
  if (q.branch) {
    filters += " AND COALESCE(s.branch_code, 'SUC-01') = ?" + std::to_string(params.size() + 1);
    params.push_back(*q.branch);
  }
  if (q.terminal) {
    filters += " AND COALESCE(s.terminal_name, 'Caja Principal') = ?" + std::to_string(params.size() + 1);
    params.push_back(*q.terminal);
  }

  // The sales, newest first, with their local date.
  std::vector<SaleRead> sales;
  {
    auto st = conn.prepare(
        "SELECT s.id, s.ticket_number, COALESCE(s.branch_code, 'SUC-01'), "
        "COALESCE(s.terminal_name, 'Caja Principal'), u.full_name, s.customer_name, s.bcv_rate_applied, "
        "s.total_usd, s.total_bs, s.change_given_usd, s.change_given_bs, COALESCE(s.change_method_bs, ''), "
        "s.status, s.created_at "
        "FROM sales s JOIN users u ON u.id = s.cashier_id "
        "WHERE s.status = 'completed' AND " +
        window_clause("s.created_at", single_window) + filters + " ORDER BY s.id DESC");
    if (!st) return fail(st.error());
    if (auto b = st->bind_all(params); !b) return fail(b.error());
    while (true) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      auto local = split_local_date_time(st->get_text(13));
      if (!local) continue;
      const bool in_year = local->date.year == q.year;
      const sys_days day = to_sys_days(local->date);
      const bool in_range = to_sys_days(q.range_start) <= day && day <= to_sys_days(q.range_end);
      if (!in_year && !in_range) continue;
      SaleRead s;
      s.id = st->get_int(0);
      s.local = std::move(*local);
      s.in_year = in_year;
      s.in_range = in_range;
      s.bcv_rate = st->get_double(6);
      s.total_usd = st->get_double(7);
      s.total_bs = st->get_double(8);
      s.change_usd = st->get_double(9);
      s.change_bs = st->get_double(10);
      s.change_method = st->get_text(11);
      if (in_range) {
        s.ticket_number = st->get_text(1);
        s.branch_code = st->get_text(2);
        s.terminal_name = st->get_text(3);
        s.cashier_name = st->get_text(4);
        s.customer_name = st->get_text(5);
        s.status = st->get_text(12);
      }
      sales.push_back(std::move(s));
    }
  }

  // Their payments, read through the index by sale over the id span of the
  // period's sales, grouped by sale in payment id order.
  std::vector<PaymentRow> payments;
  if (!sales.empty()) {
    const std::int64_t max_id = sales.front().id;  // sales come newest first
    const std::int64_t min_id = sales.back().id;
    std::vector<bool> wanted(static_cast<std::size_t>(max_id) + 1, false);
    for (const SaleRead& s : sales) {
      if (s.id >= 0) wanted[static_cast<std::size_t>(s.id)] = true;
    }
    auto st = conn.prepare(
        "SELECT sale_id, id, method, amount_original, amount_usd_eq FROM sale_payments "
        "WHERE sale_id BETWEEN ?1 AND ?2");
    if (!st) return fail(st.error());
    if (auto b = st->bind_all({min_id, max_id}); !b) return fail(b.error());
    while (true) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      const std::int64_t sale_id = st->get_int(0);
      if (sale_id < 0 || sale_id > max_id || !wanted[static_cast<std::size_t>(sale_id)]) continue;
      auto* method = reinterpret_cast<const char*>(sqlite3_column_text(st->raw(), 2));
      int method_len = sqlite3_column_bytes(st->raw(), 2);
      payments.push_back(PaymentRow{
          sale_id, st->get_int(1),
          AnalyticsPayment{payment_channel_of(method ? std::string_view(method, method_len) : std::string_view()),
                           st->get_double(3), st->get_double(4)}});
    }
    std::sort(payments.begin(), payments.end(), [](const PaymentRow& a, const PaymentRow& b) {
      return a.sale_id != b.sale_id ? a.sale_id < b.sale_id : a.id < b.id;
    });
  }

  constexpr std::size_t kMaxRangeRows = 2500;
  std::vector<AnalyticsPayment> sale_payments;
  std::size_t pay_end = payments.size();  // sales come newest first: walk payments from the back
  for (SaleRead& sale : sales) {
    while (pay_end > 0 && payments[pay_end - 1].sale_id > sale.id) --pay_end;
    std::size_t pay_begin = pay_end;
    while (pay_begin > 0 && payments[pay_begin - 1].sale_id == sale.id) --pay_begin;
    sale_payments.clear();
    for (std::size_t i = pay_begin; i < pay_end; ++i) sale_payments.push_back(payments[i].payment);

    SaleSplit split =
        split_sale_payments(sale_payments, sale.bcv_rate, sale.change_usd, sale.change_bs, sale.change_method);
    const LocalDate& d = sale.local.date;
    if (sale.in_year) {
      accumulate_sale(r.year_summary, sale.total_usd, sale.total_bs, split);
      if (d.month == q.month) {
        accumulate_sale(r.month_summary, sale.total_usd, sale.total_bs, split);
        SalesCalendarDayDto& c = r.calendar_days[d.day - 1];
        c.sales_count += 1;
        c.gross_total_usd = round_cents(c.gross_total_usd + sale.total_usd);
        c.paid_usd = round_cents(c.paid_usd + split.paid_usd);
        c.paid_bs = round_cents(c.paid_bs + split.paid_bs);
        c.paid_bs_usd_eq = round_cents(c.paid_bs_usd_eq + split.paid_bs_usd_eq);
      }
    }
    if (sale.in_range) {
      accumulate_sale(r.range_summary, sale.total_usd, sale.total_bs, split);
      if (r.range_sales.size() < kMaxRangeRows) {
        SaleAnalyticsRowDto a;
        a.id = sale.id;
        a.ticket_number = std::move(sale.ticket_number);
        a.local_date = d.to_text();
        a.local_time = sale.local.clock;
        a.branch_code = std::move(sale.branch_code);
        a.terminal_name = std::move(sale.terminal_name);
        a.cashier_name = std::move(sale.cashier_name);
        a.customer_name = std::move(sale.customer_name);
        a.total_usd = round_cents(sale.total_usd);
        a.total_bs = round_cents(sale.total_bs);
        a.paid_usd = split.paid_usd;
        a.paid_bs = split.paid_bs;
        a.paid_bs_usd_eq = split.paid_bs_usd_eq;
        a.payment_methods = std::move(split.payment_methods);
        a.status = std::move(sale.status);
        r.range_sales.push_back(std::move(a));
      }
    }
  }

  std::stable_sort(r.range_sales.begin(), r.range_sales.end(),
                   [](const SaleAnalyticsRowDto& a, const SaleAnalyticsRowDto& b) {
                     if (a.branch_code != b.branch_code) return a.branch_code < b.branch_code;
                     if (a.terminal_name != b.terminal_name) return a.terminal_name < b.terminal_name;
                     if (a.local_date != b.local_date) return a.local_date > b.local_date;
                     if (a.local_time != b.local_time) return a.local_time > b.local_time;
                     return a.id > b.id;
                   });
  r.available_branches.assign(branches.begin(), branches.end());
  r.available_terminals.assign(terminals.begin(), terminals.end());
  return r;
}

}  // namespace carbunex
