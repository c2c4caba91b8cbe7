// The ceiling on what one store keeps on this sync server, so that nobody
// holding a store's token can fill the server's disk. A store's use is
// measured once (a sum over its rows) and then followed as batches are
// stored; when a batch may not have added exactly what it carried (some of
// its events were already stored, or a branch package replaced another),
// the use is measured again on the next request. Pulling is never refused:
// a full store still serves its events.
//
// Not thread-safe: SyncService calls it under its own mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/outcome.h"

namespace carbunex::cloud_sync {

// Every refusal of a full store begins with this text (the HTTP layer
// answers it with 507 Insufficient Storage).
inline constexpr std::string_view kQuotaReachedPrefix = "La tienda alcanzó su espacio máximo";

// "La tienda alcanzó su espacio máximo en el servidor de sincronización
// ({limit} MB). …": what the register shows.
std::string quota_reached_text(std::int64_t limit_bytes);

class StoreQuota {
 public:
  explicit StoreQuota(std::int64_t limit_bytes) : limit_(limit_bytes) {}

  // Whether `incoming` more bytes fit in the store. `measure` gives the
  // store's use when it is not known yet; its failure is returned.
  Done admit(const std::string& store_code, std::int64_t incoming,
             const std::function<Outcome<std::int64_t>()>& measure);
  // A batch stored exactly `bytes` more.
  void added(const std::string& store_code, std::int64_t bytes);
  // The store's use is no longer known: measured on its next request.
  void forget(const std::string& store_code) { used_.erase(store_code); }

  std::int64_t limit() const { return limit_; }

 private:
  std::int64_t limit_;
  std::unordered_map<std::string, std::int64_t> used_;
};

}  // namespace carbunex::cloud_sync
