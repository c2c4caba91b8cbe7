// Business expenses: recording one (optionally taken out of this terminal's
// open register drawer), deleting one, and the report of a date range with
// totals by category next to the period's sales, cost of goods and profit.
//
// The bodies take the DbState lock themselves and check the caller's role;
// call them from the command thread or a LAN connection thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/db_state.h"
#include "auth/roles.h"
#include "cash/cash_records.h"

namespace carbunex {

// The date of a filter or field: trimmed, blank means `fallback`, then read
// strictly as YYYY-MM-DD; else "Fecha inválida '{}'. Use formato YYYY-MM-DD.".
Outcome<std::string> parse_date_filter(const std::optional<std::string>& value, std::string_view fallback);

Outcome<ExpenseItemDto> create_expense(DbState& db, const ActiveUser& user, std::string_view terminal_name,
                                       const CreateExpenseInput& input);

Done delete_expense(DbState& db, std::int64_t user_id, UserRole role, std::int64_t expense_id);

// Owners and supervisors see any range with categories and period figures;
// every other role sees only its own expenses of today.
Outcome<ExpensesReportDto> list_expenses(DbState& db, std::int64_t user_id, UserRole role,
                                         const std::optional<std::string>& date_from,
                                         const std::optional<std::string>& date_to,
                                         const std::optional<std::string>& category);

}  // namespace carbunex
