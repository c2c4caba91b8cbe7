/*
 * Counts failures per peer in one map under a mutex. record_failure counts and, at the limit,
 * locks a peer until a deadline. locked reads that deadline and drops the entry once it has
 * passed. record_success clears only peers that are not locked.
 */
#include "network/lan_throttle.h"

namespace carbunex {

bool PeerThrottle::locked(const std::string& peer) {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = entries_.find(peer);
  if (it == entries_.end() || !it->second.locked) return false;
  if (now_() < it->second.until) return true;
  // Erasing the entry means the next failure counts as 1, not 11.
  entries_.erase(it);  // the wait is over: a fresh count
  return false;
}

void PeerThrottle::record_failure(const std::string& peer) {
  std::lock_guard<std::mutex> g(mutex_);
  // Only a new peer at the cap causes a purge, and locked peers survive it, so a flood cannot end
  // a hold-off early.
  if (entries_.size() >= kMaxPeers && !entries_.contains(peer)) {
    std::erase_if(entries_, [](const auto& kv) { return !kv.second.locked; });
  }
  Entry& e = entries_[peer];
  // Failures during a hold-off neither count nor push the deadline back.
  if (e.locked) return;
  if (++e.failures >= kMaxFailures) {
    e.locked = true;
    e.until = now_() + kLockout;
  }
}

void PeerThrottle::record_success(const std::string& peer) {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = entries_.find(peer);
  if (it != entries_.end() && !it->second.locked) entries_.erase(it);
}

}  // namespace carbunex
