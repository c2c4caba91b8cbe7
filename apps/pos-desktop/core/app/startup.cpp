// Start-up of both forms. The LAN service of the main register and the
// Wi-Fi hub are not part of this version yet: the places where they start
// are the small named functions below, each a no-op or an "unavailable"
// report, so the branch structure is already the final one.
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "app/folders.h"
#include "app/open_database.h"
#include "network/socket.h"
#include "platform/folders.h"

namespace carbunex {

namespace {

constexpr int kHubProbeTimeoutMs = 120;
constexpr int kServerUnavailableExit = 2;
constexpr const char* kServerUnavailableText =
    "El servicio de servidor LAN de CARBUNEX todavía no está disponible en esta versión.";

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

// Seam: the main register makes sure its background LAN service answers
// (starting this program with --server when it does not). The service is
// not available yet, so there is nothing to ensure.
void ensure_local_server_running(const LocalNetworkConfig& /*cfg*/) {}

// Seam: start the Wi-Fi hub when no hub answered the probe (as a --server
// process, or inside this process when that cannot be started). The hub
// is not available yet.
void start_local_hub(const LocalNetworkConfig& /*cfg*/, const std::filesystem::path& /*data_dir*/,
                     std::uint16_t /*port*/) {}

// Seam: the --server form that serves only the Wi-Fi hub, without opening
// the store database.
int run_hub_only_server(const LocalNetworkConfig& /*cfg*/) {
  write_error_line(kServerUnavailableText);
  return kServerUnavailableExit;
}

// Seam: the --server form of the main register: the LAN server on the
// listen port, with the hub beside it when configured.
int run_lan_server(const LocalNetworkConfig& /*cfg*/) {
  write_error_line(kServerUnavailableText);
  return kServerUnavailableExit;
}

}  // namespace

std::uint16_t hub_port(const LocalNetworkConfig& cfg) {
  return cfg.wifi_sync_port == 0 ? kHubDefaultPort : cfg.wifi_sync_port;
}

void run_background_service_checks(const LocalNetworkConfig& cfg, const std::filesystem::path& data_dir) {
  if (cfg.mode == NetworkMode::server_host) {
    ensure_local_server_running(cfg);
    return;
  }
  if (cfg.host_wifi_hub) {
    std::uint16_t port = hub_port(cfg);
    if (port_answers("127.0.0.1", port, kHubProbeTimeoutMs)) return;  // a hub already runs here
    start_local_hub(cfg, data_dir, port);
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
    run_background_service_checks(cfg, (*db)->data_dir());
  }
  return std::move(*db);
}

int run_server_mode() {
  LocalNetworkConfig cfg = load_network_config();
  if (cfg.host_wifi_hub && cfg.mode != NetworkMode::server_host) return run_hub_only_server(cfg);
  return run_lan_server(cfg);
}

}  // namespace carbunex
