// Start-up of both forms: the desktop set-up with its background-service
// checks, and the headless --server form, which runs either the Wi-Fi hub
// alone or the main register's LAN server (with the hub beside it when
// configured).
#include "hosts/startup.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <system_error>

#include "app/app_folders.h"
#include "app/open_database.h"
#include "network/lan_server.h"
#include "cloud_sync/sync_http.h"
#include "cloud_sync/wifi_hub.h"
#include "commands/rpc_client.h"
#include "platform/net/socket.h"
#include "platform/service.h"
#include "platform/folders.h"

namespace carbunex {

namespace {

constexpr int kHubProbeTimeoutMs = 120;

void write_error_line(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Stops the process at once: the message and the reason on the error stream,
// no clean-up, a non-zero exit code so scripts and supervisors notice.
[[noreturn]] void stop_process(const char* message, const std::string& error) {
  write_error_line(std::string(message) + ": " + error);
  std::_Exit(1);
}

// No hub answered the probe: the background --server copy serves it, which
// outlives the window; only when that copy cannot be started does the hub
// run inside this process. Every outcome is ignored: the window opens
// regardless, and the page's hub command reports what is wrong.
void start_local_hub(const LocalNetworkConfig& /*cfg*/, const std::filesystem::path& data_dir, std::uint16_t port,
                     const std::function<Done()>& start_service) {
  if (start_service()) return;
  (void)cloud_sync::start_wifi_hub_thread(data_dir, port);
}

// The --server form that serves only the Wi-Fi hub, on the main thread,
// without opening the store database. It ends when a local POST
// /admin/shutdown sets its stop flag; a server that cannot listen is
// reported and the process still ends normally.
int run_hub_only_server(const LocalNetworkConfig& cfg) {
  auto data_dir = app_data_dir();
  if (!data_dir) stop_process("No se pudo localizar data_dir para el servicio Wi-Fi local de CARBUNEX", data_dir.error());
  auto hub_db = cloud_sync::open_sync_db(*data_dir / cloud_sync::kHubDatabaseFile);
  if (!hub_db) stop_process("No se pudo abrir local_wifi_hub.db", hub_db.error());
  auto served = cloud_sync::serve_sync_http("0.0.0.0:" + std::to_string(hub_port(cfg)), std::move(*hub_db),
                                            cloud_sync::new_stop_flag());
  if (!served) write_error_line("Error en servidor Wi-Fi local CARBUNEX: " + served.error());
  return 0;
}

// The --server form of the main register: the LAN server on the listen
// port of every interface, with the hub beside it when configured, until a
// shutdown request from this machine. A port that cannot be bound is
// reported on the error stream and ends the process normally.
int run_lan_server(const LocalNetworkConfig& cfg) {
  auto db = open_app_database();
  if (!db) stop_process("No se pudo inicializar la base de datos local de CARBUNEX (Servidor)", db.error());
  // The hub runs inside this process: starting it as another --server
  // process would start another main register in turn. A hub that cannot
  // start leaves the LAN server running without it.
  if (cfg.host_wifi_hub) (void)cloud_sync::start_wifi_hub_thread((*db)->data_dir(), hub_port(cfg));
  return serve_lan_until_shutdown(**db, cfg.pairing_key, cfg.listen_port);
}

}  // namespace

std::uint16_t hub_port(const LocalNetworkConfig& cfg) {
  return cfg.wifi_sync_port == 0 ? kHubDefaultPort : cfg.wifi_sync_port;
}

Done ensure_local_server_running() {
  return ensure_local_server_running(load_network_config(), platform::spawn_local_server_process);
}

void run_background_service_checks(const LocalNetworkConfig& cfg, const std::filesystem::path& data_dir,
                                   const std::function<Done()>& start_service) {
  if (cfg.mode == NetworkMode::server_host) {
    // The window opens even without its service; the first forwarded
    // command then shows why.
    (void)ensure_local_server_running(cfg, start_service);
    return;
  }
  if (cfg.host_wifi_hub) {
    std::uint16_t port = hub_port(cfg);
    if (port_answers("127.0.0.1", port, kHubProbeTimeoutMs)) return;  // a hub already runs here
    start_local_hub(cfg, data_dir, port, start_service);
  }
}

std::unique_ptr<DbState> setup_desktop() {
  if (auto shell_dir = platform::shell_app_data_dir()) {
    std::error_code ignored;
    std::filesystem::create_directories(*shell_dir, ignored);
    record_app_data_dir(*shell_dir);
  }

  auto db = open_app_database();
  if (!db) stop_process("No se pudo inicializar la base de datos local de CARBUNEX", db.error());

  // Read once for the checks and dropped: every command reads the file again.
  {
    LocalNetworkConfig cfg = load_network_config();
    run_background_service_checks(cfg, (*db)->data_dir(), platform::spawn_local_server_process);
  }
  return std::move(*db);
}

int run_server_mode() {
  LocalNetworkConfig cfg = load_network_config();
  if (cfg.host_wifi_hub && cfg.mode != NetworkMode::server_host) return run_hub_only_server(cfg);
  return run_lan_server(cfg);
}

}  // namespace carbunex
