/*
 * Builds the commissions report. It checks the role, then both dates, and takes one row per earner
 * from list_commission_earners. It then reads completed sales that have a seller from a
 * stored-time window around the range, and counts and sums per seller those whose local date falls
 * inside the range. Each row then gets its count, its rounded total and its commission. The list
 * is ordered by total, highest first, then by name.
 */
#include "cash/commissions.h"

#include <algorithm>
#include <unordered_map>

#include "auth/user_lookups.h"
#include "base/local_dates.h"
#include "base/text.h"
#include "sales/sale_window.h"

namespace carbunex {

namespace {

struct SellerTally {
  std::int64_t count = 0;
  double sum = 0.0;
};

// Bytewise comparison of UTF-8 texts (std::string compares chars as unsigned).
bool name_before(const std::string& a, const std::string& b) { return a < b; }

}  // namespace

Outcome<std::vector<CommissionSummaryDto>> get_commissions_report(const Connection& conn, UserRole role,
                                                                  std::string_view date_from,
                                                                  std::string_view date_to) {
  if (auto ok = check_role_allowed(role, kOwnerSupervisor); !ok) return fail(ok.error());
  auto from_date = parse_local_date(trim_text(date_from));
  if (!from_date) return fail("Fecha inicial inválida (use YYYY-MM-DD).");
  auto to_date = parse_local_date(trim_text(date_to));
  if (!to_date) return fail("Fecha final inválida (use YYYY-MM-DD).");
  // The dates go on in their normalised text, so a trimmed " 2025-03-01 " gives the same window as
  // "2025-03-01".
  const std::string from = from_date->to_text();
  const std::string to = to_date->to_text();

  std::vector<CommissionSummaryDto> rows;
  {
    auto earners = list_commission_earners(conn);
    if (!earners) return fail(earners.error());
    for (CommissionEarner& e : *earners) {
      CommissionSummaryDto c;
      c.seller_id = e.id;
      c.seller_name = std::move(e.full_name);
      c.commission_pct = e.commission_pct;
      rows.push_back(std::move(c));
    }
  }

  // Every seller met is tallied, candidate or not. Only sales stored near the
  // range can fall in it by local date, and the period-totals index holds
  // every column read; a reversed range reads nothing.
  std::unordered_map<std::int64_t, SellerTally> tally;
  // A reversed range skips the scan entirely, so every earner comes back with zeros instead of an
  // error.
  if (*from_date <= *to_date) {
    const SaleWindow window = sale_window_for(from, to);
    auto st = conn.prepare(
        "SELECT seller_id, total_usd, created_at FROM sales "
        "WHERE created_at >= ?1 AND created_at < ?2 AND status = 'completed' AND seller_id IS NOT NULL");
    if (!st) return fail(st.error());
    if (auto b = st->bind_all({window.lower, window.upper}); !b) return fail(b.error());
    LocalDateLookup local_dates;
    while (true) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      auto seller = st->strict_int(0);
      auto total = st->strict_double(1);
      // A column of the wrong type fails the whole report rather than skipping the sale.
      if (!seller) return fail("Invalid column type at index: 0");
      if (!total) return fail("Invalid column type at index: 1");
      if (st->column_type(2) != SQLITE_TEXT) return fail("Invalid column type at index: 2");
      auto d = local_dates.date_of(st->text_view(2));
      // The window is only a prefilter and this local-date check decides: a sale stored at 02:30
      // UTC on 1 March counts for 28 February in UTC-4.
      if (!d || *d < *from_date || *to_date < *d) continue;
      SellerTally& t = tally[*seller];
      t.count += 1;
      t.sum += *total;
    }
  }

  for (auto& c : rows) {
    auto it = tally.find(c.seller_id);
    const SellerTally t = it == tally.end() ? SellerTally{} : it->second;
    c.sales_count = t.count;
    c.total_sold_usd = round2(t.sum);
    // The commission uses the unrounded sum: 10 % of 30.012 is 3.0012, shown as 3.0, while the
    // total shows 30.01.
    c.commission_earned_usd = round2(c.commission_pct / 100.0 * t.sum);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const CommissionSummaryDto& a, const CommissionSummaryDto& b) {
    // Ties on the rounded total fall back to the bytewise name order.
    if (a.total_sold_usd != b.total_sold_usd) return a.total_sold_usd > b.total_sold_usd;
    return name_before(a.seller_name, b.seller_name);
  });
  return rows;
}

}  // namespace carbunex
