// The main register as the store's Wi-Fi hub: it hosts the sync server on
// the local network (database "local_wifi_hub.db" in the data folder, all
// interfaces, the hub port) and syncs with it itself, so the other devices
// of a shop without an internet server join it by IP address and port.
//
// Who serves the hub, in this order: a hub already answering on the port
// (the background copy started at logon), a background "--server" copy
// started now, or a thread of this process (cloud_sync::start_wifi_hub_thread,
// at most one per process). The desktop's start-up and the headless process
// start it from the network configuration without this command
// (hosts/startup.h).
//
// Waits on the network; takes the database lock only for short reads and
// never while waiting: call it without holding the lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/session.h"
#include "base/clock.h"
#include "base/outcome.h"
#include "base/record.h"
#include "db/db_state.h"
#include "sync/sync_status.h"

namespace carbunex {

inline constexpr const char* kPrincipalTerminalDefault = "Caja #1 (Principal)";

struct WifiHubSetupResultDto {
  CloudSyncStatusDto status;
  std::vector<std::string> detected_lan_ips;
  std::uint16_t wifi_port = 0;
  std::string store_code;
  std::string sync_token;

  bool operator==(const WifiHubSetupResultDto&) const = default;
};
constexpr auto fields(const WifiHubSetupResultDto*) {
  using R = WifiHubSetupResultDto;
  return record("WifiHubSetupResultDto", field("status", &R::status), field("detected_lan_ips", &R::detected_lan_ips),
                field("wifi_port", &R::wifi_port), field("store_code", &R::store_code),
                field("sync_token", &R::sync_token));
}

// The ways to get a hub running on this machine. The program gives the
// background copy (platform::spawn_local_server_process) and the in-process
// thread (cloud_sync::start_wifi_hub_thread); tests give their own, since a
// test must never start its own binary.
struct HubStarters {
  std::function<Done()> spawn_background;
  std::function<Done(const std::filesystem::path& data_dir, std::uint16_t port)> start_in_process;
};

// "http://127.0.0.1:{port}": where this PC reaches its own hub.
std::string local_hub_address(std::uint16_t port);

// Turns this PC into the hub (owner or supervisor): saves the hub role and
// the cloud_sync mode, sets the logon autostart as asked, makes sure a hub
// answers, then provisions a store on it from this database, or, when
// sync_meta already points at this hub, runs one sync round (a new store is
// provisioned when that round fails). Returns what the other devices need
// to join.
Outcome<WifiHubSetupResultDto> enable_wifi_hub_principal(DbState& db, const SessionState& session,
                                                         std::string_view terminal_name, bool auto_start,
                                                         const Clock& clock, const HubStarters& starters);

}  // namespace carbunex
