// Makes sure the branch row that stands for this installation exists, and
// mirrors it in sync_meta.
#pragma once

#include "db/store.h"

namespace carbunex {

// A branch row created here is stamped with the store's clock.
Done ensure_local_branch(const Store& store);

}  // namespace carbunex
