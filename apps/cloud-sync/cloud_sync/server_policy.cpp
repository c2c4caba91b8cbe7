/*
 * Builds the server policy from three environment variables laid over the struct's defaults. Each
 * number must be a trimmed, non-negative decimal that fills the whole text and stays under its
 * cap, or the default is kept.
 */
#include "cloud_sync/server_policy.h"

#include <charconv>
#include <string_view>

#include "base/text.h"
#include "platform/environment.h"

namespace carbunex::cloud_sync {

namespace {

bool read_whole_number(const char* name, std::int64_t& out) {
  const auto raw = platform::environment_value(name);
  if (!raw) return false;
  std::string text = trim_text(*raw);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text such as "12abc", "-5", "1.5" or a number past int64 fails here, so the caller keeps its
  // default.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return false;
  out = value;
  return true;
}

}  // namespace

SyncServerPolicy policy_from_environment() {
  SyncServerPolicy policy;
  if (auto key = platform::environment_value(kProvisionKeyEnv)) policy.provision_key = trim_text(*key);
  std::int64_t value = 0;
  constexpr std::int64_t kMaxQuotaMb = std::int64_t{1} << 30;  // keeps the byte count far from overflow
  if (read_whole_number(kStoreQuotaEnv, value) && value <= kMaxQuotaMb) {
    // For example, 512 gives 536870912 bytes.
    policy.store_quota_bytes = value * 1024 * 1024;
  }
  if (read_whole_number(kProvisionsPerHourEnv, value) && value <= 1000000) {
    policy.provisions_per_hour = static_cast<int>(value);
  }
  return policy;
}

}  // namespace carbunex::cloud_sync
