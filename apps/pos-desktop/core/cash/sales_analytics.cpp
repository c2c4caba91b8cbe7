#include "cash/sales_analytics.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <unordered_map>

#include "auth/user_lookups.h"
#include "base/local_dates.h"
#include "base/text.h"
#include "sales/sale_window.h"

namespace carbunex {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

sys_days to_sys_days(LocalDate d) {
  return sys_days{year_month_day{std::chrono::year{d.year}, std::chrono::month{d.month}, std::chrono::day{d.day}}};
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

// The rows in the order the screen shows them, and the two name sets.
SalesAnalyticsReportDto finish_report(SalesAnalyticsReportDto r, const std::set<std::string>& branches,
                                      const std::set<std::string>& terminals) {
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

}  // namespace

PaymentChannel payment_channel_of(std::string_view m) {
  // Told apart by length first: this runs for every payment of a year.
  switch (m.size()) {
    case 7:
      if (m == "binance") return PaymentChannel::binance;
      break;
    case 10:
      if (m == "pago_movil") return PaymentChannel::pago_movil;
      break;
    case 11:
      if (m == "efectivo_bs") return PaymentChannel::efectivo_bs;
      if (m == "punto_venta") return PaymentChannel::punto_venta;
      break;
    case 12:
      if (m == "efectivo_usd") return PaymentChannel::efectivo_usd;
      break;
    case 17:
      if (m == "cashea_financiado") return PaymentChannel::cashea_financiado;
      break;
    default: break;
  }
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
  if (t < f) std::swap(f, t);
  n.range_start = f;
  n.range_end = t;
  n.branch = normalized_filter(q.branch_filter);
  n.terminal = normalized_filter(q.terminal_filter);
  return n;
}

std::string payment_method_labels(std::span<const AnalyticsPayment> payments) {
  std::string labels;
  std::vector<PaymentChannel> seen;
  for (const auto& p : payments) {
    // "Otro" is one label for every unknown code.
    if (std::find(seen.begin(), seen.end(), p.channel) != seen.end()) continue;
    if (!seen.empty()) labels += ", ";
    labels += channel_label(p.channel);
    seen.push_back(p.channel);
  }
  return seen.empty() ? "—" : labels;
}

SaleSplit split_sale_payments(std::span<const AnalyticsPayment> payments, double bcv_rate_applied,
                              double change_given_usd, double change_given_bs, std::string_view change_method_bs) {
  SaleSplit s;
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
  }

  const double change_bs_usd_eq = bcv_rate_applied > 0.0 ? round2(change_given_bs / bcv_rate_applied) : 0.0;
  bool from_pago_movil = false;
  if (change_method_bs == "pago_movil") from_pago_movil = true;
  else if (change_method_bs == "efectivo_bs") from_pago_movil = false;
  else from_pago_movil = !(s.cash_bs >= change_given_bs);

  s.cash_usd = round2(s.cash_usd - change_given_usd);
  if (from_pago_movil) {
    s.pago_movil_bs = round2(s.pago_movil_bs - change_given_bs);
    s.pago_movil_usd_eq = round2(s.pago_movil_usd_eq - change_bs_usd_eq);
    s.cash_bs = round2(s.cash_bs);
    s.cash_bs_usd_eq = round2(s.cash_bs_usd_eq);
  } else {
    s.cash_bs = round2(s.cash_bs - change_given_bs);
    s.cash_bs_usd_eq = round2(s.cash_bs_usd_eq - change_bs_usd_eq);
    s.pago_movil_bs = round2(s.pago_movil_bs);
    s.pago_movil_usd_eq = round2(s.pago_movil_usd_eq);
  }
  s.paid_usd = round2(s.binance_usd + s.cash_usd);
  s.paid_bs = round2(s.cash_bs + s.pago_movil_bs + s.punto_bs);
  s.paid_bs_usd_eq = round2(s.pago_movil_usd_eq + s.cash_bs_usd_eq + s.punto_usd_eq);
  return s;
}

void accumulate_sale(SalesPeriodSummaryDto& m, double total_usd, double total_bs, const SaleSplit& s) {
  m.sales_count += 1;
  m.gross_total_usd = round2(m.gross_total_usd + total_usd);
  m.gross_total_bs = round2(m.gross_total_bs + total_bs);
  m.cash_usd = round2(m.cash_usd + s.cash_usd);
  m.binance_usd = round2(m.binance_usd + s.binance_usd);
  m.cashea_usd = round2(m.cashea_usd + s.cashea_usd);
  m.cash_bs = round2(m.cash_bs + s.cash_bs);
  m.pago_movil_bs = round2(m.pago_movil_bs + s.pago_movil_bs);
  m.punto_bs = round2(m.punto_bs + s.punto_bs);
  m.cash_bs_usd_eq = round2(m.cash_bs_usd_eq + s.cash_bs_usd_eq);
  m.pago_movil_usd_eq = round2(m.pago_movil_usd_eq + s.pago_movil_usd_eq);
  m.punto_usd_eq = round2(m.punto_usd_eq + s.punto_usd_eq);
  m.paid_usd = round2(m.cash_usd + m.binance_usd);
  m.paid_bs = round2(m.cash_bs + m.pago_movil_bs + m.punto_bs);
  m.paid_bs_usd_eq = round2(m.cash_bs_usd_eq + m.pago_movil_usd_eq + m.punto_usd_eq);
}

Outcome<SalesAnalyticsReportDto> get_sales_analytics(const Store& store, UserRole role,
                                                     const SalesAnalyticsQuery& query) {
  if (auto ok = check_role_allowed(role, kOwnerSupervisor); !ok) return fail(ok.error());
  const NormalizedAnalyticsQuery q = normalize_analytics_query(query, store.clock.today());
  const Connection& conn = store.conn;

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
  // decision itself is made below by local date. Overlapping windows read
  // as one, so no row is read twice.
  const SaleWindow year_window =
      sale_window_for(LocalDate{q.year, 1, 1}.to_text(), LocalDate{q.year, 12, 31}.to_text());
  const SaleWindow range_window = sale_window_for(r.date_from, r.date_to);
  std::vector<SaleWindow> windows{year_window, range_window};
  if (range_window.lower <= year_window.upper && year_window.lower <= range_window.upper) {
    windows = {SaleWindow{std::min(year_window.lower, range_window.lower),
                          std::max(year_window.upper, range_window.upper)}};
  }
  SaleIdSpan span;
  for (const SaleWindow& w : windows) {
    auto found = sale_id_span(conn, w);
    if (!found) return fail(found.error());
    span.widen(*found);
  }
  if (span.empty()) return finish_report(std::move(r), branches, terminals);

  // The cashiers' names: a sale whose cashier is no longer a user is not read.
  std::unordered_map<std::int64_t, std::string> cashiers;
  {
    auto names = list_user_names(conn);
    if (!names) return fail(names.error());
    for (UserName& u : *names) cashiers.emplace(u.id, std::move(u.full_name));
  }

  // The payments of the span, grouped by sale in payment id order (the
  // index by sale gives that order).
  std::vector<std::int64_t> payment_sale_ids;
  std::vector<AnalyticsPayment> payments;
  payment_sale_ids.reserve(static_cast<std::size_t>(span.last - span.first + 1) * 3 / 2);
  payments.reserve(payment_sale_ids.capacity());
  {
    auto st = conn.prepare(
        "SELECT sale_id, method, amount_original, amount_usd_eq FROM sale_payments "
        "WHERE sale_id BETWEEN ?1 AND ?2 ORDER BY sale_id, id");
    if (!st) return fail(st.error());
    if (auto b = st->bind_all({span.first, span.last}); !b) return fail(b.error());
    while (true) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      payment_sale_ids.push_back(st->get_int(0));
      payments.push_back(
          AnalyticsPayment{payment_channel_of(st->text_view(1)), st->get_double(2), st->get_double(3)});
    }
  }

