#include "network/lan_throttle.h"

namespace carbunex {

bool PeerThrottle::locked(const std::string& peer) {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = entries_.find(peer);
  if (it == entries_.end() || !it->second.locked) return false;
  if (now_() < it->second.until) return true;
  entries_.erase(it);  // the wait is over: a fresh count
  return false;
}

void PeerThrottle::record_failure(const std::string& peer) {
  std::lock_guard<std::mutex> g(mutex_);
  if (entries_.size() >= kMaxPeers && !entries_.contains(peer)) {
    std::erase_if(entries_, [](const auto& kv) { return !kv.second.locked; });
  }
  Entry& e = entries_[peer];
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

std::string peer_host(std::string_view peer_address) {
  if (!peer_address.empty() && peer_address.front() == '[') {
    auto close = peer_address.find(']');
    if (close != std::string_view::npos) return std::string(peer_address.substr(1, close - 1));
  }
  auto colon = peer_address.rfind(':');
  // One colon: "ip:port". More: a bare IPv6 address.
  if (colon != std::string_view::npos && peer_address.find(':') == colon) {
    return std::string(peer_address.substr(0, colon));
  }
  return std::string(peer_address);
}

bool is_loopback_peer(std::string_view peer_address) {
  std::string host = peer_host(peer_address);
  return host.rfind("127.", 0) == 0 || host == "::1";
}

}  // namespace carbunex
