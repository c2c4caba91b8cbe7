// The network settings commands: see this machine's role, save it, test a
// main register, start or stop the local service, and join a main register
// from the login screen. They always run on this machine. The argument
// records live here; the descriptors are network_commands().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/network_config.h"
#include "auth/session.h"
#include "base/record.h"
#include "commands/rpc_client.h"

namespace carbunex {

struct TestLanConnectionArgs {
  std::string host;
  std::uint16_t port = 0;
  std::string pairing_key;
};
constexpr auto fields(const TestLanConnectionArgs*) {
  return record("TestLanConnectionArgs", field("host", &TestLanConnectionArgs::host),
                field("port", &TestLanConnectionArgs::port),
                field("pairing_key", &TestLanConnectionArgs::pairing_key));
}

struct ControlLocalServerArgs {
  std::string action;
};
constexpr auto fields(const ControlLocalServerArgs*) {
  return record("ControlLocalServerArgs", field("action", &ControlLocalServerArgs::action));
}

struct ClientConnectionArgs {
  std::string server_host;
  std::uint16_t server_port = 0;
  std::string terminal_name;
  std::string pairing_key;
  bool revert_to_standalone = false;
};
constexpr auto fields(const ClientConnectionArgs*) {
  return record("ClientConnectionArgs", field("server_host", &ClientConnectionArgs::server_host),
                field("server_port", &ClientConnectionArgs::server_port),
                field("terminal_name", &ClientConnectionArgs::terminal_name),
                field("pairing_key", &ClientConnectionArgs::pairing_key),
                field("revert_to_standalone", &ClientConnectionArgs::revert_to_standalone));
}

// "CBX-" and four random digits: the form of a pairing key this machine
// makes up when none was typed.
std::string new_pairing_key();

struct NetworkStatusDto {
  LocalNetworkConfig config;
  std::vector<std::string> detected_lan_ips;
  bool local_server_running = false;
  bool autostart_installed = false;
  std::optional<ServerHealthDto> connected_health;
};
constexpr auto fields(const NetworkStatusDto*) {
  using R = NetworkStatusDto;
  return record("NetworkStatusDto", field("config", &R::config), field("detected_lan_ips", &R::detected_lan_ips),
                field("local_server_running", &R::local_server_running),
                field("autostart_installed", &R::autostart_installed),
                field("connected_health", &R::connected_health));
}

// The status record of the page: the saved configuration (its pairing key
// blanked unless an owner or supervisor is logged in), this machine's LAN
// addresses, whether the local service answers, whether it starts at logon,
// and the health of the main register in use.
OrderedJson build_network_status(const SessionState& session);

}  // namespace carbunex
