// The commissions report: for a range of local calendar days, every active
// user who can earn a commission (sellers, and anyone with a percentage) with
// their completed sales and the commission at their own percentage.
//
// The body takes the DbState lock itself and checks the role (owner or
// supervisor); any thread. It writes nothing.
#pragma once

#include <string_view>
#include <vector>

#include "app/db_state.h"
#include "auth/roles.h"
#include "cash/cash_records.h"

namespace carbunex {

Outcome<std::vector<CommissionSummaryDto>> get_commissions_report(DbState& db, UserRole role,
                                                                  std::string_view date_from,
                                                                  std::string_view date_to);

}  // namespace carbunex
