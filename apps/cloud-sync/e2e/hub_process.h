// The sync server as its users meet it: the real `carbunex --server` with a
// network configuration that hosts the Wi-Fi hub on a standalone machine,
// in a data folder of its own, and a small client for its routes. Test-only;
// a HubProcess belongs to one thread, a HubClient may be copied to any.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json_decode.h"
#include "platform/net/http_client.h"
#include "platform/net/port_test_support.h"
#include "support/carbunex_process.h"

namespace carbunex::cloud_sync::testing {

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

// The hub listens on the port its configuration names, so it is started
// through start_on_held_port(): the port stays held while the HubProcess
// lives, and a start after a kill goes back to it.
class HubProcess {
 public:
  using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

  // `base` plays LOCALAPPDATA: the configuration goes to base/CARBUNEX and
  // the hub's database to base/CARBUNEX/data.
  // `extra_env`: the server's own settings (provision key, quota, limit).
  static std::optional<HubProcess> start_on_free_port(const std::filesystem::path& base, std::string* error,
                                                      const Env& extra_env = {}) {
    HubProcess hub(base, extra_env);
    if (!hub.start_again(error)) return std::nullopt;
    return hub;
  }

  // Starts the hub (again, once it has ended) on its data folder: on its
  // own port, or on another when that one is refused (port() tells).
  bool start_again(std::string* error) {
    auto started = carbunex::testing::start_on_held_port(port_, [&](std::uint16_t port, std::string* why) {
      write_config(port);
      std::map<std::string, std::optional<std::string>> env = {
          {"LOCALAPPDATA", base_.string()}, {"HOME", (base_ / "home").string()}, {"XDG_DATA_HOME", std::nullopt}};
      for (const auto& [name, value] : extra_env_) env[name] = value;
      return carbunex::testing::start_server_process(child_, CARBUNEX_EXE, {"--server"}, env,
                                                     base_ / "server-stderr.txt",
                                                     [&] { return HubClient(port).healthy(); }, why);
    });
    if (!started && error) *error = started.error();
    return started.has_value();
  }

  HubClient client() const { return HubClient(port()); }
  carbunex::testing::ChildProcess& process() { return *child_; }
  std::uint16_t port() const { return port_ ? port_->port() : 0; }

 private:
  HubProcess(std::filesystem::path base, Env extra_env) : base_(std::move(base)), extra_env_(std::move(extra_env)) {}

  // A standalone machine that hosts the Wi-Fi hub on `port`.
  void write_config(std::uint16_t port) const {
    std::filesystem::create_directories(base_ / "CARBUNEX");
    Json cfg = {{"mode", "standalone"},         {"terminal_name", "Caja #1"},  {"listen_port", 17890},
                {"server_host", ""},            {"server_port", 17890},        {"pairing_key", ""},
                {"auto_start_server", false},   {"host_wifi_hub", true},       {"wifi_sync_port", port},
                {"local_printer_name", nullptr}, {"local_paper_width_mm", nullptr}};
    std::ofstream(base_ / "CARBUNEX" / "network_config.json") << cfg.dump(2);
  }

  std::filesystem::path base_;
  Env extra_env_;
  std::optional<carbunex::testing::HeldPort> port_;
  std::optional<carbunex::testing::ChildProcess> child_;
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
