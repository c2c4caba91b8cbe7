/*
 * Admits or refuses one store creation: the configured provision key is checked first, for every
 * caller, then non-loopback callers are counted per host in recent_, under mu_, as the times of
 * their admissions over a rolling hour.
 */
#include "cloud_sync/provision_gate.h"

#include <algorithm>

#include "base/text.h"
#include "cloud_sync/sync_http.h"
#include "cloud_sync/sync_service.h"
#include "platform/net/socket.h"

namespace carbunex::cloud_sync {

namespace {

constexpr std::chrono::hours kWindow{1};

}  // namespace

std::optional<GateRefusal> ProvisionGate::admit(std::string_view peer, std::string_view sent_key) {
  if (!policy_.provision_key.empty() && !same_secret(trim_text(sent_key), policy_.provision_key)) {
    return GateRefusal{401, kWrongProvisionKeyText};
  }
  if (is_loopback_peer(peer)) return std::nullopt;

  const auto now = clock_.now();
  std::string host = peer_host(peer);
  std::lock_guard<std::mutex> lock(mu_);
  if (recent_.size() >= kMaxAddresses && !recent_.contains(host)) {
    std::erase_if(recent_, [&](const auto& kv) { return kv.second.empty() || kv.second.back() + kWindow <= now; });
    if (recent_.size() >= kMaxAddresses) recent_.erase(recent_.begin());
  }
  auto& times = recent_[host];
  while (!times.empty() && times.front() + kWindow <= now) times.pop_front();
  if (static_cast<int>(times.size()) >= policy_.provisions_per_hour) return GateRefusal{429, kTooManyProvisionsText};
  times.push_back(now);
  return std::nullopt;
}

}  // namespace carbunex::cloud_sync
