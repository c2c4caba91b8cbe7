// The two ways the program starts: the desktop set-up that runs once before
// the window's event loop, and the headless --server form. Both run on the
// process's main thread, once per process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "db/db_state.h"
#include "app/network_config.h"

namespace carbunex {

inline constexpr const char* kServerArgument = "--server";

// The desktop set-up: records the shell's application data folder, opens the
// store database, loads the network configuration and runs the background
// service checks. Returns the database state for the shell to hand to
// commands. When the database cannot be opened the process ends here with
// exit code 1 and the reason on the error stream; no window is shown.
std::unique_ptr<DbState> setup_desktop();

// Makes sure the background services this machine's role needs are there.
// Every outcome is ignored by the caller: the window opens regardless.
// `start_service` starts this program's --server copy in the background
// (platform::spawn_local_server_process; tests give their own).
void run_background_service_checks(const LocalNetworkConfig& cfg, const std::filesystem::path& data_dir,
                                   const std::function<Done()>& start_service);

// The main register's window makes sure its background service answers on
// 127.0.0.1 at listen_port, starting this program with --server when it
// does not and waiting up to 20 x 120 ms. Nothing to do in other roles.
// The no-argument form loads the configuration itself.
// The configuration is loaded here; the work is commands/rpc_client.h's.
Done ensure_local_server_running();

// The hub's port: wifi_sync_port, with 0 meaning the default 8787.
std::uint16_t hub_port(const LocalNetworkConfig& cfg);

// The headless form; returns the process exit code.
int run_server_mode();

}  // namespace carbunex
