// Whether this installation has anything of its own to lose: the test that
// lets a fresh PC join a store or take a branch's first package without a
// login, and asks for the owner otherwise.
#pragma once

#include "db/sqlite.h"

namespace carbunex {

// True while there is no sale, no product, no branch beyond the local one,
// and no sync server or branch hub ever set up. Any failed read counts as
// not fresh.
bool is_fresh_installation(const Connection& conn);

}  // namespace carbunex
