#include "cloud_sync/wifi_hub.h"

#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "cloud_sync/sync_http.h"

namespace carbunex::cloud_sync {

Done start_wifi_hub_thread(const std::filesystem::path& data_dir, std::uint16_t port) {
  // The one mark of the process. Checked and set under one lock, so two
  // callers at the same moment cannot both start a hub.
  static std::mutex mark_mu;
  static bool started = false;
  std::lock_guard<std::mutex> lock(mark_mu);
  if (started) return {};

  auto db = open_sync_db(data_dir / kHubDatabaseFile);
  if (!db) return fail(db.error());
  try {
    // The hub lives as long as the process; nobody waits for its thread.
    std::thread([db = std::move(*db), port] {
      (void)serve_sync_http("0.0.0.0:" + std::to_string(port), db, new_stop_flag());
    }).detach();
  } catch (const std::system_error&) {
    // No thread: no hub in this process, as when it cannot listen.
  }
  started = true;
  return {};
}

}  // namespace carbunex::cloud_sync
