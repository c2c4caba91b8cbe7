// The machine's network role and its LAN settings, kept in
// network_config.json in the base folder. Never cached: every reader loads the
// file again, and a missing or damaged file reads as the defaults (with a new
// random pairing key each time, until a configuration is saved).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/outcome.h"
#include "base/record.h"

namespace carbunex {

enum class NetworkMode : int { standalone = 0, cloud_sync = 1, server_host = 2, client_terminal = 3 };

inline constexpr std::uint16_t kLanDefaultPort = 17890;
inline constexpr std::uint16_t kHubDefaultPort = 8787;

struct LocalNetworkConfig {
  NetworkMode mode = NetworkMode::standalone;
  std::string terminal_name = "Caja #1";
  std::uint16_t listen_port = kLanDefaultPort;
  std::string server_host;
  std::uint16_t server_port = kLanDefaultPort;
  std::string pairing_key;
  bool auto_start_server = true;
  bool host_wifi_hub = false;
  std::uint16_t wifi_sync_port = kHubDefaultPort;
  std::optional<std::string> local_printer_name;
  std::optional<std::int64_t> local_paper_width_mm;

  bool operator==(const LocalNetworkConfig&) const = default;
};
// The key order of the file and the element order of its array form. The
// last four were added after files were written: a file without them (an
// array of the first seven) reads them as these defaults.
constexpr auto fields(const LocalNetworkConfig*) {
  using R = LocalNetworkConfig;
  return record("LocalNetworkConfig", field("mode", &R::mode).ts("NetworkMode"),
                field("terminal_name", &R::terminal_name), field("listen_port", &R::listen_port),
                field("server_host", &R::server_host), field("server_port", &R::server_port),
                field("pairing_key", &R::pairing_key), field("auto_start_server", &R::auto_start_server),
                field("host_wifi_hub", &R::host_wifi_hub).or_default(false),
                field("wifi_sync_port", &R::wifi_sync_port).or_default(kHubDefaultPort),
                field("local_printer_name", &R::local_printer_name).or_default(std::nullopt),
                field("local_paper_width_mm", &R::local_paper_width_mm).or_default(std::nullopt));
}

// Modes below server_host run commands on the local database.
inline bool runs_locally(NetworkMode m) { return m == NetworkMode::standalone || m == NetworkMode::cloud_sync; }

Outcome<NetworkMode> parse_network_mode(std::string_view text);
std::string_view network_mode_name(NetworkMode m);
// The mode travels as its name; it also reads as a one-key object {"name": null}.
void to_json(nlohmann::json& j, NetworkMode m);
void to_json(nlohmann::ordered_json& j, NetworkMode m);
std::string decode_field(const nlohmann::json& v, NetworkMode& out);

// A default configuration; its pairing key is drawn anew from a secure random
// source on every call (four digits, 1000 to 9998).
LocalNetworkConfig default_network_config();

// Parses the file text with the reader's rules (object or 7-11 element array,
// exact keys, no repeated key, nothing but white space after the value).
// Read over the declaration rather than with the generic decoder: files
// written before the last four fields existed are arrays of 7 to 11.
Outcome<LocalNetworkConfig> parse_network_config(std::string_view text);
// The file text: pretty-printed, keys in field order, no final line end.
std::string network_config_to_text(const LocalNetworkConfig& cfg);
// The record as a command argument or RPC parameter (same rules as the file,
// except that duplicate keys are not detectable after parsing).
Outcome<LocalNetworkConfig> network_config_from_json(const nlohmann::json& v);
nlohmann::ordered_json network_config_to_json(const LocalNetworkConfig& cfg);

Outcome<std::filesystem::path> network_config_path();
// Never fails: defaults on any problem.
LocalNetworkConfig load_network_config();
// Atomic (temporary file, flush, rename); saves of one process are serialised.
Done write_local_network_config_json(const LocalNetworkConfig& cfg);

}  // namespace carbunex
