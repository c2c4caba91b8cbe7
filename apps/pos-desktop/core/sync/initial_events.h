// The whole store database written as change events, for the request that
// creates a store on a sync server: the settings, then every category,
// user, product (with its variants and stock), cash register, sale,
// layaway and expense, each table in ascending id. The server keeps the
// list as the store's first events, so a device that joins later pulls
// the whole store with the rest of the log.
//
// Reads only, on the caller's connection under the caller's database lock;
// nothing is written to the outbox. The payloads are those the commands
// emit (the same builders), so every device reads them the same way.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/outcome.h"
#include "db/store.h"

namespace carbunex {

// One change event as it travels (also the server's initial events).
struct SyncEventEnvelope {
  std::string event_uuid;
  std::string event_type;
  nlohmann::json payload;
  std::string created_at;
};

// {"created_at":..,"event_type":..,"event_uuid":..,"payload":..}
nlohmann::json envelope_json(const SyncEventEnvelope& e);

// Fails with the database's text when a table cannot be read, or when the
// settings row or a category, layaway or expense row is damaged; a user,
// product, register or sale whose snapshot cannot be built is left out.
// Every event not dated by its own row carries the one build time (the
// store's clock, read once).
Outcome<std::vector<SyncEventEnvelope>> build_initial_events(const Store& store);

// The same events in the same order, handed to `sink` one at a time as they
// are made, so a store of any size is never held whole in memory. A fault
// of the sink ends the walk with its text.
using InitialEventSink = std::function<Done(SyncEventEnvelope&&)>;
Done stream_initial_events(const Store& store, const InitialEventSink& sink);

}  // namespace carbunex
