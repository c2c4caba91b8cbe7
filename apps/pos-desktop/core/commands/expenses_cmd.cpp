// Commands of the business expenses: the report of a range, recording one
// and deleting one. Each is one descriptor: its argument record, its guard
// and the body that calls the rule in cash/expenses under the lock and clock
// of the command.
#include <array>
#include <optional>
#include <string>

#include "cash/expenses.h"
#include "commands/command_groups.h"

namespace carbunex {

namespace {

constexpr Guard kCounter = guard_roles(kCounterRoles);
constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);

// Each filter may be left out or null; the body reads the defaults.
struct ListExpensesArgs {
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<std::string> category;
};
constexpr auto fields(const ListExpensesArgs*) {
  return record("ListExpensesArgs", field("date_from", &ListExpensesArgs::date_from),
                field("date_to", &ListExpensesArgs::date_to), field("category", &ListExpensesArgs::category));
}

struct CreateExpenseArgs {
  CreateExpenseInput input;
};
constexpr auto fields(const CreateExpenseArgs*) {
  return record("CreateExpenseArgs", field("input", &CreateExpenseArgs::input));
}

struct DeleteExpenseArgs {
  std::int64_t expense_id = 0;
};
constexpr auto fields(const DeleteExpenseArgs*) {
  return record("DeleteExpenseArgs", field("expense_id", &DeleteExpenseArgs::expense_id));
}

Outcome<ExpensesReportDto> list_expenses_body(const CommandScope& s, const ListExpensesArgs& a) {
  return list_expenses(s.store(), s.user().id, s.user().role, a.date_from, a.date_to, a.category);
}

// A cash expense comes out of the drawer of the calling terminal
// (CommandScope::terminal_name).
Outcome<ExpenseItemDto> create_expense_body(const CommandScope& s, const CreateExpenseArgs& a) {
  return create_expense(s.store(), s.user(), s.terminal_name(), a.input);
}

Outcome<Unit> delete_expense_body(const CommandScope& s, const DeleteExpenseArgs& a) {
  if (auto done = delete_expense(s.store(), s.user().id, s.user().role, a.expense_id); !done) {
    return fail(done.error());
  }
  return Unit{};
}

constexpr std::array kCommands = {
    command<ListExpensesArgs, ExpensesReportDto, list_expenses_body>("list_expenses", kLoggedIn),
    command<CreateExpenseArgs, ExpenseItemDto, create_expense_body>("create_expense", kCounter),
    command<DeleteExpenseArgs, Unit, delete_expense_body>("delete_expense", kAdmin),
};

}  // namespace


std::span<const CommandDescriptor> expense_commands() { return kCommands; }

}  // namespace carbunex
