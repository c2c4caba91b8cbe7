/*
 * Makes this PC the store's hub and links its own database to it. The steps run in a fixed order:
 * the role check, saving the network configuration, handing the open drawer to the new name,
 * setting the autostart, making a hub answer on the loopback port, and only then syncing or
 * provisioning. Each database access takes the lock in its own short scope and releases it before
 * any network wait.
 */
#include "sync/wifi_hub.h"

#include <chrono>
#include <thread>

#include "app/network_config.h"
#include "auth/roles.h"
#include "base/text.h"
#include "platform/net/http_client.h"
#include "platform/autostart.h"
#include "platform/lan_addresses.h"
#include "sync/provisioning.h"
#include "sync/shift_handover.h"
#include "sync/sync_cycle.h"

namespace carbunex {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr int kProbeTimeoutMs = 600;
constexpr auto kBackgroundPause = std::chrono::milliseconds(120);
// A background copy gets 10 probes 120 ms apart, which is 1.2 s of pauses. A thread of this
// process gets 15 probes 40 ms apart, which is 0.6 s.
constexpr int kBackgroundProbes = 10;
constexpr auto kInProcessPause = std::chrono::milliseconds(40);
constexpr int kInProcessProbes = 15;

// Up when /health answers with a 2xx status; anything else is down.
bool hub_answers(std::uint16_t port) {
  HttpClientTimeouts t{.connect_ms = kProbeTimeoutMs, .receive_ms = kProbeTimeoutMs, .send_ms = kProbeTimeoutMs};
  auto reply = http_exchange(kLoopback, port, "GET", "/health", {}, "", t, 64 * 1024);
  return reply && reply->status >= 200 && reply->status <= 299;
}

bool probe_until_up(std::uint16_t port, int attempts, std::chrono::milliseconds pause) {
  for (int i = 0; i < attempts; ++i) {
    // The pause comes before each probe, so the starter has time to work before the first check.
    std::this_thread::sleep_for(pause);
    if (hub_answers(port)) return true;
  }
  return false;
}

// Not answering in the end is no error here: provisioning then fails with
// its own text, which says the hub cannot be reached.
Done make_sure_hub_runs(const std::filesystem::path& data_dir, std::uint16_t port, const HubStarters& starters) {
  if (hub_answers(port)) return {};
  (void)starters.spawn_background();
  if (probe_until_up(port, kBackgroundProbes, kBackgroundPause)) return {};
  if (auto started = starters.start_in_process(data_dir, port); !started) return started;
  (void)probe_until_up(port, kInProcessProbes, kInProcessPause);
  return {};
}

Outcome<std::string> stored_value(DbState& db, const char* key) {
  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  return sync_meta_get(lock->conn(), key).value_or("");
}

}  // namespace

std::string local_hub_address(std::uint16_t port) { return std::string("http://") + kLoopback + ":" + std::to_string(port); }

Outcome<WifiHubSetupResultDto> enable_wifi_hub_principal(DbState& db, const SessionState& session,
                                                         std::string_view terminal_name, bool auto_start,
                                                         const Clock& clock, const HubStarters& starters) {
  if (auto allowed = require_role(session, kOwnerSupervisor); !allowed) return fail(allowed.error());
  LocalNetworkConfig cfg = load_network_config();
  // A port of 0 in the configuration means none is set, so the hub default is used and then saved
  // back.
  const std::uint16_t port = cfg.wifi_sync_port == 0 ? kHubDefaultPort : cfg.wifi_sync_port;
  std::string name = trim_text(terminal_name);
  if (name.empty()) name = kPrincipalTerminalDefault;

  // Kept before it is overwritten, because the shift handover needs the old name to find the open
  // drawer.
  const std::string old_name = cfg.terminal_name;
  cfg.terminal_name = name;
  cfg.auto_start_server = auto_start;
  cfg.host_wifi_hub = true;
  cfg.mode = NetworkMode::cloud_sync;
  cfg.wifi_sync_port = port;
  // If this save fails, nothing else has changed yet. After this point, a later failure still
  // leaves the new configuration saved.
  if (auto saved = write_local_network_config_json(cfg); !saved) return fail(saved.error());
  {
    // The drawer opened under the old name goes with the terminal's new name.
    auto lock = db.lock();
    if (!lock) return fail(lock.error());
    if (auto moved = hand_over_open_shift(Store{lock->conn(), clock}, old_name, name); !moved) {
      return fail(moved.error());
    }
  }
  if (auto_start) {
    (void)platform::install_server_autostart();
  } else {
    platform::remove_server_autostart();
  }

  if (auto running = make_sure_hub_runs(db.data_dir(), port, starters); !running) return fail(running.error());

  const std::string base = local_hub_address(port);
  std::string store_code, cloud_url;
  {
    auto lock = db.lock();
    if (!lock) return fail(lock.error());
    store_code = sync_meta_get(lock->conn(), "store_code").value_or("");
    cloud_url = sync_meta_get(lock->conn(), "cloud_url").value_or("");
  }
  // Starts as a failure only because Outcome needs a value; both branches below assign it.
  Outcome<CloudSyncStatusDto> status = fail("");
  // The link is reused only when a store is known and cloud_url is exactly this hub's loopback
  // address. A link to another server, or to this hub by its LAN address, provisions a new store.
  if (!store_code.empty() && cloud_url == base) {
    status = run_sync_round(db, clock, false);
    // A hub that lost its database no longer knows the store: make a new one.
    if (!status) status = request_store_provisioning(db, base, name, clock);
  } else {
    status = request_store_provisioning(db, base, name, clock);
  }
  if (!status) return fail(status.error());

  // Read after the sync or provisioning, under a new short lock, so it is the token now in
  // sync_meta. A missing token gives empty text.
  auto token = stored_value(db, "sync_token");
  if (!token) return fail(token.error());
  WifiHubSetupResultDto out;
  out.status = std::move(*status);
  out.detected_lan_ips = platform::detect_lan_ipv4s();
  out.wifi_port = port;
  out.store_code = out.status.store_code;
  out.sync_token = std::move(*token);
  return out;
}

}  // namespace carbunex
