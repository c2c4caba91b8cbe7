/*
 * Reads one register's completed-sales count and sums, and walks (variant id, product id) rows.
 * Every failure becomes zero totals or a skipped or ended walk, never an error.
 */
#include "db/query_helpers.h"

namespace carbunex {

RegisterSalesTotals register_sales_totals(const Connection& conn, std::int64_t cash_register_id) {
  auto st = conn.prepare(
      "SELECT COUNT(*), COALESCE(SUM(total_usd), 0.0), COALESCE(SUM(total_bs), 0.0)\n"
      "         FROM sales WHERE cash_register_id = ?1 AND status = 'completed'");
  if (!st) return {};
  if (!st->bind_all({cash_register_id})) return {};
  auto row = st->step();
  // A query with only aggregates and no GROUP BY gives one row even when no sale matches. A failed
  // step or no row falls back to zeros.
  if (!row || !*row) return {};
  auto count = st->strict_int(0);
  auto usd = st->strict_double(1);
  auto bs = st->strict_double(2);
  if (!count || !usd || !bs) return {};
  return RegisterSalesTotals{*count, *usd, *bs};
}

bool RowWalk::next() {
  if (ended_) return false;
  auto row = st_.step();
  // The end of the rows and a failed step both mark the walk ended, so later calls return false
  // without stepping the statement again.
  if (!row || !*row) ended_ = true;
  return !ended_;
}

std::optional<std::pair<std::int64_t, std::int64_t>> next_variant_product_pair(RowWalk& rows) {
  while (rows.next()) {
    auto variant = rows.row().strict_int(0);
    auto product = rows.row().strict_int(1);
    if (variant && product) return std::make_pair(*variant, *product);
  }
  return std::nullopt;
}

}  // namespace carbunex
