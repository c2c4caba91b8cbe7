// What this installation knows about its place in a synchronised store, as
// the sync cycle, the sync commands and the page see it: the sync_meta
// accessors (re-exported from the db layer), the one cleaning rule for sync
// server addresses, and the status record with its reader.
//
// Functions on a Connection run inside the caller's critical section (the
// caller holds the database lock); read_cloud_sync_status takes the lock
// itself and holds it from its first read to its last, so the status is one
// consistent snapshot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "base/record.h"
#include "db/db_state.h"
#include "db/sqlite.h"
#include "db/sync_meta.h"   // sync_meta_get, set_sync_meta, cloud_sync_enabled
#include "db/sync_state.h"  // ensure_device_id, local_branch_code

namespace carbunex {

struct CloudSyncStatusDto {
  bool enabled = false;
  std::string cloud_url;
  std::string store_code;
  std::string device_id;
  std::string terminal_name;
  std::int64_t last_pulled_seq = 0;
  std::int64_t pending_outbox_count = 0;
  std::optional<std::string> last_sync_at;
  std::optional<std::string> last_error;
  bool branch_hub_enabled = false;
  std::string branch_hub_url;
  std::string branch_hub_code;
  std::optional<std::string> branch_last_sync_at;
  // Pulled events set aside after failing to apply in three rounds: kept in
  // sync_apply_failures and listed here so the owner sees what was skipped.
  std::int64_t set_aside_count = 0;
  std::vector<std::string> set_aside_uuids;

  bool operator==(const CloudSyncStatusDto&) const = default;
};
constexpr auto fields(const CloudSyncStatusDto*) {
  using R = CloudSyncStatusDto;
  return record("CloudSyncStatusDto", field("enabled", &R::enabled), field("cloud_url", &R::cloud_url),
                field("store_code", &R::store_code), field("device_id", &R::device_id),
                field("terminal_name", &R::terminal_name), field("last_pulled_seq", &R::last_pulled_seq),
                field("pending_outbox_count", &R::pending_outbox_count), field("last_sync_at", &R::last_sync_at),
                field("last_error", &R::last_error), field("branch_hub_enabled", &R::branch_hub_enabled),
                field("branch_hub_url", &R::branch_hub_url), field("branch_hub_code", &R::branch_hub_code),
                field("branch_last_sync_at", &R::branch_last_sync_at),
                field("set_aside_count", &R::set_aside_count), field("set_aside_uuids", &R::set_aside_uuids));
}

// Trims white space, drops every trailing "/", and puts "http://" in front
// unless the text already names http or https; the scheme is read without
// regard to case and written in lower case ("HTTP://h" is "http://h", never
// "http://HTTP://h"). Blank input gives the empty text.
std::string normalize_cloud_url(std::string_view url);

// The stored terminal name, else the network configuration's, else "Caja #1".
std::string sync_terminal_name(const Connection& conn);

// last_pulled_seq as a decimal signed 64-bit integer; 0 when missing or not
// such a number.
std::int64_t last_pulled_seq(const Connection& conn);

// The status on a connection whose lock the caller holds.
CloudSyncStatusDto read_cloud_sync_status_locked(const Connection& conn);
// Takes the database lock; "BD ocupada" when the connection is gone.
Outcome<CloudSyncStatusDto> read_cloud_sync_status(DbState& db);

}  // namespace carbunex
