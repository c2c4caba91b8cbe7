/*
 * Keeps a per-store byte count, measured on first use and raised by added, and refuses any growth
 * past one limit shared by every store.
 */
#include "cloud_sync/store_quota.h"

namespace carbunex::cloud_sync {

// Shows the limit in whole MiB, rounded down: a limit of 1610612736 bytes shows as 1536 MB.
std::string quota_reached_text(std::int64_t limit_bytes) {
  return std::string(kQuotaReachedPrefix) + " en el servidor de sincronización (" +
         std::to_string(limit_bytes / (1024 * 1024)) +
         " MB): no se guardaron más movimientos. Consulte al administrador del servidor.";
}

Done StoreQuota::admit(const std::string& store_code, std::int64_t incoming,
                       const std::function<Outcome<std::int64_t>()>& measure) {
  if (incoming <= 0) return {};
  auto it = used_.find(store_code);
  if (it == used_.end()) {
    auto measured = measure();
    if (!measured) return fail(measured.error());
    it = used_.emplace(store_code, *measured).first;
  }
  // Written as a subtraction so that used plus incoming is never summed and cannot overflow. With
  // a limit of 100 and 90 used, 10 bytes are admitted and 11 are refused.
  if (incoming > limit_ - it->second) return fail(quota_reached_text(limit_));
  return {};
}

void StoreQuota::added(const std::string& store_code, std::int64_t bytes) {
  auto it = used_.find(store_code);
  if (it != used_.end()) it->second += bytes;
}

}  // namespace carbunex::cloud_sync
