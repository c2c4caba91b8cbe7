// What the sync server keeps, behind one small interface: the stores it has
// provisioned, one ordered event log per store, the projected stock of every
// variant and the latest branch package per store, branch and kind. The
// HTTP layer and the request handlers only ever see this interface, so the
// server can move from one SQLite file to a database server without
// touching them. SqliteSyncStore (sqlite_sync_store.h) is the one
// implementation.
//
// Not thread-safe: the handlers serialise every call on their own mutex
// (sync_service.h), which also makes a read that follows a write see
// exactly that write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.h"

namespace carbunex::cloud_sync {

struct StoreRecord {
  std::string store_code;
  std::string sync_token;
  std::string store_name;
  std::int64_t current_seq = 0;
  // Created for a large store whose first events come in batches: until
  // the last batch is in, the store is not whole and devices cannot sync.
  bool provisioning = false;
};

// One move of a variant's projected stock, applied only when its event is
// new to the store. A seed starts a variant that has no projection yet at
// `amount` (never below 0) and leaves a known one alone; a delta adds
// `amount` and clamps the result at 0.
struct StockChange {
  enum class Kind { seed, delta };
  Kind kind = Kind::delta;
  std::string variant_uuid;
  std::int32_t amount = 0;

  bool operator==(const StockChange&) const = default;
};

// One event of a batch, ready to store.
struct BatchEvent {
  std::string event_uuid;          // trimmed: the identity within the store
  std::string acknowledged_uuid;   // as the device sent it: what the reply acknowledges
  std::string event_type;          // trimmed
  std::string payload_json;        // compact, keys in ascending order
  std::string created_at;          // as the device sent it
  std::vector<StockChange> stock_changes;
};

// A device's batch. Stored whole or not at all.
struct EventBatch {
  std::string device_id;
  std::string terminal_name;
  std::string stamped_at;  // server time: updated_at of every stock change
  std::vector<BatchEvent> events;
};

struct AppendResult {
  std::vector<std::string> acknowledged_uuids;  // every event of the batch, new or already stored
  std::int64_t current_seq = 0;                  // the store's sequence after the batch
};

struct StoredEvent {
  std::int64_t server_seq = 0;
  std::string event_uuid;
  std::string device_id;
  std::string terminal_name;
  std::string event_type;
  std::string payload_json;  // as stored, or "null" when that text does not read as JSON
  std::string created_at;
};

struct EventPage {
  std::vector<StoredEvent> events;  // ascending server_seq
  bool has_more = false;            // more events follow the last one
};

struct VariantStock {
  std::string variant_uuid;
  std::int32_t stock = 0;
};

struct BranchPackage {
  std::int64_t seq = 0;
  std::string branch_code;
  std::string package_kind;
  std::string payload_b64;
  std::string updated_at;
};

class SyncStore {
 public:
  virtual ~SyncStore() = default;

  // The store, or none when the code is unknown.
  virtual Outcome<std::optional<StoreRecord>> find_store(const std::string& store_code) = 0;
  // Creates the store and stores its first events in one step: on failure
  // neither the store nor any of its events remain. Returns the store's
  // sequence after them.
  virtual Outcome<std::int64_t> create_store(const StoreRecord& store, const std::string& created_at,
                                             const EventBatch& first_events) = 0;
  // Appends a batch to a store's log. Each event whose uuid the store does
  // not have yet takes the next sequence number and applies its stock
  // changes; one it has is acknowledged again and changes nothing. With a
  // new name the store is renamed in the same step. When this returns, the
  // batch is durable; on failure nothing of it is stored.
  virtual Outcome<AppendResult> append_events(const std::string& store_code, const EventBatch& batch,
                                              const std::optional<std::string>& new_name) = 0;
  // The store's first events are all in: it is whole from now on.
  virtual Done finish_provisioning(const std::string& store_code) = 0;
  // At most `limit` events after `after_seq`, in sequence order.
  virtual Outcome<EventPage> read_events_after(const std::string& store_code, std::int64_t after_seq,
                                               std::size_t limit) = 0;
  virtual Outcome<std::vector<VariantStock>> variant_stocks(const std::string& store_code) = 0;

  // Stores a branch package in place of the previous one of its branch and
  // kind, with a seq above every seq of that kind in the store; returns it.
  virtual Outcome<std::int64_t> put_branch_package(const std::string& store_code, const std::string& branch_code,
                                                   const std::string& package_kind, const std::string& payload_b64,
                                                   const std::string& updated_at) = 0;
  // The packages of a kind with a seq above `since_seq`, of one branch or
  // of all, in seq order.
  virtual Outcome<std::vector<BranchPackage>> branch_packages_after(const std::string& store_code,
                                                                    const std::string& package_kind,
                                                                    const std::optional<std::string>& branch_code,
                                                                    std::int64_t since_seq) = 0;
  // What the store keeps, in bytes: its events (payload, uuid, type, time,
  // device and register name) and its branch packages. The measure its
  // quota is checked against (store_quota.h).
  virtual Outcome<std::int64_t> stored_bytes(const std::string& store_code) = 0;
};

}  // namespace carbunex::cloud_sync
