// The sync server's request handlers, apart from HTTP: provisioning a store,
// one event exchange of a device with its store, and the branch package
// relay. Each takes a decoded request record (and the store's credentials
// from the request's headers) and gives its reply record or the Spanish
// message the device shows.
//
// One SyncService owns the server's store and one mutex; each handler holds
// the mutex for all its store work, so store codes, sequence numbers, the
// stock projection and the events a reply carries are consistent across
// every request of the server. Thread-safe: any connection thread may call
// any handler.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/outcome.h"
#include "cloud_sync/provision_gate.h"
#include "cloud_sync/server_policy.h"
#include "cloud_sync/store_quota.h"
#include "cloud_sync/sync_store.h"
#include "cloud_sync/wire_records.h"

namespace carbunex::cloud_sync {

inline constexpr const char* kDefaultStoreName = "Mi Tienda CARBUNEX";
inline constexpr std::size_t kEventsPerReply = 400;

struct ProvisionStoreResponse {
  std::string store_code;
  std::string sync_token;
  std::string store_name;
  std::int64_t server_seq = 0;
};

struct SyncResponse {
  std::string store_name;
  std::int64_t server_seq = 0;  // the store's sequence after this request's events, not the last pulled one
  bool has_more = false;
  std::vector<std::string> accepted_uuids;
  std::vector<StoredEvent> events;
  std::vector<VariantStock> variant_stocks;
};

struct BranchPullResponse {
  std::int64_t max_seq = 0;
  std::vector<BranchPackage> packages;
};

class SyncService {
 public:
  explicit SyncService(std::unique_ptr<SyncStore> store, const Clock& clock = system_clock(),
                       const SyncServerPolicy& policy = SyncServerPolicy{})
      : store_(std::move(store)), clock_(clock), gate_(policy, clock), quota_(policy.store_quota_bytes) {}

  // Who may provision (its own lock; checked before the request is read).
  ProvisionGate& provision_gate() { return gate_; }

  Outcome<ProvisionStoreResponse> provision(const ProvisionStoreRequest& req);
  // A large store is created in steps: begin_provision makes it with the
  // first batch of its first events and marks it unfinished; each
  // add_initial_events adds a batch (with the stock effects of first events:
  // only product snapshots seed the projection); finish_provision makes it
  // whole. Until then the sync route refuses the store, so a device never
  // joins half a store. Each returns the store's sequence.
  Outcome<ProvisionStoreResponse> begin_provision(const ProvisionStoreRequest& req);
  Outcome<std::int64_t> add_initial_events(const ProvisionStoreRequest& req, std::string_view store_code,
                                           std::string_view sync_token);
  Outcome<std::int64_t> finish_provision(std::string_view store_code, std::string_view sync_token);

  Outcome<SyncResponse> sync(const SyncRequest& req, std::string_view store_code, std::string_view sync_token);
  Outcome<std::int64_t> push_branch_package(const BranchPushRequest& req, std::string_view store_code,
                                            std::string_view sync_token);
  Outcome<BranchPullResponse> pull_branch_packages(const BranchPullRequest& req, std::string_view store_code,
                                                   std::string_view sync_token);

 private:
  // The trimmed code when the store exists and the token is its own.
  Outcome<std::string> verify_store_token(std::string_view store_code, std::string_view sync_token);
  std::string new_store_code();
  Outcome<ProvisionStoreResponse> create(const ProvisionStoreRequest& req, bool in_batches);
  // The store of a provisioning still under way, its token checked.
  Outcome<StoreRecord> unfinished_store(std::string_view store_code, std::string_view sync_token);

  std::mutex mu_;
  std::unique_ptr<SyncStore> store_;
  const Clock& clock_;
  ProvisionGate gate_;
  StoreQuota quota_;  // under mu_
};

// A store code: "STR-" and six characters of an alphabet without 0, 1, I
// and O, from the secure random source.
std::string random_store_code();

// Equal texts, compared in a time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace carbunex::cloud_sync
