#include "commands/network_cmd.h"

#include <array>
#include <chrono>
#include <thread>

#include "base/text.h"
#include "base/uuid.h"
#include "commands/command_groups.h"
#include "commands/rpc_client.h"
#include "platform/autostart.h"
#include "platform/lan_addresses.h"

namespace carbunex {

namespace {

constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);
constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kDefaultTerminalName = "Caja #1";
constexpr const char* kJoiningTerminalName = "Caja #2";

// Pauses that let a stopping service release its port before the next step.
constexpr std::chrono::milliseconds kAfterShutdownForSave{200};
constexpr std::chrono::milliseconds kBetweenStopAndStart{250};
constexpr std::chrono::milliseconds kAfterStop{150};

std::uint16_t port_or_default(std::uint16_t port) { return port == 0 ? kLanDefaultPort : port; }

bool sees_pairing_key(const SessionState& session) {
  return static_cast<bool>(require_role(session, kOwnerSupervisor));
}

Outcome<std::string> status_text(const SessionState& session) {
  return command_detail::page_text(build_network_status(session));
}

// Starts the local service when it does not answer, and waits for it. Not
// answering in the end is no error: the status shows it.
Done start_local_service(CommandCall& call, const LocalNetworkConfig& cfg) {
  auto answered = start_local_server_and_wait(cfg.listen_port, cfg.pairing_key,
                                              [&call] { return call.ctx().forwarder.start_local_service(); });
  if (!answered) return fail(answered.error());
  return {};
}

Outcome<std::string> run_get_network_status(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return status_text(call.session());
}

Outcome<LocalNetworkConfig> decode_config_input(const CommandCall& call) {
  const Json* input = call.raw_arg("input");
  if (input == nullptr) return fail("command " + std::string(call.name()) + " missing required key input");
  auto cfg = network_config_from_json(*input);
  if (!cfg) return fail("invalid args `input` for command `" + std::string(call.name()) + "`: " + cfg.error());
  return cfg;
}

Outcome<std::string> run_save_network_config(CommandCall& call) {
  auto input = decode_config_input(call);
  if (!input) return fail(input.error());
  const LocalNetworkConfig old = load_network_config();
  if (auto g = call.guard(); !g) return fail(g.error());

  LocalNetworkConfig cfg = std::move(*input);
  cfg.terminal_name = trim_text(cfg.terminal_name);
  if (cfg.terminal_name.empty()) cfg.terminal_name = kDefaultTerminalName;
  cfg.pairing_key = trim_text(cfg.pairing_key);
  // A key everybody could guess would open the store's data to any machine
  // on the network: a blank one becomes a fresh random key.
  if (cfg.pairing_key.empty()) cfg.pairing_key = new_pairing_key();
  cfg.listen_port = port_or_default(cfg.listen_port);
  cfg.server_port = port_or_default(cfg.server_port);
  cfg.server_host = trim_text(cfg.server_host);
  cfg.local_printer_name = old.local_printer_name;
  cfg.local_paper_width_mm = old.local_paper_width_mm;

  // The old service would keep serving another port or key: stop it.
  if (old.mode == NetworkMode::server_host &&
      !(cfg.mode == NetworkMode::server_host && cfg.listen_port == old.listen_port &&
        cfg.pairing_key == old.pairing_key)) {
    (void)request_local_server_shutdown(old.listen_port, old.pairing_key);
    std::this_thread::sleep_for(kAfterShutdownForSave);
  }

  if (auto written = write_local_network_config_json(cfg); !written) return fail(written.error());

  SessionState& session = call.session();
  switch (cfg.mode) {
    case NetworkMode::standalone:
    case NetworkMode::cloud_sync:
      platform::remove_server_autostart();
      session.set_auth_token(std::nullopt);
      break;
    case NetworkMode::client_terminal:
      platform::remove_server_autostart();
      // Another main register knows other users: log in again there.
      if (old.mode != NetworkMode::client_terminal || old.server_host != cfg.server_host) {
        session.set_auth_token(std::nullopt);
        session.set_current_user(std::nullopt);
      }
      break;
    case NetworkMode::server_host:
      if (cfg.auto_start_server) {
        if (auto installed = platform::install_server_autostart(); !installed) return fail(installed.error());
      } else {
        platform::remove_server_autostart();
      }
      if (auto started = start_local_service(call, cfg); !started) return fail(started.error());
      break;
  }
  return status_text(session);
}

Outcome<std::string> run_test_lan_connection(CommandCall& call) {
  auto args = command_detail::decode_page_args<TestLanConnectionArgs>(call);
  if (!args) return fail(args.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  std::string host = trim_text(args->host);
  if (host.empty()) host = kLoopback;
  auto health = fetch_server_health(host, args->port, trim_text(args->pairing_key));
  if (!health) return fail(health.error());
  return command_detail::page_text(page_value(*health));
}

Outcome<std::string> run_control_local_server(CommandCall& call) {
  auto args = command_detail::decode_page_args<ControlLocalServerArgs>(call);
  if (!args) return fail(args.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  const LocalNetworkConfig cfg = load_network_config();
  if (args->action == "start") {
    if (auto started = start_local_service(call, cfg); !started) return fail(started.error());
  } else if (args->action == "restart") {
    (void)request_local_server_shutdown(cfg.listen_port, cfg.pairing_key);
    std::this_thread::sleep_for(kBetweenStopAndStart);
    if (auto started = start_local_service(call, cfg); !started) return fail(started.error());
  } else if (args->action == "stop") {
    if (auto stopped = request_local_server_shutdown(cfg.listen_port, cfg.pairing_key); !stopped) {
      return fail(stopped.error());
    }
    std::this_thread::sleep_for(kAfterStop);
  } else {
    return fail("Acción inválida.");
  }
  return status_text(call.session());
}

// The login screen may join a main register while this machine is still on
// its own; once it has a role, changing it is an owner's or supervisor's
// decision like any other network setting. A secondary register whose main
// register cannot be reached, or refuses its key, cannot log anybody in:
// there the login screen may re-point it (or take it back to standalone),
// or the till would stay locked out until someone edits its file by hand.
Done check_login_reconfiguration(const LocalNetworkConfig& cfg, const SessionState& session) {
  if (cfg.mode == NetworkMode::standalone) return {};
  auto allowed = require_role(session, kOwnerSupervisor);
  if (allowed) return {};
  if (cfg.mode == NetworkMode::client_terminal) {
    std::string host = trim_text(cfg.server_host);
    if (host.empty() || !fetch_server_health(host, cfg.server_port, cfg.pairing_key)) return {};
  }
  return fail(allowed.error());
}

Outcome<std::string> run_configure_client_connection(CommandCall& call) {
  auto args = command_detail::decode_page_args<ClientConnectionArgs>(call);
  if (!args) return fail(args.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  LocalNetworkConfig cfg = load_network_config();
  if (auto allowed = check_login_reconfiguration(cfg, call.session()); !allowed) return fail(allowed.error());
  SessionState& session = call.session();

  if (args->revert_to_standalone) {
    cfg.mode = NetworkMode::standalone;
    if (auto written = write_local_network_config_json(cfg); !written) return fail(written.error());
    session.set_auth_token(std::nullopt);
    session.set_current_user(std::nullopt);
    return status_text(session);
  }

  std::string host = trim_text(args->server_host);
  std::uint16_t port = port_or_default(args->server_port);
  std::string key = trim_text(args->pairing_key);
  if (host.empty() || key.empty()) return fail("Ingrese la IP de la Caja Principal y el Token / Clave de Red.");
  if (auto health = fetch_server_health(host, port, key); !health) return fail(health.error());

  cfg.mode = NetworkMode::client_terminal;
  cfg.server_host = std::move(host);
  cfg.server_port = port;
  cfg.pairing_key = std::move(key);
  cfg.terminal_name = trim_text(args->terminal_name);
  if (cfg.terminal_name.empty()) cfg.terminal_name = kJoiningTerminalName;
  if (auto written = write_local_network_config_json(cfg); !written) return fail(written.error());
  session.set_auth_token(std::nullopt);
  session.set_current_user(std::nullopt);
  return status_text(session);
}

constexpr CommandOptions kLocal{.rpc = Rpc::local};
constexpr std::array kNetworkCommands = {
    custom_command("get_network_status", kNoGuard, run_get_network_status, kLocal),
    custom_command("save_network_config", kAdmin, run_save_network_config, kLocal),
    custom_command("test_lan_connection", kNoGuard, run_test_lan_connection, kLocal),
    custom_command("control_local_server", kAdmin, run_control_local_server, kLocal),
    custom_command("configure_client_connection_on_login", kNoGuard, run_configure_client_connection, kLocal),
};

}  // namespace

std::string new_pairing_key() { return "CBX-" + std::to_string(random_uniform(1000, 9998)); }

OrderedJson build_network_status(const SessionState& session) {
  NetworkStatusDto status;
  LocalNetworkConfig cfg = load_network_config();
  status.config = cfg;
  if (!sees_pairing_key(session)) status.config.pairing_key = "";
  status.detected_lan_ips = platform::detect_lan_ipv4s();
  auto local = fetch_server_health(kLoopback, cfg.listen_port, cfg.pairing_key);
  status.local_server_running = static_cast<bool>(local);
  status.autostart_installed = platform::server_autostart_installed();

  if (cfg.mode == NetworkMode::server_host) {
    if (auto h = fetch_server_health(kLoopback, cfg.listen_port, cfg.pairing_key)) status.connected_health = *h;
  } else if (cfg.mode == NetworkMode::client_terminal) {
    std::string host = trim_text(cfg.server_host);
    if (!host.empty()) {
      if (auto h = fetch_server_health(host, cfg.server_port, cfg.pairing_key)) status.connected_health = *h;
    }
  }
  return to_json(status);
}

std::span<const CommandDescriptor> network_commands() { return kNetworkCommands; }

}  // namespace carbunex
