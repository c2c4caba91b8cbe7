/*
 * Keeps one summed delta per variant and calls write_ only when a run must end: at a seed, at an
 * increase after a decrease, or at flush.
 */
#include "cloud_sync/stock_move_batch.h"

namespace carbunex::cloud_sync {

Done StockMoveBatch::add(const StockChange& change) {
  auto found = pending_.find(change.variant_uuid);
  // Example from a stock of 2: the moves -5 then +3 give 0 and then 3 one by one, but summed they
  // would give 0. So the +3 first writes the pending -5.
  const bool breaks_run =
      change.kind == StockChange::Kind::seed || (change.amount > 0 && found != pending_.end() && found->second.decreased);
  if (breaks_run && found != pending_.end()) {
    if (auto r = write_(StockChange::Kind::delta, found->first, found->second.delta); !r) return r;
    pending_.erase(found);
    found = pending_.end();
  }
  if (change.kind == StockChange::Kind::seed) return write_(StockChange::Kind::seed, change.variant_uuid, change.amount);
  if (found == pending_.end()) found = pending_.emplace(change.variant_uuid, Pending{}).first;
  found->second.delta += change.amount;
  if (change.amount < 0) found->second.decreased = true;
  return {};
}

Done StockMoveBatch::flush() {
  for (const auto& [variant, p] : pending_) {
    if (auto r = write_(StockChange::Kind::delta, variant, p.delta); !r) return r;
  }
  pending_.clear();
  return {};
}

}  // namespace carbunex::cloud_sync
