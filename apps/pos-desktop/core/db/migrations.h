// Brings any store database file (empty, older, or just restored) to the
// current schema and seeds the rows the system cannot work without. Safe to
// run on every start: each step is guarded by a probe or is repeatable.
#pragma once

#include "base/clock.h"
#include "db/sqlite.h"

namespace carbunex {

// Called with a connection no command uses at the same time. Rows seeded on
// a first run are stamped with `clock`.
Done migrate_database(const Connection& conn, const Clock& clock);

}  // namespace carbunex
