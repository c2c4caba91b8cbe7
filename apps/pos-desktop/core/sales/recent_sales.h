// The two read-only views of the store's sales: the latest sales, newest
// first, and the dashboard figures of the local day (today's completed
// sales, low-stock variants, pending Cashea, active layaways). They write
// nothing. Each takes the DbState lock for its whole run. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/db_state.h"
#include "db/time_text.h"
#include "sales/sale_records.h"

namespace carbunex {

inline constexpr std::int64_t kDefaultRecentSalesLimit = 50;

// A negative limit means no bound; none means the latest 50.
Outcome<std::vector<SaleSummaryDto>> list_recent_sales(DbState& db, std::optional<std::int64_t> limit);

// Never fails once the lock is held: a failing figure reads as zero.
Outcome<DashboardSummaryDto> get_dashboard_summary(DbState& db);
// The same on a held connection, for a given local day.
DashboardSummaryDto dashboard_summary_for(const Connection& conn, const LocalDate& today);

}  // namespace carbunex
