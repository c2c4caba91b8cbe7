// The key-value state of this installation (table sync_meta) and lookups of
// a row's sync_uuid. Readers never report errors: a failed read is "none".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace carbunex {

std::optional<std::string> sync_meta_get(const Connection& conn, std::string_view key);
Done set_sync_meta(const Connection& conn, std::string_view key, std::string_view value);
// On exactly when "cloud_enabled" holds "1".
bool cloud_sync_enabled(const Connection& conn);
// Whether a change is written to the sync outbox: while cloud sync is on, and
// also while this installation is being provisioned ("provision_recording"
// holds "1"), so that what the counter sells during the upload of the store's
// history reaches the new store at the first round.
bool outbox_recording(const Connection& conn);
inline constexpr const char* kProvisionRecordingKey = "provision_recording";

// `table` is always one of the program's own table names, never input.
std::string sync_uuid_for(const Connection& conn, std::string_view table, std::int64_t id);
std::optional<std::string> user_sync_uuid(const Connection& conn, std::optional<std::int64_t> user_id);

}  // namespace carbunex