  // The sales, newest first. The local date decides below; the stored text
  // is tested in SQL only for two windows apart, to pass over the sales
  // between them (and as text, not through its index, so the span is read
  // along the table).
  std::vector<SqlParam> params{span.first, span.last};
  std::string where = "s.id BETWEEN ?1 AND ?2 AND s.status = 'completed'";
  if (windows.size() == 2) {
    where += " AND ((+s.created_at >= ?3 AND +s.created_at < ?4) OR (+s.created_at >= ?5 AND +s.created_at < ?6))";
    for (const SaleWindow& w : windows) {
      params.push_back(w.lower);
      params.push_back(w.upper);
    }
  }
  if (q.branch) {
    where += " AND COALESCE(s.branch_code, 'SUC-01') = ?" + std::to_string(params.size() + 1);
    params.push_back(*q.branch);
  }
  if (q.terminal) {
    where += " AND COALESCE(s.terminal_name, 'Caja Principal') = ?" + std::to_string(params.size() + 1);
    params.push_back(*q.terminal);
  }
  auto st = conn.prepare(
      "SELECT s.id, s.cashier_id, s.bcv_rate_applied, s.total_usd, s.total_bs, s.change_given_usd, "
      "s.change_given_bs, COALESCE(s.change_method_bs, ''), s.created_at FROM sales s WHERE " +
      where + " ORDER BY s.id DESC");
  // The texts of a row shown, read only for the rows kept.
  auto texts = conn.prepare(
      "SELECT ticket_number, COALESCE(branch_code, 'SUC-01'), COALESCE(terminal_name, 'Caja Principal'), "
      "customer_name, status FROM sales WHERE id = ?1");
  if (!texts) return fail(texts.error());
  if (!st) return fail(st.error());
  if (auto b = st->bind_all(params); !b) return fail(b.error());

