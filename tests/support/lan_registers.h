// Two registers of one store on 127.0.0.1 for end-to-end tests and the LAN
// benchmark: the main register as a real `carbunex --server` on its own
// data folder and port, and a client register as a real `carbunex --web-ui`
// on another data folder whose network configuration points at the main
// one with the same pairing key. Test-only; one thread per object.
//
// The main register listens on the port its configuration names, so it is
// started through start_on_held_port(): its port stays held for the test,
// and a restart after a kill goes back to it.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/network_config.h"
#include "carbunex_process.h"
#include "commands/rpc_client.h"
#include "platform/net/port_test_support.h"

namespace carbunex::testing {

// Writes <appdata>/CARBUNEX/network_config.json, as the settings would.
inline void write_network_file(const std::filesystem::path& appdata, const LocalNetworkConfig& cfg) {
  std::filesystem::create_directories(appdata / "CARBUNEX");
  std::ofstream(appdata / "CARBUNEX" / "network_config.json") << network_config_to_text(cfg);
}

inline LocalNetworkConfig main_register_config(std::uint16_t port, const std::string& key) {
  LocalNetworkConfig cfg;
  cfg.mode = NetworkMode::server_host;
  cfg.terminal_name = "Caja #1";
  cfg.listen_port = port;
  cfg.pairing_key = key;
  cfg.auto_start_server = false;
  return cfg;
}

inline LocalNetworkConfig client_register_config(std::uint16_t main_port, const std::string& key) {
  LocalNetworkConfig cfg;
  cfg.mode = NetworkMode::client_terminal;
  cfg.terminal_name = "Caja #2";
  cfg.server_host = "127.0.0.1";
  cfg.server_port = main_port;
  cfg.pairing_key = key;
  cfg.auto_start_server = false;
  return cfg;
}

// `carbunex --server` on `appdata` with the pairing key `key`; start()
// returns once /health answers with the key.
class MainRegisterProcess {
 public:
  MainRegisterProcess(std::filesystem::path appdata, std::string key)
      : appdata_(std::move(appdata)), key_(std::move(key)) {}

  // Starts it on the port it had, if it ran before, else on a new one; a
  // port it is refused is given up for another (port() tells which).
  bool start(std::string* error) {
    auto started = start_on_held_port(port_, [&](std::uint16_t port, std::string* why) {
      write_network_file(appdata_, main_register_config(port, key_));
      return start_server_process(
          child_, CARBUNEX_EXE, {"--server"}, {{"LOCALAPPDATA", appdata_.string()}}, appdata_ / "server-stderr.txt",
          [&] { return fetch_server_health("127.0.0.1", port, key_).has_value(); }, why);
    });
    if (!started && error) *error = "carbunex --server: " + started.error();
    return started.has_value();
  }

  // Asks it to stop the way the settings do, and waits for the process.
  void shut_down() {
    if (!child_) return;
    (void)request_local_server_shutdown(port(), key_);
    child_->wait_exit(20000);
    child_.reset();
  }

  ChildProcess& process() { return *child_; }
  void forget() { child_.reset(); }
  std::uint16_t port() const { return port_ ? port_->port() : 0; }
  const std::string& key() const { return key_; }
  std::string db_path() const { return (appdata_ / "CARBUNEX" / "data" / "carbunex_pos.db").string(); }

 private:
  std::filesystem::path appdata_;
  std::string key_;
  std::optional<HeldPort> port_;
  std::optional<ChildProcess> child_;
};

// The client register's web-ui host on `appdata`, pointed at the main one.
inline std::optional<WebUiProcess> start_client_register(const std::filesystem::path& appdata, std::uint16_t main_port,
                                                         const std::string& key, std::string* error) {
  write_network_file(appdata, client_register_config(main_port, key));
  std::string closed = "http://127.0.0.1:" + std::to_string(closed_port());
  return WebUiProcess::start(CARBUNEX_EXE,
                             {{"LOCALAPPDATA", appdata.string()},
                              {"CARBUNEX_BCV_URL", closed + "/"},
                              {"CARBUNEX_RATE_API_URL", closed + "/v1/dolares/oficial"}},
                             error);
}

}  // namespace carbunex::testing
