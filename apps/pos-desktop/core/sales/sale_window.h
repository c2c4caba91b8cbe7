// Where a report finds the sales of a local date range. A stored created_at
// text begins with its own calendar date and no offset moves a time by two
// days, so every sale whose local date lies in the range is stored inside a
// text window three days wider on each side; the report decides by local
// date among the sales of the window.
//
// Sales are numbered in the order they are recorded, so a window's sales
// sit in one stretch of ids. Reading that stretch along the table visits its
// pages in order, where reading through the created_at index seeks every row
// apart (several times slower on a store of years). A sale recorded late, a
// synced one say, only widens the stretch; readers still decide by each
// sale's own date.
//
// Pure text helpers plus one read under the caller's database lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "db/sqlite.h"

namespace carbunex {

// The created_at window [lower, upper) of the local dates `from` to `to`
// (YYYY-MM-DD, both included).
struct SaleWindow {
  std::string lower;
  std::string upper;
};
SaleWindow sale_window_for(std::string_view from, std::string_view to);

// The ids from `first` to `last` (both included) hold every sale stored
// inside the windows read; empty when none is.
struct SaleIdSpan {
  std::int64_t first = 1;
  std::int64_t last = 0;
  bool empty() const { return last < first; }
  void widen(const SaleIdSpan& other);
};
Outcome<SaleIdSpan> sale_id_span(const Connection& conn, const SaleWindow& window);

}  // namespace carbunex
