/*
 * Builds the general sales report as lines in a TextReport with a bold flag for each line, then
 * joins those lines into plain text and renders the same lines to a PDF. After a header showing
 * the filters, it prints a monthly summary when the range falls within one month and a yearly one
 * otherwise. It then groups the range's sales by branch and sorts each group once. That one
 * grouping feeds two passes: first the totals for each branch and terminal, then each branch's
 * list of sales.
 */
#include "documents/analytics_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <vector>

#include "base/text.h"

namespace carbunex {

namespace {

// An unset filter, an empty one and "ALL" all mean no filter and print the given label.
std::string filter_label(const std::optional<std::string>& f, const char* all) {
  if (f && !f->empty() && *f != "ALL") return *f;
  return all;
}

// Right-aligns by character count, not bytes: an amount 4 characters long at width 10 gets 6
// leading spaces, and an amount wider than the width is returned whole.
std::string money_right(double v, std::size_t width) {
  std::string m = format_money(v);
  std::size_t n = char_count(m);
  return n < width ? std::string(width - n, ' ') + m : m;
}

// Running sums for one group of sales: how many there were and the three dollar amounts.
struct Totals {
  std::size_t count = 0;
  double paid_usd = 0, paid_bs_usd_eq = 0, total_usd = 0;
  void add(const SaleAnalyticsRowDto& r) {
    ++count;
    paid_usd += r.paid_usd;
    paid_bs_usd_eq += r.paid_bs_usd_eq;
    total_usd += r.total_usd;
  }
};

}  // namespace

// Keeps at most n characters and pads with spaces to n, so "SUC-01" at 8 becomes "SUC-01" followed
// by two spaces; longer text is cut, which keeps the columns aligned.
std::string pad_column(std::string_view text, std::size_t n) {
  std::string out = take_chars(text, n);
  std::size_t c = char_count(out);
  if (c < n) out.append(n - c, ' ');
  return out;
}

AnalyticsReportOutput format_sales_analytics_report(std::string_view store_name, const SalesAnalyticsReportDto& r,
                                                    const std::optional<std::string>& branch_filter,
                                                    const std::optional<std::string>& terminal_filter) {
  AnalyticsReportOutput out;
  TextReport& rep = out.report;
  const std::string eq_rule(84, '='), dash_rule(84, '-');

  add_report_line(rep, "REPORTE GENERAL DE VENTAS - " + upper_text(store_name), true);
  add_report_line(rep,
                  fmt::format("Periodo: {} al {}  |  Sucursal: {}  |  Caja: {}", r.date_from, r.date_to,
                              filter_label(branch_filter, "Todas las Sucursales"),
                              filter_label(terminal_filter, "Todas las Cajas")),
                  false);
  add_report_line(rep, eq_rule, false);

  auto dollars_line = [](const SalesPeriodSummaryDto& s) {
    return fmt::format("  Pagos en Dolares ($):        ${}   (Efec: ${} | Binance: ${})", money_right(s.paid_usd, 10),
                       format_money(s.cash_usd), format_money(s.binance_usd));
  };
  auto bolivars_line = [](const SalesPeriodSummaryDto& s) {
    return fmt::format("  Pagos en Bolivares ($ eq.):  ${}   (Bs. {} | Efec:${} PM:${} Pto:${})",
                       money_right(s.paid_bs_usd_eq, 10), format_money(s.paid_bs), format_money(s.cash_bs_usd_eq),
                       format_money(s.pago_movil_usd_eq), format_money(s.punto_usd_eq));
  };
  // Equal first seven characters (year and month in a YYYY-MM-DD date) select the monthly summary;
  // otherwise the yearly one is printed.
  if (take_chars(r.date_from, 7) == take_chars(r.date_to, 7)) {
    const auto& m = r.month_summary;
    // {:02} pads the month, so 3 prints as "03".
    add_report_line(rep, fmt::format("RESUMEN MENSUAL ({:02}/{}) - {} ventas", r.month, r.year, m.sales_count), true);
    add_report_line(rep, dollars_line(m), true);
    add_report_line(rep, bolivars_line(m), true);
    add_report_line(rep,
                    fmt::format("  Rango seleccionado ({} al {}): {} vtas | $: ${} | Bs($ eq.): ${}", r.date_from,
                                r.date_to, r.range_summary.sales_count, format_money(r.range_summary.paid_usd),
                                format_money(r.range_summary.paid_bs_usd_eq)),
                    false);
  } else {
    const auto& y = r.year_summary;
    add_report_line(rep, fmt::format("RESUMEN ANUAL ({}) - {} ventas", r.year, y.sales_count), true);
    add_report_line(rep, dollars_line(y), true);
    add_report_line(rep, bolivars_line(y), true);
    add_report_line(rep,
                    fmt::format("  Total Facturado Equiv.:      ${}   |   Cashea financiado:  ${}",
                                money_right(y.gross_total_usd, 10), format_money(y.cashea_usd)),
                    false);
  }
  add_report_line(rep, dash_rule, false);
  add_report_line(rep, "CONSOLIDADO POR SUCURSAL Y CAJAS", true);

  // The pointers point into r.range_sales, which stays alive for the whole call, and std::map
  // orders the branches by code.
  std::map<std::string, std::vector<const SaleAnalyticsRowDto*>> by_branch;
  for (const auto& row : r.range_sales) by_branch[row.branch_code].push_back(&row);
  for (auto& [branch, rows] : by_branch) {
    // Sorts by terminal, then date, then time, then id; stable_sort keeps the input order when all
    // four are equal.
    std::stable_sort(rows.begin(), rows.end(), [](const SaleAnalyticsRowDto* a, const SaleAnalyticsRowDto* b) {
      if (a->terminal_name != b->terminal_name) return a->terminal_name < b->terminal_name;
      if (a->local_date != b->local_date) return a->local_date < b->local_date;
      if (a->local_time != b->local_time) return a->local_time < b->local_time;
      return a->id < b->id;
    });
  }

  // First pass: one bold total per branch, then one line per terminal in name order, because
  // by_terminal is a map.
  for (const auto& [branch, rows] : by_branch) {
    Totals t;
    std::map<std::string, Totals> by_terminal;
    for (const auto* row : rows) {
      t.add(*row);
      by_terminal[row->terminal_name].add(*row);
    }
    add_report_line(rep,
                    fmt::format("  {}: {} ventas | Pagos $: ${} | Bs($ eq.): ${} | Total: ${}", pad_column(branch, 8),
                                t.count, format_money(t.paid_usd), format_money(t.paid_bs_usd_eq),
                                format_money(t.total_usd)),
                    true);
    for (const auto& [terminal, tt] : by_terminal) {
      add_report_line(rep,
                      fmt::format("    - {}: {} vtas | $: ${} | Bs($ eq.): ${} | Tot: ${}", pad_column(terminal, 16),
                                  tt.count, format_money(tt.paid_usd), format_money(tt.paid_bs_usd_eq),
                                  format_money(tt.total_usd)),
                      false);
    }
  }

  // Second pass: the same totals are summed again for each branch's header, then its sales are
  // listed in the order already sorted.
  for (const auto& [branch, rows] : by_branch) {
    Totals t;
    for (const auto* row : rows) t.add(*row);
    add_report_line(rep, "", false);
    add_report_line(rep, eq_rule, false);
    add_report_line(rep,
                    fmt::format("SUCURSAL {}  |  {} ventas  |  Pagos $: ${}  |  Bs($): ${}  |  Tot: ${}", branch,
                                t.count, format_money(t.paid_usd), format_money(t.paid_bs_usd_eq),
                                format_money(t.total_usd)),
                    true);
    add_report_line(rep, "FECHA       HORA   TICKET     CAJA              METODOS           PAG.$    BS($ EQ)", true);
    add_report_line(rep, dash_rule, false);
    for (const auto* row : rows) {
      add_report_line(rep,
                      fmt::format("{}  {}  {}  {}  {}  ${}  ${}", row->local_date, row->local_time,
                                  pad_column(row->ticket_number, 9), pad_column(row->terminal_name, 16),
                                  pad_column(row->payment_methods, 16), money_right(row->paid_usd, 7),
                                  money_right(row->paid_bs_usd_eq, 7)),
                      false);
    }
  }

  // Lines are joined with a newline between them and none after the last.
  for (std::size_t i = 0; i < rep.lines.size(); ++i) {
    if (i > 0) out.text.push_back('\n');
    out.text += rep.lines[i];
  }
  // The PDF is built from the same lines and bold flags as the text, so the two match line for
  // line.
  out.pdf = render_text_pdf(rep.lines, rep.bold, 595.0f, 8.2f, 28.0f, 34.0f, true);
  return out;
}

}  // namespace carbunex
