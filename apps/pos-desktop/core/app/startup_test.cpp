/*
 * Covers start-up: how hub_port picks a default, which network roles probe for a hub on localhost,
 * and that the --server form prints an unavailability line, exits with 2 and leaves the store
 * database unopened. It also runs setup_desktop in a fresh child process. StartupEnv points
 * LOCALAPPDATA and HOME into a temporary folder for each test, so configuration and data files
 * land only there.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "app/folders.h"
#include "app/network_config.h"
#include "db/test_support.h"
#include "network/socket.h"

namespace carbunex {
namespace {

namespace fs = std::filesystem;
using carbunex::testing::ScopedEnv;
using carbunex::testing::TempDir;

// write_error_line adds the trailing newline, so the captured text ends with it.
const char* const kUnavailable =
    "El servicio de servidor LAN de CARBUNEX todavía no está disponible en esta versión.\n";

class StartupEnv : public ::testing::Test {
 protected:
  StartupEnv()
      : local_("LOCALAPPDATA", tmp_.path().string()),
        home_("HOME", (tmp_.path() / "home").string()),
        xdg_("XDG_DATA_HOME", std::nullopt) {}

  // Declared before the ScopedEnv members, so the folder exists before they read its path and is
  // removed only after they have been undone.
  TempDir tmp_;
  ScopedEnv local_, home_, xdg_;
};

TEST(Startup, HubPortZeroMeansTheDefault) {
  // Zero becomes 8787; every non-zero port is passed through unchanged, up to 65535.
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {{0, 8787}, {8787, 8787}, {9000, 9000}, {65535, 65535}};
  for (auto [configured, used] : cases) {
    LocalNetworkConfig cfg;
    cfg.wifi_sync_port = configured;
    EXPECT_EQ(hub_port(cfg), used) << configured;
  }
}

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
    // Port 0 lets the system choose a free port, and the listener then plays the hub.
    auto listener = listen_tcp("127.0.0.1", 0);
    ASSERT_TRUE(listener.has_value()) << listener.error();
    auto port = local_port(*listener);
    ASSERT_TRUE(port.has_value());

    LocalNetworkConfig cfg = default_network_config();
    cfg.mode = c.mode;
    cfg.host_wifi_hub = c.host_wifi_hub;
    cfg.wifi_sync_port = *port;
    // Both ports lead to the listener, so a main register that connected to its listen port would
    // also show up as a probe.
    cfg.listen_port = *port;  // a main register must not touch it either, for now
    run_background_service_checks(cfg, tmp_.path() / "data");

    // The checks are synchronous: a probe has already connected by now.
    auto accepted = accept_within(*listener, 200);
    ASSERT_TRUE(accepted.has_value()) << accepted.error();
    // The system queues a probe's connection until it is accepted, even if the probe has already
    // given up on it.
    EXPECT_EQ(accepted->has_value(), c.probes_hub);
  }
}

TEST_F(StartupEnv, BackgroundChecksCopeWithNoHubAnswering) {
  // Take a free port and close it again so nothing answers there.
  std::uint16_t port = 0;
  {
    auto listener = listen_tcp("127.0.0.1", 0);
    ASSERT_TRUE(listener.has_value());
    port = local_port(*listener).value_or(0);
  }
  LocalNetworkConfig cfg = default_network_config();
  cfg.host_wifi_hub = true;
  cfg.wifi_sync_port = port;
  // The closed port does not answer, so the checks go on to start_local_hub, which does nothing
  // yet; the test passes by returning.
  run_background_service_checks(cfg, tmp_.path() / "data");  // returns; nothing to start yet
}

TEST_F(StartupEnv, ServerModeReportsThatTheServiceIsNotAvailableYet) {
  struct Case {
    const char* name;
    NetworkMode mode;
    bool host_wifi_hub;
    std::optional<const char*> file_text;  // none: write the configuration
  };
  const Case cases[] = {
      {"hub only", NetworkMode::standalone, true, std::nullopt},
      {"LAN server of the main register", NetworkMode::server_host, true, std::nullopt},
      {"LAN server without hub", NetworkMode::standalone, false, std::nullopt},
      {"damaged configuration reads as defaults", NetworkMode::standalone, false, "{no es json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file_text) {
      fs::create_directories(tmp_.path() / "CARBUNEX");
      // Overwrites the configuration with raw text; this case still must give exit code 2 and the
      // same line.
      std::ofstream(tmp_.path() / "CARBUNEX" / "network_config.json") << *c.file_text;
    } else {
      LocalNetworkConfig cfg = default_network_config();
      cfg.mode = c.mode;
      cfg.host_wifi_hub = c.host_wifi_hub;
      ASSERT_TRUE(write_local_network_config_json(cfg).has_value());
    }
    ::testing::internal::CaptureStderr();
    int code = run_server_mode();
    std::string err = ::testing::internal::GetCapturedStderr();
    // Both server forms return kServerUnavailableExit, which is 2.
    EXPECT_EQ(code, 2);
    EXPECT_EQ(err, kUnavailable);
    EXPECT_FALSE(fs::exists(tmp_.path() / "CARBUNEX" / "data" / "carbunex_pos.db"))
        << "the store database is not opened";
  }
}

// setup_desktop records the shell folder (write-once per process) and may
// end the process, so it runs in a fresh process: a "threadsafe" death test
// starts this binary again for just this test and the child reports by its
// exit code.
class StartupFreshProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_style_ = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style starts this binary again and reruns the test body up to the death test,
    // so the child builds its own TempDir and environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  // Restores the previous style so other tests keep theirs.
  void TearDown() override { GTEST_FLAG_SET(death_test_style, saved_style_); }

  // std::_Exit skips destructors, so the child's TempDir would stay on disk; it is removed here
  // first. An empty problem gives exit code 0; otherwise the text goes to stderr and the code is
  // 1.
  [[noreturn]] static void finish_child(const std::string& problem, const fs::path& temp) {
    std::error_code ec;
    fs::remove_all(temp, ec);
    if (!problem.empty()) std::fputs(problem.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(problem.empty() ? 0 : 1);
  }

 private:
  std::string saved_style_;
};

struct SetupCase {
  const char* name;
  std::optional<std::string> localappdata;  // under the temp folder
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> config_text;   // network_config.json in the expected base
  std::string base;                          // expected base folder under the temp folder
};

// Returns an empty string when every check passes, or else a description of the first check that
// failed.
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
  // The shell folder expected here is XDG_DATA_HOME/CARBUNEX when that variable is set, and
  // HOME/.local/share/CARBUNEX otherwise.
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
    // The child runs the checks and finish_child; any exit code other than 0 fails the test, and
    // the child's stderr shows which check failed.
    EXPECT_EXIT(finish_child(check_setup(c, tmp.path()), tmp.path()), ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(StartupFreshProcess, SetupStopsTheProcessWhenTheDatabaseCannotOpen) {
  // /dev/null is no folder, so nothing can be created under it; the child
  // ends without clean-up, so it must not leave temp folders behind.
  ScopedEnv local("LOCALAPPDATA", "/dev/null");
  ScopedEnv home("HOME", "/dev/null");
  // With every folder variable pointing at a file, neither the shell folder nor the base folder
  // can be created.
  ScopedEnv xdg("XDG_DATA_HOME", "/dev/null");
  // stop_process writes its message, ": " and the error from open_app_database, then ends the
  // process with std::_Exit(1).
  EXPECT_EXIT(setup_desktop(), ::testing::ExitedWithCode(1),
              "^No se pudo inicializar la base de datos local de CARBUNEX: Error creando carpeta base: .+\n$");
}

}  // namespace
}  // namespace carbunex
