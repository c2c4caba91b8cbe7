// Commands of the register closes and the owner's reports: the blind close,
// the closed registers, the commissions and the sales analytics. Each decodes
// the page's arguments, runs the table's guard and routes to the local body
// or to the main register; the rules live in cash/.
#include <vector>

#include "cash/blind_close.h"
#include "cash/commissions.h"
#include "cash/sales_analytics.h"
#include "commands/command_codec.h"
#include "commands/command_groups.h"

namespace carbunex {

namespace {

Outcome<OrderedJson> cmd_submit_blind_close(CommandCall& call) {
  auto input = call.arg<BlindCloseInput>("input");
  if (!input) return fail(input.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "submit_blind_close", Json{{"input", to_rpc_json(*input)}},
      [&]() -> Outcome<OrderedJson> {
        auto closed = submit_blind_close(call.db(), *actor, load_network_config().terminal_name, *input);
        if (!closed) return fail(closed.error());
        return to_json(*closed);
      },
      remote_record<ClosedRegisterAuditDto>("submit_blind_close"));
}

Outcome<OrderedJson> cmd_list_closed_registers(CommandCall& call) {
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "list_closed_registers", Json::object(),
      [&]() -> Outcome<OrderedJson> {
        auto rows = list_closed_registers(call.db(), actor->role);
        if (!rows) return fail(rows.error());
        return list_to_json(*rows);
      },
      remote_list<ClosedRegisterAuditDto>("list_closed_registers"));
}

Outcome<OrderedJson> cmd_get_commissions_report(CommandCall& call) {
  auto from = call.arg<std::string>("dateFrom");
  if (!from) return fail(from.error());
  auto to = call.arg<std::string>("dateTo");
  if (!to) return fail(to.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "get_commissions_report", Json{{"date_from", *from}, {"date_to", *to}},
      [&]() -> Outcome<OrderedJson> {
        auto rows = get_commissions_report(call.db(), actor->role, *from, *to);
        if (!rows) return fail(rows.error());
        return list_to_json(*rows);
      },
      remote_list<CommissionSummaryDto>("get_commissions_report"));
}

Outcome<OrderedJson> cmd_get_sales_analytics(CommandCall& call) {
  auto query = call.arg<SalesAnalyticsQuery>("query");
  if (!query) return fail(query.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "get_sales_analytics", Json{{"query", to_rpc_json(*query)}},
      [&]() -> Outcome<OrderedJson> {
        auto report = get_sales_analytics(call.db(), actor->role, *query);
        if (!report) return fail(report.error());
        return to_json(*report);
      },
      remote_record<SalesAnalyticsReportDto>("get_sales_analytics"));
}

constexpr NamedHandler kHandlers[] = {
    {"submit_blind_close", cmd_submit_blind_close},
    {"list_closed_registers", cmd_list_closed_registers},
    {"get_commissions_report", cmd_get_commissions_report},
    {"get_sales_analytics", cmd_get_sales_analytics},
};

}  // namespace

std::span<const NamedHandler> cash_report_command_handlers() { return kHandlers; }

}  // namespace carbunex
