// How an installation becomes part of a synchronised store: creating the
// store on a sync server from this database (provisioning), or joining a
// store that exists, by its address, code and token or through the Wi-Fi
// hub of a main register. Both end with sync_meta naming the server, the
// store and its token, and with the machine in the cloud_sync network mode.
//
// Every function here waits on the network and takes the database lock
// itself, only around short database steps, never while a request is under
// way: call them without holding the lock. The sync token is a secret: it is
// stored and returned to the owner, never written to a log or a message.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "auth/session.h"
#include "base/clock.h"
#include "base/outcome.h"
#include "base/record.h"
#include "db/db_state.h"
#include "sync/provision_wire.h"
#include "sync/sync_status.h"
#include "sync/sync_records.h"

namespace carbunex {

inline constexpr const char* kJoinTerminalDefault = "Caja Móvil";
inline constexpr const char* kProvisionStoreNameDefault = "Mi Tienda CARBUNEX";

struct ProvisionResultDto {
  CloudSyncStatusDto status;
  std::string store_code;
  std::string sync_token;

  bool operator==(const ProvisionResultDto&) const = default;
};
constexpr auto fields(const ProvisionResultDto*) {
  using R = ProvisionResultDto;
  return record("ProvisionResultDto", field("status", &R::status), field("store_code", &R::store_code),
                field("sync_token", &R::sync_token));
}

// Creates a new store on the server at `address` with every record of this
// database as its first events, stores its code, token and sequence, empties
// the outbox (its events are in the store already) and switches the machine
// to cloud_sync with `terminal_name` (blank: the device's terminal name).
// A server run on the internet may ask for its provision key: sent in
// X-Provision-Key when not blank (servers that ask for none ignore it).
// With the default limits (one request up to 12 MiB, else 2 MiB batches).
Outcome<CloudSyncStatusDto> request_store_provisioning(DbState& db, std::string_view address,
                                                       std::string_view terminal_name, const Clock& clock,
                                                       std::string_view provision_key = {});
Outcome<CloudSyncStatusDto> request_store_provisioning(DbState& db, std::string_view address,
                                                       std::string_view terminal_name, const Clock& clock,
                                                       const ProvisionLimits& limits,
                                                       std::string_view provision_key = {});

// Joins an existing store and runs the first sync round, which pulls the
// store's whole log. When that round fails the previous cloud settings are
// written back and its text is returned.
// `on_stage` is told "linked" once the store's link is written and before
// the first round starts (a test stops a join there to kill it).
// The round and the shift handed over are stamped with `clock`.
Outcome<CloudSyncStatusDto> join_cloud_store_with(DbState& db, const Clock& clock, const JoinCloudStoreInput& input,
                                                  const std::function<void(std::string_view)>& on_stage = {});
// The same on the machine's clock, for tests that join by hand.
Outcome<CloudSyncStatusDto> join_cloud_store_with(DbState& db, const JoinCloudStoreInput& input,
                                                  const std::function<void(std::string_view)>& on_stage = {});

// The sync address of a main register's Wi-Fi hub: an address given with
// its scheme is used as typed (the port is ignored), a host with a port
// keeps it, a bare host gets `port` (0: the hub's default port).
Outcome<std::string> wifi_hub_address(const JoinWifiClientInput& input);

// Joining a store replaces what this installation holds with the store's
// data: allowed to anybody on a fresh installation (the login screen of a
// new register), otherwise only to a logged-in owner.
Done check_join_allowed(DbState& db, const SessionState& session);

}  // namespace carbunex
