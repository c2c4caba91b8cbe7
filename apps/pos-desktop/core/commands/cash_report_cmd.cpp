// Commands of the register closes and the owner's reports: the blind close,
// the closed registers, the commissions and the sales analytics. Each is one
// descriptor: its argument record, its guard and the body that calls the
// rule in cash/ under the lock and clock of the command.
#include <array>
#include <vector>

#include "cash/blind_close.h"
#include "cash/commissions.h"
#include "cash/sales_analytics.h"
#include "commands/command_groups.h"

namespace carbunex {

namespace {

constexpr Guard kCounter = guard_roles(kCounterRoles);
constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);

struct SubmitBlindCloseArgs {
  BlindCloseInput input;
};
constexpr auto fields(const SubmitBlindCloseArgs*) {
  return record("SubmitBlindCloseArgs", field("input", &SubmitBlindCloseArgs::input));
}

struct CommissionsReportArgs {
  std::string date_from;
  std::string date_to;
};
constexpr auto fields(const CommissionsReportArgs*) {
  return record("CommissionsReportArgs", field("date_from", &CommissionsReportArgs::date_from),
                field("date_to", &CommissionsReportArgs::date_to));
}

struct SalesAnalyticsArgs {
  SalesAnalyticsQuery query;
};
constexpr auto fields(const SalesAnalyticsArgs*) {
  return record("SalesAnalyticsArgs", field("query", &SalesAnalyticsArgs::query));
}

// The shift closed is the one of the calling terminal (CommandScope::
// terminal_name: this machine's configured name, or the register that
// called the main register).
Outcome<ClosedRegisterAuditDto> submit_blind_close_body(const CommandScope& s, const SubmitBlindCloseArgs& a) {
  return submit_blind_close(s.store(), s.user(), s.terminal_name(), a.input);
}

Outcome<std::vector<ClosedRegisterAuditDto>> list_closed_registers_body(const CommandScope& s, const NoArgs&) {
  return list_closed_registers(s.store().conn, s.user().role);
}

Outcome<std::vector<CommissionSummaryDto>> commissions_report_body(const CommandScope& s,
                                                                   const CommissionsReportArgs& a) {
  return get_commissions_report(s.store().conn, s.user().role, a.date_from, a.date_to);
}

Outcome<SalesAnalyticsReportDto> sales_analytics_body(const CommandScope& s, const SalesAnalyticsArgs& a) {
  return get_sales_analytics(s.store(), s.user().role, a.query);
}

constexpr std::array kCommands = {
    command<SalesAnalyticsArgs, SalesAnalyticsReportDto, sales_analytics_body>("get_sales_analytics", kAdmin),
    command<SubmitBlindCloseArgs, ClosedRegisterAuditDto, submit_blind_close_body>("submit_blind_close", kCounter),
    command<NoArgs, std::vector<ClosedRegisterAuditDto>, list_closed_registers_body>("list_closed_registers",
                                                                                      kAdmin),
    command<CommissionsReportArgs, std::vector<CommissionSummaryDto>, commissions_report_body>(
        "get_commissions_report", kAdmin),
};

}  // namespace


std::span<const CommandDescriptor> cash_report_commands() { return kCommands; }

}  // namespace carbunex
