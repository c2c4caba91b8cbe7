// Sets each variant the server reports to the server's projected stock plus
// the effect of this device's events the server has not accepted yet, never
// below 0. Runs inside the sync exchange's transaction, on the caller's
// connection under the caller's lock.
//
// The pending effects are read from the whole outbox once per round and
// then kept up to date per exchange (less what the exchange got accepted,
// plus rows added since): a register with 100,000 unsent events would
// otherwise read and parse all of them again for every batch of 200.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/sqlite.h"
#include "sync/cloud_wire.h"

namespace carbunex {

using StockDeltas = std::unordered_map<std::string, std::int32_t>;

// Adds (sign +1) or removes (sign -1) the stock effect of one outbox event.
void add_stock_effect(StockDeltas& deltas, std::string_view event_type, std::string_view payload_json, int sign);

// Stock effect of the outbox events still pending, by variant uuid.
StockDeltas pending_stock_deltas(const Connection& conn);

// The pending effects of one round, carried from exchange to exchange. A
// value: an exchange works on a copy and keeps it only once it commits.
struct PendingEffects {
  StockDeltas deltas;
  std::int64_t counted_through_id = 0;  // outbox rows up to this id are in `deltas` while pending
  bool valid = false;
  // The effect of each counted row, so an accepted row is taken out
  // without reading its payload again.
  std::unordered_map<std::int64_t, StockDeltas> by_row;

  // In the exchange's transaction, after its acknowledgements: rows counted
  // before and now accepted are taken out by the caller (forget); rows
  // added since are read here.
  void forget(std::int64_t outbox_id, std::string_view event_type, std::string_view payload_json);
  void catch_up(const Connection& conn);
};

void reconcile_stock(const Connection& conn, const std::vector<CloudVariantStock>& server_stocks,
                     const StockDeltas& deltas);
// The same with the deltas read from the outbox now.
void reconcile_stock(const Connection& conn, const std::vector<CloudVariantStock>& server_stocks);

}  // namespace carbunex
