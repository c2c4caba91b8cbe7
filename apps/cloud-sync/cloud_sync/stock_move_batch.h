// Folds the stock moves of one pushed batch into as few projection writes as
// give the same result. The projection clamps at 0 after every move, so
// moves of one variant are summed only while no increase follows a decrease
// (after an increase nothing is clamped; a run of decreases clamps once as
// well as many times); a seed or an increase after a decrease writes what
// was pending first. Variants are independent rows, so their writes may
// come in any order. One batch, one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "base/outcome.h"
#include "cloud_sync/sync_store.h"

namespace carbunex::cloud_sync {

class StockMoveBatch {
 public:
  // Writes one change to the projection: a seed with its value, or a move
  // by `amount`.
  using Write = std::function<Done(StockChange::Kind kind, const std::string& variant_uuid, std::int64_t amount)>;

  explicit StockMoveBatch(Write write) : write_(std::move(write)) {}

  Done add(const StockChange& change);
  // Writes every pending move; call before the batch's transaction ends.
  Done flush();

 private:
  struct Pending {
    std::int64_t delta = 0;
    bool decreased = false;
  };
  Write write_;
  std::unordered_map<std::string, Pending> pending_;
};

}  // namespace carbunex::cloud_sync
