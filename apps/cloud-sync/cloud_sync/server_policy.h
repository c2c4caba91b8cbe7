// What an operator may set on a sync server that strangers can reach: how
// many stores one address may create per hour, how much one store may keep,
// and an optional key that creating a store needs. Read from the
// environment of the process that serves (see README: "Running the sync
// server"); the defaults keep a server on a shop's own network as open as
// it always was, with a generous ceiling per store.
#pragma once

#include <cstdint>
#include <string>

namespace carbunex::cloud_sync {

inline constexpr const char* kProvisionKeyHeader = "x-provision-key";
inline constexpr const char* kProvisionKeyEnv = "CARBUNEX_SYNC_PROVISION_KEY";
inline constexpr const char* kStoreQuotaEnv = "CARBUNEX_SYNC_STORE_QUOTA_MB";
inline constexpr const char* kProvisionsPerHourEnv = "CARBUNEX_SYNC_PROVISIONS_PER_HOUR";

struct SyncServerPolicy {
  // Stores one address (other than this machine's loopback) may create per
  // rolling hour; 0 lets none in.
  int provisions_per_hour = 10;
  // What one store may keep: its events' payloads and its branch packages.
  std::int64_t store_quota_bytes = std::int64_t{2048} * 1024 * 1024;
  // When not empty, creating a store needs this key in X-Provision-Key.
  std::string provision_key;
};

// The policy with the environment's settings over the defaults; a value
// that is not a whole number of the right size keeps the default.
SyncServerPolicy policy_from_environment();

}  // namespace carbunex::cloud_sync
