// The read-only views of the store's sales: the latest sales, newest first,
// one sale by id, and the dashboard figures of the local day (today's
// completed sales, low-stock variants, pending Cashea, active layaways).
// They write nothing and run on the caller's connection, under the lock the
// command boundary holds. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/time_text.h"
#include "db/row_records.h"
#include "db/store.h"
#include "sales/sale_records.h"

namespace carbunex {

inline constexpr std::int64_t kDefaultRecentSalesLimit = 50;

// The columns a sale summary is read from, up to the FROM and its joins
// (sales s, cashier c, seller sel); the caller adds its WHERE and ORDER.
inline constexpr const char* kSaleSummarySelect =
    "SELECT s.id, s.ticket_number, COALESCE(s.branch_code, 'SUC-01') AS branch_code, "
    "COALESCE(s.terminal_name, 'Caja Principal') AS terminal_name, s.customer_name,\n"
    "s.tariff_applied, s.bcv_rate_applied, s.total_usd, s.total_bs, s.discount_usd,\n"
    "s.change_given_usd, s.change_given_bs, s.status, c.full_name AS cashier_name, sel.full_name AS seller_name, "
    "s.created_at\n"
    "FROM sales s\n"
    "JOIN users c ON c.id = s.cashier_id\n"
    "LEFT JOIN users sel ON sel.id = s.seller_id\n";

// The summaries of kSaleSummarySelect followed by `tail` (its WHERE and
// ORDER); a column of the wrong type is "Invalid column type at index: N",
// or its row is left out when `damaged` says skip.
Outcome<std::vector<SaleSummaryDto>> query_sale_summaries(const Connection& conn, std::string_view tail,
                                                          const std::vector<SqlParam>& params,
                                                          DamagedRow damaged = DamagedRow::report);

// A negative limit means no bound; none means the latest 50.
Outcome<std::vector<SaleSummaryDto>> list_recent_sales(const Connection& conn, std::optional<std::int64_t> limit);

// The sale `sale_id` as the list shows it; nullopt when there is none.
Outcome<std::optional<SaleSummaryDto>> read_sale_summary(const Connection& conn, std::int64_t sale_id);

// The local day is the Store clock's. Never fails: a failing figure reads
// as zero.
Outcome<DashboardSummaryDto> get_dashboard_summary(const Store& store);
// The same on a held connection, for a given local day.
DashboardSummaryDto dashboard_summary_for(const Connection& conn, const LocalDate& today);

}  // namespace carbunex
