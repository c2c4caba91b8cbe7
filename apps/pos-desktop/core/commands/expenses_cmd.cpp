// Commands of the business expenses: the report of a range, recording one
// and deleting one. Each decodes the page's arguments, runs the table's
// guard and routes to the local body or to the main register; the rules
// live in cash/expenses.
#include "cash/expenses.h"
#include "commands/command_codec.h"
#include "commands/command_groups.h"

namespace carbunex {

namespace {

Json opt_text(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

Outcome<OrderedJson> cmd_list_expenses(CommandCall& call) {
  auto from = call.opt_arg<std::string>("dateFrom");
  if (!from) return fail(from.error());
  auto to = call.opt_arg<std::string>("dateTo");
  if (!to) return fail(to.error());
  auto category = call.opt_arg<std::string>("category");
  if (!category) return fail(category.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "list_expenses", Json{{"date_from", opt_text(*from)}, {"date_to", opt_text(*to)}, {"category", opt_text(*category)}},
      [&]() -> Outcome<OrderedJson> {
        auto report = list_expenses(call.db(), actor->id, actor->role, *from, *to, *category);
        if (!report) return fail(report.error());
        return to_json(*report);
      },
      remote_record<ExpensesReportDto>("list_expenses"));
}

Outcome<OrderedJson> cmd_create_expense(CommandCall& call) {
  auto input = call.arg<CreateExpenseInput>("input");
  if (!input) return fail(input.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "create_expense", Json{{"input", to_rpc_json(*input)}},
      [&]() -> Outcome<OrderedJson> {
        auto item = create_expense(call.db(), *actor, load_network_config().terminal_name, *input);
        if (!item) return fail(item.error());
        return to_json(*item);
      },
      remote_record<ExpenseItemDto>("create_expense"));
}

Outcome<OrderedJson> cmd_delete_expense(CommandCall& call) {
  auto id = call.arg<std::int64_t>("expenseId");
  if (!id) return fail(id.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "delete_expense", Json{{"expense_id", *id}},
      [&]() -> Outcome<OrderedJson> {
        if (auto done = delete_expense(call.db(), actor->id, actor->role, *id); !done) return fail(done.error());
        return OrderedJson(nullptr);
      },
      [](const Json& result) -> Outcome<OrderedJson> {
        if (!result.is_null()) return fail(rpc_format_error("delete_expense", invalid_type(result, "unit")));
        return OrderedJson(nullptr);
      });
}

constexpr NamedHandler kHandlers[] = {
    {"list_expenses", cmd_list_expenses},
    {"create_expense", cmd_create_expense},
    {"delete_expense", cmd_delete_expense},
};

}  // namespace

std::span<const NamedHandler> expense_command_handlers() { return kHandlers; }

}  // namespace carbunex
