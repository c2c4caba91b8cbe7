// The lasting mark of a join in progress. Joining writes it to sync_meta
// before anything else of the join, and the sync round removes it in the
// transaction that commits the last page of the store's log. A register
// killed in between finds the mark at its next round, which then runs as
// the join's round: this installation's seeded owner becomes the store's
// owner instead of staying beside it as a second owner.
//
// Runs on the caller's connection under the caller's lock.
#pragma once

#include <optional>

#include "base/outcome.h"
#include "db/sqlite.h"
#include "sync/apply_events.h"

namespace carbunex {

inline constexpr const char* kJoinPendingKey = "join_pending";

// Records the join with the owner account this installation has now (the
// first owner row; none is written as id 0).
Done mark_join_pending(const Connection& conn);
// The owner recorded by a join in progress, or nothing when no join is.
std::optional<SeededOwner> pending_join(const Connection& conn);
Done clear_join_mark(const Connection& conn);

}  // namespace carbunex
