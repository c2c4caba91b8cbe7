// One sync round at a time per store database in this process. A plain
// request that arrives while a round runs waits for it and takes its result
// (it would find nothing new to do); a request that must run its own round
// (the first round after joining) waits and then runs. The rounds of a
// database therefore never overlap, and the one that commits a page of
// pulled events is the only one that applies it.
//
// The gates live in one process-wide registry keyed by the database file,
// because the timer, sync_now and joining reach the engine through
// different hosts that share nothing else. Thread-safe.
#pragma once

#include <filesystem>
#include <functional>

#include "base/outcome.h"
#include "sync/sync_status.h"

namespace carbunex {

using RoundResult = Outcome<CloudSyncStatusDto>;

// Runs `round` unless one is under way for `db_file`; see above.
RoundResult run_one_round_at_a_time(const std::filesystem::path& db_file, bool must_run_own,
                                    const std::function<RoundResult()>& round);

}  // namespace carbunex
