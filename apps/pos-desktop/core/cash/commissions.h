// The commissions report: for a range of local calendar days, every active
// user who can earn a commission (sellers, and anyone with a percentage) with
// their completed sales and the commission at their own percentage.
//
// The body reads under the caller's database lock and checks the role (owner
// or supervisor) itself. It writes nothing, and the dates it is given are
// the whole period, so it needs no clock.
#pragma once

#include <string_view>
#include <vector>

#include "auth/roles.h"
#include "cash/cash_records.h"
#include "db/sqlite.h"

namespace carbunex {

Outcome<std::vector<CommissionSummaryDto>> get_commissions_report(const Connection& conn, UserRole role,
                                                                  std::string_view date_from,
                                                                  std::string_view date_to);

}  // namespace carbunex
