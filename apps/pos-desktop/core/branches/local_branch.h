// Makes sure the branch row that stands for this installation exists, and
// mirrors it in sync_meta.
#pragma once

#include "db/sqlite.h"

namespace carbunex {

Done ensure_local_branch(const Connection& conn);

}  // namespace carbunex
