// Values derived from sync_meta that many bodies need: this installation's
// device id, the terminal name of the sync cycle and the local branch code.
#pragma once

#include <string>

#include "db/sqlite.h"

namespace carbunex {

std::string ensure_device_id(const Connection& conn);
std::string sync_terminal_name(const Connection& conn);
std::string local_branch_code(const Connection& conn);

}  // namespace carbunex
