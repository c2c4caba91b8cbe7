// The sync outbox: change events waiting for the sync server, written only
// while cloud sync is on, inside the caller's transaction when there is one.
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "db/sqlite.h"
#include "db/store.h"

namespace carbunex {

// Payloads are nlohmann::json (sorted keys), stored as compact text and
// stamped with the command's clock.
Done enqueue_outbox_event(const Store& store, std::string_view event_type, const nlohmann::json& payload);

// The settings_upsert payload of store settings row 1.
Outcome<nlohmann::json> build_settings_payload(const Connection& conn);
// The user_upsert payload of one users row.
Outcome<nlohmann::json> user_upsert_payload(const Connection& conn, std::int64_t user_id);
// Both swallow every error: a lost event never fails the command.
void enqueue_settings_upsert(const Store& store);
void enqueue_user_upsert(const Store& store, std::int64_t user_id);

}  // namespace carbunex
