#include "commands/command_groups.h"

namespace carbunex {

std::span<const NamedHandler> expense_command_handlers() { return {}; }

}  // namespace carbunex
