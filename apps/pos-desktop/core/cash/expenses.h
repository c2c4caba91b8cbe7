// Business expenses: recording one (optionally taken out of this terminal's
// open register drawer), deleting one, and the report of a date range with
// totals by category next to the period's sales, cost of goods and profit.
//
// The bodies run under the caller's database lock (the command boundary
// holds it) and check the caller's role themselves. "Today" is the local
// date of the command's clock; rows are stamped with it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/roles.h"
#include "cash/cash_records.h"
#include "db/store.h"

namespace carbunex {

// The date of a filter or field: trimmed, blank means `fallback`, then read
// strictly as YYYY-MM-DD; else "Fecha inválida '{}'. Use formato YYYY-MM-DD.".
Outcome<std::string> parse_date_filter(const std::optional<std::string>& value, std::string_view fallback);

inline constexpr const char* kExpenseAmountTooLargeText =
    "El monto del gasto es demasiado grande: el máximo es 1.000.000.000.000.";

// The amount must be finite, above zero and at most kMaxTypedAmount in the
// expense's own currency (kExpenseAmountTooLargeText above it). The row,
// its sync event and its audit row are one transaction.
Outcome<ExpenseItemDto> create_expense(const Store& store, const ActiveUser& user, std::string_view terminal_name,
                                       const CreateExpenseInput& input);

Done delete_expense(const Store& store, std::int64_t user_id, UserRole role, std::int64_t expense_id);

// Owners and supervisors see any range with categories and period figures;
// every other role sees only its own expenses of today.
Outcome<ExpensesReportDto> list_expenses(const Store& store, std::int64_t user_id, UserRole role,
                                         const std::optional<std::string>& date_from,
                                         const std::optional<std::string>& date_to,
                                         const std::optional<std::string>& category);

}  // namespace carbunex
