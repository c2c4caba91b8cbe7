// Commands of the register shifts and the day's dashboard: this terminal's
// open shift, every open shift, opening a shift and the dashboard figures.
// Each decodes the page's arguments, runs the table's guard and routes to
// the local body or to the main register; the rules live in cash/ and
// sales/. The terminal name is this machine's, from its network
// configuration, read afresh on every call.
#include <vector>

#include "app/network_config.h"
#include "cash/register_shifts.h"
#include "commands/command_codec.h"
#include "commands/command_groups.h"
#include "sales/recent_sales.h"

namespace carbunex {

namespace {

OrderedJson registers_to_json(const std::vector<ActiveRegisterDto>& rows) {
  OrderedJson list = OrderedJson::array();
  for (const auto& r : rows) list.push_back(to_json(r));
  return list;
}

Outcome<OrderedJson> cmd_get_active_register(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return call.route(
      "get_active_register", Json::object(),
      [&]() -> Outcome<OrderedJson> {
        auto reg = get_active_register(call.db(), load_network_config().terminal_name);
        if (!reg) return fail(reg.error());
        return *reg ? to_json(**reg) : OrderedJson(nullptr);
      },
      [](const Json& result) -> Outcome<OrderedJson> {
        std::optional<ActiveRegisterDto> reg;
        if (auto err = decode_field(result, reg); !err.empty()) {
          return fail(rpc_format_error("get_active_register", err));
        }
        return reg ? to_json(*reg) : OrderedJson(nullptr);
      });
}

Outcome<OrderedJson> cmd_list_all_open_registers(CommandCall& call) {
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "list_all_open_registers", Json::object(),
      [&]() -> Outcome<OrderedJson> {
        auto rows = list_all_open_registers(call.db(), *actor);
        if (!rows) return fail(rows.error());
        return registers_to_json(*rows);
      },
      [](const Json& result) -> Outcome<OrderedJson> {
        std::vector<ActiveRegisterDto> rows;
        if (auto err = decode_field(result, rows); !err.empty()) {
          return fail(rpc_format_error("list_all_open_registers", err));
        }
        return registers_to_json(rows);
      });
}

Outcome<OrderedJson> cmd_open_register(CommandCall& call) {
  auto usd = call.arg<double>("openingUsd");
  if (!usd) return fail(usd.error());
  auto bs = call.arg<double>("openingBs");
  if (!bs) return fail(bs.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "open_register", Json{{"opening_bs", *bs}, {"opening_usd", *usd}},
      [&]() -> Outcome<OrderedJson> {
        auto reg = open_register(call.db(), *actor, load_network_config().terminal_name, *usd, *bs);
        if (!reg) return fail(reg.error());
        return to_json(*reg);
      },
      remote_record<ActiveRegisterDto>("open_register"));
}

Outcome<OrderedJson> cmd_get_dashboard_summary(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return call.route(
      "get_dashboard_summary", Json::object(),
      [&]() -> Outcome<OrderedJson> {
        auto summary = get_dashboard_summary(call.db());
        if (!summary) return fail(summary.error());
        return to_json(*summary);
      },
      remote_record<DashboardSummaryDto>("get_dashboard_summary"));
}

constexpr NamedHandler kHandlers[] = {
    {"get_active_register", cmd_get_active_register},
    {"list_all_open_registers", cmd_list_all_open_registers},
    {"open_register", cmd_open_register},
    {"get_dashboard_summary", cmd_get_dashboard_summary},
};

}  // namespace

std::span<const NamedHandler> register_command_handlers() { return kHandlers; }

}  // namespace carbunex
