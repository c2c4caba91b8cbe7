#include "commands/command_groups.h"

namespace carbunex {

std::span<const NamedHandler> cash_report_command_handlers() { return {}; }

}  // namespace carbunex
