#include "commands/command_groups.h"

namespace carbunex {

std::span<const NamedHandler> barcode_command_handlers() { return {}; }

}  // namespace carbunex
