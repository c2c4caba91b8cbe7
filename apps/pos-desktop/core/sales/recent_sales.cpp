/*
 * Reads sale summaries and the dashboard figures without writing anything. Every summary query is
 * the shared column list plus a tail whose ?1 is bound to one value, so the list and the
 * single-sale read build identical rows. The dashboard first narrows completed sales to the stored
 * window of the local day. It then keeps only the rows whose created_at falls on that day, and
 * adds three figures that read as zero when their query fails.
 */
#include "sales/recent_sales.h"

#include "base/local_dates.h"
#include "sales/sale_window.h"
#include "sales/pricing.h"

namespace carbunex {

Outcome<std::vector<SaleSummaryDto>> query_sale_summaries(const Connection& conn, std::string_view tail,
                                                          const std::vector<SqlParam>& params, DamagedRow damaged) {
  // The tail is appended right after the joins, so it must start with its own WHERE or ORDER BY.
  return query_rows<SaleSummaryDto>(conn, std::string(kSaleSummarySelect) + std::string(tail), params, {}, damaged);
}

namespace {

Outcome<std::vector<SaleSummaryDto>> sales_of(const Connection& conn, std::string_view tail, std::int64_t bound) {
  // The one value is bound as ?1, which the tail uses either as the LIMIT or as the id.
  return query_sale_summaries(conn, tail, {bound});
}

std::int64_t count_or_zero(const Connection& conn, std::string_view sql) {
  auto v = conn.query_int(sql);
  // A failed count reads as zero rather than an error, so one broken table does not blank the
  // whole dashboard.
  return v ? *v : 0;
}

}  // namespace

Outcome<std::vector<SaleSummaryDto>> list_recent_sales(const Connection& conn, std::optional<std::int64_t> limit) {
  // SQLite treats a negative LIMIT as no bound, so -1 returns every sale. With 60 sales and no
  // limit given, 50 come back, newest id first.
  return sales_of(conn, "ORDER BY s.id DESC\nLIMIT ?1", limit.value_or(kDefaultRecentSalesLimit));
}

Outcome<std::optional<SaleSummaryDto>> read_sale_summary(const Connection& conn, std::int64_t sale_id) {
  auto found = sales_of(conn, "WHERE s.id = ?1", sale_id);
  if (!found) return fail(found.error());
  // An id that matches nothing is a successful empty result, not an error.
  if (found->empty()) return std::optional<SaleSummaryDto>{};
  return std::optional<SaleSummaryDto>{std::move(found->front())};
}

DashboardSummaryDto dashboard_summary_for(const Connection& conn, const LocalDate& today) {
  DashboardSummaryDto d;
  // Only the sales stored in today's window can count; the local-day test
  // below decides among them.
  const std::string day = today.to_text();
  const SaleWindow window = sale_window_for(day, day);
  auto st = conn.prepare(
      "SELECT total_usd, total_bs, created_at FROM sales WHERE status = 'completed' "
      "AND created_at >= ?1 AND created_at < ?2");
  double usd = 0.0;
  double bs = 0.0;
  LocalDateLookup local_dates;
  // If the statement fails to prepare or bind, the sales figures stay zero and the other figures
  // are still read.
  if (st && st->bind_all({window.lower, window.upper})) {
    while (true) {
      auto row = st->step();
      if (!row || !*row) break;
      auto total_usd = st->strict_double(0);
      auto total_bs = st->strict_double(1);
      // A row with a non-numeric total or a non-text created_at is skipped, not counted as zero.
      if (!total_usd || !total_bs || st->column_type(2) != SQLITE_TEXT) continue;
      // Compared by local date: in a UTC-4 zone, 01:30 UTC on the 15th counts for the 14th.
      if (local_dates.date_of(st->get_text(2)) != today) continue;
      ++d.today_sales_count;
      usd += *total_usd;
      bs += *total_bs;
    }
  }
  // Sums are rounded once at the end, not per sale: 10.005 + 5.0 + 1.0 = 16.005 becomes 16.01.
  d.today_sales_usd = round2(usd);
  d.today_sales_bs = round2(bs);
  d.low_stock_variants = count_or_zero(conn, "SELECT COUNT(*) FROM product_variants WHERE stock <= min_stock");
  auto pending = conn.query_double(
      "SELECT COALESCE(SUM(cr.financed_usd), 0.0)\n"
      "FROM cashea_receivables cr\n"
      "JOIN sales s ON s.id = cr.sale_id\n"
      "WHERE cr.status = 'pending' AND s.status = 'completed'");
  // COALESCE already makes an empty sum 0.0, so only a failed query falls back here.
  d.pending_cashea_usd = pending ? round2(*pending) : 0.0;
  d.active_layaways_count = count_or_zero(conn, "SELECT COUNT(*) FROM layaways WHERE status = 'active'");
  return d;
}

Outcome<DashboardSummaryDto> get_dashboard_summary(const Store& store) {
  return dashboard_summary_for(store.conn, store.clock.today());
}

}  // namespace carbunex