  constexpr std::size_t kMaxRangeRows = 2500;
  // While every sale taken so far lies in both the year and the range, the
  // two summaries have added the same sales in the same order and are equal,
  // so the range takes the year's sums instead of adding again.
  bool range_mirrors_year = true;
  LocalDateLookup local_dates;
  std::size_t pay_end = payments.size();  // sales come newest first: walk payments from the back
  while (true) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    const std::int64_t id = st->get_int(0);
    auto cashier = cashiers.find(st->get_int(1));
    if (cashier == cashiers.end()) continue;
    const std::optional<LocalDate> d = local_dates.date_of(st->text_view(8));
    if (!d) continue;
    const bool in_year = d->year == q.year;
    const bool in_range = q.range_start <= *d && *d <= q.range_end;
    if (!in_year && !in_range) continue;
    if (in_year != in_range) range_mirrors_year = false;

    while (pay_end > 0 && payment_sale_ids[pay_end - 1] > id) --pay_end;
    std::size_t pay_begin = pay_end;
    while (pay_begin > 0 && payment_sale_ids[pay_begin - 1] == id) --pay_begin;
    const std::span<const AnalyticsPayment> sale_payments(payments.data() + pay_begin, pay_end - pay_begin);

    const double total_usd = st->get_double(3);
    const double total_bs = st->get_double(4);
    SaleSplit split = split_sale_payments(sale_payments, st->get_double(2), st->get_double(5), st->get_double(6),
                                          st->text_view(7));
    if (in_year) {
      accumulate_sale(r.year_summary, total_usd, total_bs, split);
      if (d->month == q.month) {
        accumulate_sale(r.month_summary, total_usd, total_bs, split);
        SalesCalendarDayDto& c = r.calendar_days[d->day - 1];
        c.sales_count += 1;
        c.gross_total_usd = round2(c.gross_total_usd + total_usd);
        c.paid_usd = round2(c.paid_usd + split.paid_usd);
        c.paid_bs = round2(c.paid_bs + split.paid_bs);
        c.paid_bs_usd_eq = round2(c.paid_bs_usd_eq + split.paid_bs_usd_eq);
      }
    }
    if (in_range) {
      if (range_mirrors_year) {
        r.range_summary = r.year_summary;
      } else {
        accumulate_sale(r.range_summary, total_usd, total_bs, split);
      }
      if (r.range_sales.size() < kMaxRangeRows) {
        texts->reset();
        if (auto b = texts->bind_all({id}); !b) return fail(b.error());
        auto found = texts->step();
        if (!found) return fail(found.error());
        if (!*found) continue;
        SaleAnalyticsRowDto a;
        a.id = id;
        a.ticket_number = texts->get_text(0);
        a.local_date = d->to_text();
        auto clock = split_local_date_time(st->text_view(8));
        a.local_time = clock ? clock->clock : std::string();
        a.branch_code = texts->get_text(1);
        a.terminal_name = texts->get_text(2);
        a.cashier_name = cashier->second;
        a.customer_name = texts->get_text(3);
        a.total_usd = round2(total_usd);
        a.total_bs = round2(total_bs);
        a.paid_usd = split.paid_usd;
        a.paid_bs = split.paid_bs;
        a.paid_bs_usd_eq = split.paid_bs_usd_eq;
        a.payment_methods = payment_method_labels(sale_payments);
        a.status = texts->get_text(4);
        r.range_sales.push_back(std::move(a));
      }
    }
  }
  return finish_report(std::move(r), branches, terminals);
}

}  // namespace carbunex
