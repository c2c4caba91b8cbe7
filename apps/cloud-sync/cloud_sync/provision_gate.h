// Who may create a store on this sync server. Creating one needs no store
// credentials (a new register, or the Wi-Fi hub's own main register, has
// none yet), so two checks keep strangers from filling the disk with
// stores: with a provision key configured, only callers that send it in
// X-Provision-Key; and any one address may create at most a few stores per
// rolling hour. This machine's loopback is not counted. A server behind a
// reverse proxy on the same machine sees every caller as loopback: such a
// server should set the key.
//
// Thread-safe: one mutex, held for one check.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/clock.h"
#include "cloud_sync/server_policy.h"

namespace carbunex::cloud_sync {

inline constexpr const char* kWrongProvisionKeyText =
    "Clave de aprovisionamiento incorrecta: este servidor de sincronización pide su clave para crear tiendas.";
inline constexpr const char* kTooManyProvisionsText =
    "Demasiadas tiendas creadas desde esta dirección en la última hora. Intente de nuevo más tarde.";

struct GateRefusal {
  int status = 0;  // 401: key; 429: too many from this address
  std::string message;
};

class ProvisionGate {
 public:
  // Addresses remembered at once; beyond it the ones with nothing in the
  // last hour are forgotten, and then the oldest, so a flood of addresses
  // cannot grow the table.
  static constexpr std::size_t kMaxAddresses = 4096;

  ProvisionGate(SyncServerPolicy policy, const Clock& clock) : policy_(std::move(policy)), clock_(clock) {}

  // Checks one provisioning request from `peer` ("ip:port" or "[ip6]:port")
  // with the key it sent; when admitted, it is counted against its address.
  std::optional<GateRefusal> admit(std::string_view peer, std::string_view sent_key);

 private:
  SyncServerPolicy policy_;
  const Clock& clock_;
  std::mutex mu_;
  std::unordered_map<std::string, std::deque<std::chrono::system_clock::time_point>> recent_;
};


}  // namespace carbunex::cloud_sync
