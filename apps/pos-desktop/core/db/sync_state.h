// Values derived from sync_meta that many bodies need: this installation's
// device id, the terminal name of the sync cycle and the local branch code.
#pragma once

#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace carbunex {

std::string ensure_device_id(const Connection& conn);
// The stored name, else the name of the network configuration file (the
// caller reads it), else "Caja #1".
std::string sync_terminal_name(const Connection& conn, std::string_view configured_name);
std::string local_branch_code(const Connection& conn);

}  // namespace carbunex
