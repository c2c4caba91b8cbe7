// What a rule function works on: the store's open connection and the clock
// of the command. The command boundary takes the database lock once and
// builds a Store under it, so rule functions never lock and can call each
// other; a function that writes opens its own transaction (or a savepoint
// when the caller already holds one) on `conn`.
//
// A Store lives no longer than the lock it was made under: never keep one.
#pragma once

#include "base/clock.h"
#include "db/sqlite.h"

namespace carbunex {

struct Store {
  const Connection& conn;
  const Clock& clock;

  std::string now() const { return clock.now_rfc3339(); }
};

}  // namespace carbunex
