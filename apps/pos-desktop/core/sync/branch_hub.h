// The branch hub: branch packages carried through a sync server's branch
// relay instead of by hand. A branch is connected once to its head office's
// store on the server; each hub round then publishes the branch's report
// when its sales, registers or stock changed and imports the catalogue
// packages meant for it, and on the head office imports its branches'
// reports. The head office sends a fresh catalogue to every branch on
// demand.
//
// Every function here takes the database lock only for short reading and
// writing steps and never while a request is under way, so the register
// keeps selling during a slow exchange. A network failure changes nothing
// locally; the next round tries again. The hub token travels only in the
// request headers: it is never part of a message.
#pragma once

#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/outcome.h"
#include "db/db_state.h"
#include "sync/sync_status.h"
#include "sync/sync_records.h"

namespace carbunex {

inline constexpr const char* kBranchHubBlankFieldsText =
    "Complete la URL de Nube, el Código Matriz (STR-XXXXXX) y el Token.";
inline constexpr const char* kCatalogPushNeedsCloudText =
    "Active primero la Nube Online en la PC Principal para enviar catálogo a sucursales.";

// Whole-request time limits of the hub's calls.
inline constexpr int kBranchProbeTimeoutMs = 12000;
inline constexpr int kBranchRoundTimeoutMs = 15000;
inline constexpr int kCatalogPushTimeoutMs = 20000;

// "sales|registers|stock": changes with a new sale, a void, a register
// opened or closed, or any change of the stock total. The caller holds the
// lock.
std::string branch_change_fingerprint(const Connection& conn);

// Probes the head office's store with the given credentials, stores them,
// runs one round (its result is not the connect's) and returns the status.
// The caller has checked the role.
Outcome<CloudSyncStatusDto> connect_branch_cloud(DbState& db, const Clock& clock,
                                                 const ConnectBranchCloudInput& input);

// One exchange in each direction that applies to this installation. A
// package the server hands over but this installation refuses is skipped
// for good; its refusal is kept as the status's last error until a later
// package goes in.
Done run_branch_hub_round(DbState& db, const Clock& clock);

// Sends a catalog_update package to every remote branch; the number the
// server accepted. The caller has checked the role.
Outcome<std::int64_t> push_branches_catalog_cloud(DbState& db, const Clock& clock);

}  // namespace carbunex
