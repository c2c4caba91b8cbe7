// The sync cycle: pushes the outbox to the store's sync server in batches of
// 200, pulls the store's events after last_pulled_seq, and in one
// transaction per exchange marks the acknowledged events, applies the pulled
// events of other devices, sets every reported variant's stock to the
// server's projection plus this device's pending effects, and advances
// sync_meta. Repeats until nothing is left to push or pull.
//
// Called from the timer and from sync_now (one code path), and after
// joining a store with first_join set. Blocks the calling thread on the
// network; takes the database lock only for short reading and writing steps,
// never while a request is under way. One round runs at a time per store
// database in a process: a call that arrives while a round runs waits for
// that round and returns its result (a first-join call waits and then runs
// its own round), so two rounds never apply the same pulled events.
#pragma once

#include "base/clock.h"
#include "base/outcome.h"
#include "db/db_state.h"
#include "sync/sync_status.h"

namespace carbunex {

// The round stamps what it writes (last_sync_at, the outbox's synced_at, a
// set-aside event) with the store's clock.
Outcome<CloudSyncStatusDto> run_sync_round(DbState& db, const Clock& clock, bool first_join);
// The same on the machine's clock, for tests and benchmarks that drive
// rounds by hand.
Outcome<CloudSyncStatusDto> run_sync_round(DbState& db, bool first_join);

}  // namespace carbunex
