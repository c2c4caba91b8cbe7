// Two small reads shared by command bodies that must never fail: the
// completed-sales totals of one cash register, and a walk over (variant id,
// product id) rows. Errors become zeros or skipped rows. They run on the
// caller's connection and statement, under the caller's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "db/sqlite.h"

namespace carbunex {

struct RegisterSalesTotals {
  std::int64_t count = 0;  // completed sales
  double total_usd = 0.0;  // unrounded sums
  double total_bs = 0.0;
  bool operator==(const RegisterSalesTotals&) const = default;
};

// Completed sales of one register; any failure reads as 0, 0.0, 0.0.
RegisterSalesTotals register_sales_totals(const Connection& conn, std::int64_t cash_register_id);

// The rows of a prepared (and bound) statement, walked forward once. SQLite
// would silently run a finished statement again on the next step; the walk
// instead stays at its end, and a failed step ends it too.
class RowWalk {
 public:
  explicit RowWalk(Statement& st) : st_(st) {}
  // true: a row is ready in row(); false: the walk has ended.
  bool next();
  const Statement& row() const { return st_; }

 private:
  Statement& st_;
  bool ended_ = false;
};

// Steps to the next row whose first two columns are integers and returns
// them as (variant id, product id); nullopt once the walk has ended. Rows
// that do not read are skipped without a trace.
std::optional<std::pair<std::int64_t, std::int64_t>> next_variant_product_pair(RowWalk& rows);

}  // namespace carbunex
