// Commands of the register shifts and the day's dashboard: this terminal's
// open shift, every open shift, opening a shift and the dashboard figures.
// One descriptor each: the runner decodes the page's arguments, runs the
// guard and either forwards the call to the main register or runs the body
// under the database lock; the rules live in sales/. The terminal name is
// this machine's, from its network configuration, read afresh on every call.
#include <array>
#include <optional>
#include <vector>

#include "app/network_config.h"
#include "commands/command_groups.h"
#include "sales/recent_sales.h"
#include "sales/register_shifts.h"

namespace carbunex {

namespace {

constexpr Guard kCounter = guard_roles(kCounterRoles);
constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);

struct OpenRegisterArgs {
  double opening_usd = 0.0;
  double opening_bs = 0.0;
};
constexpr auto fields(const OpenRegisterArgs*) {
  return record("OpenRegisterArgs", field("opening_usd", &OpenRegisterArgs::opening_usd),
                field("opening_bs", &OpenRegisterArgs::opening_bs));
}

Outcome<std::optional<ActiveRegisterDto>> active_register_body(const CommandScope& s, const NoArgs&) {
  return get_active_register(s.store().conn, s.terminal_name());
}

Outcome<std::vector<ActiveRegisterDto>> all_open_body(const CommandScope& s, const NoArgs&) {
  return list_all_open_registers(s.store().conn, s.user());
}

Outcome<ActiveRegisterDto> open_register_body(const CommandScope& s, const OpenRegisterArgs& a) {
  return open_register(s.store(), s.user(), s.terminal_name(), a.opening_usd, a.opening_bs);
}

Outcome<DashboardSummaryDto> dashboard_body(const CommandScope& s, const NoArgs&) {
  return get_dashboard_summary(s.store());
}

constexpr std::array kCommands = {
    command<NoArgs, std::optional<ActiveRegisterDto>, active_register_body>("get_active_register", kLoggedIn),
    command<NoArgs, std::vector<ActiveRegisterDto>, all_open_body>("list_all_open_registers", kAdmin),
    command<OpenRegisterArgs, ActiveRegisterDto, open_register_body>("open_register", kCounter),
    command<NoArgs, DashboardSummaryDto, dashboard_body>("get_dashboard_summary", kLoggedIn),
};

}  // namespace


std::span<const CommandDescriptor> register_commands() { return kCommands; }

}  // namespace carbunex
