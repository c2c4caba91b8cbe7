// The sync server as its users meet it: the real `carbunex --server` with a
// network configuration that hosts the Wi-Fi hub on a standalone machine,
// in a data folder of its own, and a small client for its routes. Test-only;
// a HubProcess belongs to one thread, a HubClient may be copied to any.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json_decode.h"
#include "platform/net/http_client.h"
#include "platform/net/socket.h"
#include "support/carbunex_process.h"

namespace carbunex::cloud_sync::testing {

// A port nothing listens on right now.
inline std::uint16_t free_port() {
  auto listener = listen_tcp("127.0.0.1", 0);
  return listener ? local_port(*listener).value_or(0) : 0;
}

struct Reply {
  int status = 0;  // 0: the exchange itself failed
  Json body;       // discarded when it is not JSON
  std::string text;
};

class HubClient {
 public:
  explicit HubClient(std::uint16_t port, std::string host = "127.0.0.1") : host_(std::move(host)), port_(port) {}

  Reply request(const std::string& method, const std::string& path, const std::string& body = "",
                std::vector<std::pair<std::string, std::string>> headers = {}) const {
    HttpClientTimeouts t;
    t.receive_ms = 60000;
    auto r = http_request(host_, port_, method, path, headers, body, t);
    if (!r) return Reply{0, Json(), r.error()};
    return Reply{r->status, Json::parse(r->body, nullptr, false), r->body};
  }
  Reply post(const std::string& path, const Json& body,
             std::vector<std::pair<std::string, std::string>> headers = {}) const {
    return request("POST", path, body.dump(), std::move(headers));
  }
  // A route that needs a store's credentials.
  Reply post_as(const std::string& path, const Json& body, const std::string& code, const std::string& token) const {
    return post(path, body, {{"X-Store-Code", code}, {"X-Sync-Token", token}});
  }
  bool healthy() const { return request("GET", "/health").status == 200; }

  std::uint16_t port() const { return port_; }

 private:
  std::string host_;
  std::uint16_t port_;
};

class HubProcess {
 public:
  // `base` plays LOCALAPPDATA: the configuration goes to base/CARBUNEX and
  // the hub's database to base/CARBUNEX/data.
  // `extra_env`: the server's own settings (provision key, quota, limit).
  static std::optional<HubProcess> start(
      const std::filesystem::path& base, std::uint16_t port, std::string* error,
      const std::vector<std::pair<std::string, std::optional<std::string>>>& extra_env = {}) {
    std::filesystem::create_directories(base / "CARBUNEX");
    Json cfg = {{"mode", "standalone"},         {"terminal_name", "Caja #1"},  {"listen_port", 17890},
                {"server_host", ""},            {"server_port", 17890},        {"pairing_key", ""},
                {"auto_start_server", false},   {"host_wifi_hub", true},       {"wifi_sync_port", port},
                {"local_printer_name", nullptr}, {"local_paper_width_mm", nullptr}};
    std::ofstream(base / "CARBUNEX" / "network_config.json") << cfg.dump(2);
    std::map<std::string, std::optional<std::string>> env = {
        {"LOCALAPPDATA", base.string()}, {"HOME", (base / "home").string()}, {"XDG_DATA_HOME", std::nullopt}};
    for (const auto& [name, value] : extra_env) env[name] = value;
    auto child = carbunex::testing::ChildProcess::spawn(CARBUNEX_EXE, {"--server"}, env, error);
    if (!child) return std::nullopt;
    HubProcess hub(std::move(*child), port);
    // Up when /health answers; a process that ends first has failed.
    for (int i = 0; i < 600; ++i) {
      if (hub.client().healthy()) return hub;
      if (auto status = hub.process().wait_exit(50)) {
        if (error) *error = "the server ended with status " + std::to_string(*status);
        return std::nullopt;
      }
    }
    if (error) *error = "the server never answered /health";
    return std::nullopt;
  }

  // The same on a port free right now. A port can be taken between the
  // look and the server's bind (a client's ephemeral port, under a full
  // parallel run): a server that cannot bind ends, and it is tried again
  // on another port.
  static std::optional<HubProcess> start_on_free_port(
      const std::filesystem::path& base, std::string* error,
      const std::vector<std::pair<std::string, std::optional<std::string>>>& extra_env = {}) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (auto hub = start(base, free_port(), error, extra_env)) return hub;
    }
    return std::nullopt;
  }

  HubClient client() const { return HubClient(port_); }
  carbunex::testing::ChildProcess& process() { return child_; }
  std::uint16_t port() const { return port_; }

 private:
  HubProcess(carbunex::testing::ChildProcess child, std::uint16_t port) : child_(std::move(child)), port_(port) {}
  carbunex::testing::ChildProcess child_;
  std::uint16_t port_;
};

// One sync event as a device sends it.
inline Json wire_event(const std::string& uuid, const std::string& type, Json payload,
                       const std::string& created_at = "2026-03-01T10:00:00+00:00") {
  return {{"event_uuid", uuid}, {"event_type", type}, {"created_at", created_at}, {"payload", std::move(payload)}};
}

inline Json sync_body(std::int64_t last_pulled_seq, Json events = Json::array(), const std::string& device = "dev-1") {
  return {{"device_id", device}, {"terminal_name", "Caja 1"}, {"last_pulled_seq", last_pulled_seq},
          {"events", std::move(events)}};
}

}  // namespace carbunex::cloud_sync::testing
