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

// The network settings travel as a command argument with the file's own
// reader (older shapes still read), not a declared record.
std::string decode_field(const Json& v, LocalNetworkConfig& out) {
  auto cfg = network_config_from_json(v);
  if (!cfg) return cfg.error();
  out = std::move(*cfg);
  return {};
}
void to_json(Json& j, const LocalNetworkConfig& cfg) { j = Json::parse(network_config_to_json(cfg).dump()); }

namespace {

struct SaveNetworkConfigArgs {
  LocalNetworkConfig input;
};
constexpr auto fields(const SaveNetworkConfigArgs*) {
  return record("SaveNetworkConfigArgs",
                field("input", &SaveNetworkConfigArgs::input).ts("LocalNetworkConfig"));
}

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

Outcome<JsonText> status_text(const SessionState& session) {
  return JsonText{command_detail::page_text(build_network_status(session))};
}

// Starts the local service when it does not answer, and waits for it. Not
// answering in the end is no error: the status shows it.
Done start_local_service(CommandCall& call, const LocalNetworkConfig& cfg) {
  auto answered = start_local_server_and_wait(cfg.listen_port, cfg.pairing_key,
                                              [&call] { return call.ctx().forwarder.start_local_service(); });
  if (!answered) return fail(answered.error());
  return {};
}

Outcome<JsonText> get_network_status_body(const CommandScope& s, const NoArgs&) {
  return status_text(s.call().session());
}

Outcome<JsonText> save_network_config_body(const CommandScope& s, const SaveNetworkConfigArgs& a) {
  CommandCall& call = s.call();
  const LocalNetworkConfig old = load_network_config();
  LocalNetworkConfig cfg = a.input;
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

Outcome<ServerHealthDto> test_lan_connection_body(const CommandScope&, const TestLanConnectionArgs& a) {
  std::string host = trim_text(a.host);
  if (host.empty()) host = kLoopback;
  return fetch_server_health(host, a.port, trim_text(a.pairing_key));
}

Outcome<JsonText> control_local_server_body(const CommandScope& s, const ControlLocalServerArgs& a) {
  CommandCall& call = s.call();
  const LocalNetworkConfig cfg = load_network_config();
  if (a.action == "start") {
    if (auto started = start_local_service(call, cfg); !started) return fail(started.error());
  } else if (a.action == "restart") {
    (void)request_local_server_shutdown(cfg.listen_port, cfg.pairing_key);
    std::this_thread::sleep_for(kBetweenStopAndStart);
    if (auto started = start_local_service(call, cfg); !started) return fail(started.error());
  } else if (a.action == "stop") {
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

Outcome<JsonText> configure_client_connection_body(const CommandScope& s, const ClientConnectionArgs& a) {
  CommandCall& call = s.call();
  LocalNetworkConfig cfg = load_network_config();
  if (auto allowed = check_login_reconfiguration(cfg, call.session()); !allowed) return fail(allowed.error());
  SessionState& session = call.session();

  if (a.revert_to_standalone) {
    cfg.mode = NetworkMode::standalone;
    if (auto written = write_local_network_config_json(cfg); !written) return fail(written.error());
    session.set_auth_token(std::nullopt);
    session.set_current_user(std::nullopt);
    return status_text(session);
  }

  std::string host = trim_text(a.server_host);
  std::uint16_t port = port_or_default(a.server_port);
  std::string key = trim_text(a.pairing_key);
  if (host.empty() || key.empty()) return fail("Ingrese la IP de la Caja Principal y el Token / Clave de Red.");
  if (auto health = fetch_server_health(host, port, key); !health) return fail(health.error());

  cfg.mode = NetworkMode::client_terminal;
  cfg.server_host = std::move(host);
  cfg.server_port = port;
  cfg.pairing_key = std::move(key);
  cfg.terminal_name = trim_text(a.terminal_name);
  if (cfg.terminal_name.empty()) cfg.terminal_name = kJoiningTerminalName;
  if (auto written = write_local_network_config_json(cfg); !written) return fail(written.error());
  session.set_auth_token(std::nullopt);
  session.set_current_user(std::nullopt);
  return status_text(session);
}

// The status is written by build_network_status, not a declared record.
constexpr CommandOptions kLocalStatus{.rpc = Rpc::local, .page_reply = "NetworkStatusDto"};
constexpr std::array kNetworkCommands = {
    command<NoArgs, JsonText, get_network_status_body, DbUse::none>("get_network_status", kNoGuard, kLocalStatus),
    command<SaveNetworkConfigArgs, JsonText, save_network_config_body, DbUse::none>("save_network_config", kAdmin,
                                                                                    kLocalStatus),
    command<TestLanConnectionArgs, ServerHealthDto, test_lan_connection_body, DbUse::none>(
        "test_lan_connection", kNoGuard, {.rpc = Rpc::local}),
    command<ControlLocalServerArgs, JsonText, control_local_server_body, DbUse::none>("control_local_server", kAdmin,
                                                                                      kLocalStatus),
    command<ClientConnectionArgs, JsonText, configure_client_connection_body, DbUse::none>(
        "configure_client_connection_on_login", kNoGuard, kLocalStatus),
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
