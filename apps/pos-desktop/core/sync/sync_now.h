// Brings this installation up to date with everything it is connected to:
// the store's sync server when cloud sync is on, then the branch hub when
// it is on (or after a successful cloud round, which is how a head office
// collects its branches' reports). The page's timer and its buttons both
// come here, and the cloud part is run_sync_round, so there is one code
// path. Blocks on the network; never holds the database lock meanwhile.
#pragma once

#include <functional>

#include "base/clock.h"
#include "base/outcome.h"
#include "db/db_state.h"
#include "sync/sync_status.h"

namespace carbunex {

// One branch hub round; empty while this installation has none to run.
using BranchHubRound = std::function<Done(DbState&)>;

Outcome<CloudSyncStatusDto> sync_now(DbState& db, const Clock& clock, const BranchHubRound& branch_hub_round);
// The same on the machine's clock, for tests that run a round by hand.
Outcome<CloudSyncStatusDto> sync_now(DbState& db, const BranchHubRound& branch_hub_round);

// disable_cloud_sync and disconnect_branch_cloud after their guard: the
// switch, then (for cloud sync) the network configuration, then the status.
Outcome<CloudSyncStatusDto> switch_off_cloud_sync(DbState& db);
Outcome<CloudSyncStatusDto> switch_off_branch_hub(DbState& db);

// GET {url}/health within 6 seconds: "Servidor Cloud Sync operativo en {url}".
Outcome<std::string> test_cloud_connection(std::string_view cloud_url);

}  // namespace carbunex
