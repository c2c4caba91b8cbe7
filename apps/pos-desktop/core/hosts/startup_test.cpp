#include "hosts/startup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_folders.h"
#include "app/network_config.h"
#include "app/fresh_process_test_support.h"
#include "base/wait_test_support.h"
#include "db/test_support.h"
#include "platform/net/http_client.h"
#include "platform/net/port_test_support.h"
#include "platform/net/socket.h"

namespace carbunex {
namespace {

namespace fs = std::filesystem;
using carbunex::testing::ScopedEnv;
using carbunex::testing::TempDir;

class StartupEnv : public ::testing::Test {
 protected:
  StartupEnv()
      : local_("LOCALAPPDATA", tmp_.path().string()),
        home_("HOME", (tmp_.path() / "home").string()),
        xdg_("XDG_DATA_HOME", std::nullopt) {}

  TempDir tmp_;
  ScopedEnv local_, home_, xdg_;
};

TEST(Startup, HubPortZeroMeansTheDefault) {
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {{0, 8787}, {8787, 8787}, {9000, 9000}, {65535, 65535}};
  for (auto [configured, used] : cases) {
    LocalNetworkConfig cfg;
    cfg.wifi_sync_port = configured;
    EXPECT_EQ(hub_port(cfg), used) << configured;
  }
}

// The tests never start this test program as a background service.
const std::function<Done()> kStartsNothing = [] { return Done(fail("sin servicio en pruebas")); };

struct ProbeCase {
  const char* name;
  NetworkMode mode;
  bool host_wifi_hub;
  bool probes_hub;
};

// A listener stands in for a running hub; the probe shows up as a
// connection waiting on it.
TEST_F(StartupEnv, BackgroundChecksProbeTheHubOnlyWhenTheRoleAsksForIt) {
  const ProbeCase cases[] = {
      {"hub on a standalone register", NetworkMode::standalone, true, true},
      {"hub on a cloud register", NetworkMode::cloud_sync, true, true},
      {"hub on a secondary register", NetworkMode::client_terminal, true, true},
      {"main register never probes the hub itself", NetworkMode::server_host, true, false},
      {"no hub configured", NetworkMode::standalone, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto listener = listen_tcp("127.0.0.1", 0);
    ASSERT_TRUE(listener.has_value()) << listener.error();
    auto port = local_port(*listener);
    ASSERT_TRUE(port.has_value());

    LocalNetworkConfig cfg = default_network_config();
    cfg.mode = c.mode;
    cfg.host_wifi_hub = c.host_wifi_hub;
    cfg.wifi_sync_port = *port;
    // A main register checks its own service on its listen port, never the hub.
    cfg.listen_port = *port == 65535 ? *port - 1 : *port + 1;
    run_background_service_checks(cfg, tmp_.path() / "data", kStartsNothing);

    // The checks are synchronous: a probe has already connected by now.
    auto accepted = accept_within(*listener, 200);
    ASSERT_TRUE(accepted.has_value()) << accepted.error();
    EXPECT_EQ(accepted->has_value(), c.probes_hub);
  }
}

TEST_F(StartupEnv, BackgroundChecksCopeWithNoHubAnswering) {
  LocalNetworkConfig cfg = default_network_config();
  cfg.host_wifi_hub = true;
  cfg.wifi_sync_port = testing::closed_port();
  run_background_service_checks(cfg, tmp_.path() / "data", kStartsNothing);  // returns
}

// A port held for the test: the server in this process binds it (its
// listener allows that), and nothing else can take it meanwhile.
std::optional<testing::HeldPort> held_port() {
  auto held = testing::HeldPort::take();
  EXPECT_TRUE(held) << held.error();
  if (!held) return std::nullopt;
  return std::move(*held);
}

// How long the server in this process may take to answer.
constexpr std::chrono::seconds kServerUpWithin{60};

// A server thread that did not answer in time: asked to stop until it has
// ended (it may still have been starting), so that the thread can be joined.
void end_server_thread(std::thread& server, const std::atomic<int>& code, std::uint16_t port,
                       const std::vector<std::pair<std::string, std::string>>& key) {
  testing::wait_until(
      [&] {
        (void)http_request("127.0.0.1", port, "POST", "/admin/shutdown", key, "");
        return code.load() != -1;
      },
      kServerUpWithin, std::chrono::milliseconds(50));
  server.join();
}

// The LAN form, whatever the role unless the hub alone is asked for: the
// store database opened, the server on the listen port with the key of the
// configuration, until a local POST /admin/shutdown; the process then ends
// normally.
TEST_F(StartupEnv, ServerModeRunsTheLanServerUntilShutDown) {
  const std::pair<const char*, NetworkMode> cases[] = {
      {"main register", NetworkMode::server_host},
      {"standalone register", NetworkMode::standalone},
      {"secondary register", NetworkMode::client_terminal},
  };
  for (auto [name, mode] : cases) {
    SCOPED_TRACE(name);
    auto port = held_port();
    ASSERT_TRUE(port);
    const std::string pairing_key = testing::own_pairing_key();
    LocalNetworkConfig cfg = default_network_config();
    cfg.mode = mode;
    cfg.listen_port = port->port();
    cfg.pairing_key = pairing_key;
    ASSERT_TRUE(write_local_network_config_json(cfg).has_value());

    std::atomic<int> code{-1};
    std::thread server([&] { code = run_server_mode(); });
    const std::vector<std::pair<std::string, std::string>> key = {{"X-Pairing-Key", pairing_key}};
    std::optional<HttpClientReply> health;
    testing::wait_until(
        [&] {
          auto r = http_request("127.0.0.1", cfg.listen_port, "GET", "/health", key, "");
          if (r && r->status == 200) health = *r;
          return health.has_value() || code.load() != -1;
        },
        kServerUpWithin, std::chrono::milliseconds(20));
    if (!health) {
      const bool ended = code.load() != -1;
      end_server_thread(server, code, cfg.listen_port, key);
      FAIL() << "the server never answered within " << kServerUpWithin.count() << " s"
             << (ended ? " (it ended)" : "");
    }
    auto body = nlohmann::json::parse(health->body);
    EXPECT_EQ(body["port"], cfg.listen_port);
    EXPECT_EQ(body["open_registers_count"], 0);
    EXPECT_TRUE(fs::exists(tmp_.path() / "CARBUNEX" / "data" / "carbunex_pos.db"));

    auto stop = http_request("127.0.0.1", cfg.listen_port, "POST", "/admin/shutdown", key, "");
    ASSERT_TRUE(stop.has_value()) << stop.error();
    EXPECT_EQ(stop->body, R"({"ok":true})");
    server.join();
    EXPECT_EQ(code.load(), 0);
  }
}

TEST_F(StartupEnv, ServerModeReportsALanPortItCannotListenOn) {
  auto taken = listen_tcp("0.0.0.0", 0);
  ASSERT_TRUE(taken.has_value());
  LocalNetworkConfig cfg = default_network_config();
  cfg.mode = NetworkMode::server_host;
  cfg.listen_port = local_port(*taken).value_or(0);
  ASSERT_TRUE(write_local_network_config_json(cfg).has_value());
  ::testing::internal::CaptureStderr();
  int code = run_server_mode();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 0) << "the process still ends normally";
  std::string expected = "Error en servidor LAN CARBUNEX: No se pudo abrir el puerto LAN 0.0.0.0:" +
                         std::to_string(cfg.listen_port) + ": ";
  EXPECT_TRUE(err.starts_with(expected)) << err;
  EXPECT_GT(err.size(), expected.size() + 1) << "the system's reason follows";
  EXPECT_TRUE(err.ends_with("\n"));
}

// The hub-only form: the Wi-Fi hub on the main thread until a local POST
// /admin/shutdown, its database in the data folder, the store database
// never opened.
TEST_F(StartupEnv, ServerModeWithTheHubAloneServesUntilShutDown) {
  auto held = held_port();
  ASSERT_TRUE(held);
  const std::uint16_t port = held->port();
  LocalNetworkConfig cfg = default_network_config();
  cfg.host_wifi_hub = true;
  cfg.wifi_sync_port = port;
  ASSERT_TRUE(write_local_network_config_json(cfg).has_value());

  std::atomic<int> code{-1};
  std::thread server([&] { code = run_server_mode(); });
  bool up = false;
  testing::wait_until(
      [&] {
        auto health = http_request("127.0.0.1", port, "GET", "/health", {}, "");
        up = health.has_value() && health->status == 200;
        return up || code.load() != -1;
      },
      kServerUpWithin, std::chrono::milliseconds(20));
  if (!up) {
    const bool ended = code.load() != -1;
    end_server_thread(server, code, port, {});
    FAIL() << "the hub never answered within " << kServerUpWithin.count() << " s" << (ended ? " (it ended)" : "");
  }
  auto stop = http_request("127.0.0.1", port, "POST", "/admin/shutdown", {}, "");
  EXPECT_TRUE(stop.has_value() && stop->status == 200);
  server.join();
  EXPECT_EQ(code.load(), 0);
  EXPECT_TRUE(fs::exists(tmp_.path() / "CARBUNEX" / "data" / "local_wifi_hub.db"));
  EXPECT_FALSE(fs::exists(tmp_.path() / "CARBUNEX" / "data" / "carbunex_pos.db")) << "the store database is not opened";
}

TEST_F(StartupEnv, ServerModeWithTheHubAloneReportsAPortItCannotListenOn) {
  auto taken = listen_tcp("0.0.0.0", 0);
  ASSERT_TRUE(taken.has_value());
  std::uint16_t port = local_port(*taken).value_or(0);
  LocalNetworkConfig cfg = default_network_config();
  cfg.host_wifi_hub = true;
  cfg.wifi_sync_port = port;
  ASSERT_TRUE(write_local_network_config_json(cfg).has_value());
  ::testing::internal::CaptureStderr();
  int code = run_server_mode();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 0) << "the process still ends normally";
  std::string expected = "Error en servidor Wi-Fi local CARBUNEX: No se pudo enlazar 0.0.0.0:" + std::to_string(port) + ": ";
  EXPECT_TRUE(err.starts_with(expected)) << err;
  EXPECT_TRUE(err.ends_with("\n"));
}

// setup_desktop records the shell folder (write-once per process) and may
// end the process, so it runs in a fresh process.
using StartupFreshProcess = testing::FreshProcessTest;

struct SetupCase {
  const char* name;
  std::optional<std::string> localappdata;  // under the temp folder
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> config_text;   // network_config.json in the expected base
  std::string base;                          // expected base folder under the temp folder
};

std::string check_setup(const SetupCase& c, const fs::path& t) {
  fs::path base = t / c.base;
  if (c.config_text) {
    fs::create_directories(base);
    std::ofstream(base / "network_config.json") << *c.config_text;
  }
  std::unique_ptr<DbState> db = setup_desktop();
  if (!db) return "no database state";
  if (db->data_dir() != base / "data") return "data folder " + db->data_dir().string();
  if (db->db_path() != base / "data" / "carbunex_pos.db") return "database path " + db->db_path().string();
  if (!fs::exists(db->db_path())) return "database file not created";
  if (!db->lock().has_value()) return "connection not usable";
  auto recorded = recorded_app_data_dir();
  fs::path shell = c.xdg_data_home ? t / *c.xdg_data_home / "CARBUNEX" : t / "home/.local/share/CARBUNEX";
  if (!recorded || *recorded != shell) return "shell folder not recorded";
  if (!fs::is_directory(shell)) return "shell folder not created";
  return {};
}

TEST_F(StartupFreshProcess, SetupOpensTheStoreDatabaseAndRecordsTheShellFolder) {
  const SetupCase cases[] = {
      {"LOCALAPPDATA set", "local", std::nullopt, std::nullopt, "local/CARBUNEX"},
      {"without LOCALAPPDATA the shell folder is the base", std::nullopt, "xdg", std::nullopt, "xdg/CARBUNEX"},
      {"damaged configuration does not stop the set-up", "local", std::nullopt, "\xEF\xBB\xBF{}", "local/CARBUNEX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    ScopedEnv local("LOCALAPPDATA",
                    c.localappdata ? std::optional<std::string>((tmp.path() / *c.localappdata).string()) : std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home
                                       ? std::optional<std::string>((tmp.path() / *c.xdg_data_home).string())
                                       : std::nullopt);
    ScopedEnv home("HOME", (tmp.path() / "home").string());
    EXPECT_EXIT(finish_child(check_setup(c, tmp.path()), tmp.path()), ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(StartupFreshProcess, ServerModeStopsTheProcessWhenTheStoreDatabaseCannotOpen) {
  ScopedEnv local("LOCALAPPDATA", "/dev/null");
  ScopedEnv home("HOME", "/dev/null");
  ScopedEnv xdg("XDG_DATA_HOME", "/dev/null");
  EXPECT_EXIT(run_server_mode(), ::testing::ExitedWithCode(1),
              "^No se pudo inicializar la base de datos local de CARBUNEX \\(Servidor\\): .+\n$");
}

TEST_F(StartupFreshProcess, SetupStopsTheProcessWhenTheDatabaseCannotOpen) {
  // /dev/null is no folder, so nothing can be created under it; the child
  // ends without clean-up, so it must not leave temp folders behind.
  ScopedEnv local("LOCALAPPDATA", "/dev/null");
  ScopedEnv home("HOME", "/dev/null");
  ScopedEnv xdg("XDG_DATA_HOME", "/dev/null");
  EXPECT_EXIT(setup_desktop(), ::testing::ExitedWithCode(1),
              "^No se pudo inicializar la base de datos local de CARBUNEX: Error creando carpeta base: .+\n$");
}

TEST_F(StartupFreshProcess, HubOnlyServerStopsWhenItHasNoDataFolder) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "CARBUNEX");
  LocalNetworkConfig cfg = default_network_config();
  cfg.host_wifi_hub = true;
  std::ofstream(tmp.path() / "CARBUNEX" / "network_config.json") << network_config_to_text(cfg);
  std::ofstream(tmp.path() / "CARBUNEX" / "data") << "a file where the data folder goes";
  ScopedEnv base("LOCALAPPDATA", tmp.path().string());
  EXPECT_EXIT(run_server_mode(), ::testing::ExitedWithCode(1),
              "^No se pudo localizar data_dir para el servicio Wi-Fi local de CARBUNEX: .+\n$");
}

TEST_F(StartupFreshProcess, HubOnlyServerStopsWhenItCannotOpenItsDatabase) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "CARBUNEX" / "data" / "local_wifi_hub.db");  // a folder in its place
  LocalNetworkConfig cfg = default_network_config();
  cfg.host_wifi_hub = true;
  std::ofstream(tmp.path() / "CARBUNEX" / "network_config.json") << network_config_to_text(cfg);
  ScopedEnv base("LOCALAPPDATA", tmp.path().string());
  EXPECT_EXIT(run_server_mode(), ::testing::ExitedWithCode(1), "^No se pudo abrir local_wifi_hub.db: .+\n$");
}

}  // namespace
}  // namespace carbunex
