#include "commands/command_groups.h"

namespace carbunex {

std::span<const NamedHandler> register_command_handlers() { return {}; }

}  // namespace carbunex
