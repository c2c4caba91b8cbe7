// The Wi-Fi hub run inside the current process: the sync server on all
// interfaces at the hub port, with "local_wifi_hub.db" in the data folder.
// Used when no background copy of the program can serve the hub, and beside
// the LAN server of a main register.
//
// At most one hub per process: once one was started, later calls do nothing,
// even after that hub stopped (a local POST /admin/shutdown) or could not
// listen; it comes back only with a new process. Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/outcome.h"

namespace carbunex::cloud_sync {

inline constexpr const char* kHubDatabaseFile = "local_wifi_hub.db";

// Opens the hub's database and starts serving on a background thread of its
// own. Fails only when the database cannot be opened (its text); the hub is
// then not marked started, so a later call may try again. A port already
// taken ends the hub's thread silently.
Done start_wifi_hub_thread(const std::filesystem::path& data_dir, std::uint16_t port);

}  // namespace carbunex::cloud_sync
