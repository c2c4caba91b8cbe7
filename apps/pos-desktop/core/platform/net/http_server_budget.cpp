/*
 * Counts leased bytes under one mutex against a fixed capacity and tracks the highest total ever
 * held.
 */
#include "platform/net/http_server_budget.h"

#include <algorithm>

namespace carbunex {

std::optional<BodyBudget::Lease> BodyBudget::try_take(std::size_t bytes) {
  std::lock_guard<std::mutex> g(mu_);
  // Testing against the free space avoids overflowing in_use_ + bytes; with 1 MiB capacity and 800
  // KiB held, another 800 KiB is refused.
  if (bytes > capacity_ - in_use_) return std::nullopt;
  in_use_ += bytes;
  peak_ = std::max(peak_, in_use_);
  return Lease(this, bytes);
}

std::size_t BodyBudget::in_use() const {
  std::lock_guard<std::mutex> g(mu_);
  return in_use_;
}

std::size_t BodyBudget::peak() const {
  std::lock_guard<std::mutex> g(mu_);
  return peak_;
}

void BodyBudget::give_back(std::size_t bytes) {
  std::lock_guard<std::mutex> g(mu_);
  in_use_ -= std::min(bytes, in_use_);
}

}  // namespace carbunex
