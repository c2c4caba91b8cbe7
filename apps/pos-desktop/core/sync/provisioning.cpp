#include "sync/provisioning.h"

#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/network_config.h"
#include "auth/roles.h"
#include "base/text.h"
#include "db/fresh_installation.h"
#include "sync/cloud_http.h"
#include "sync/initial_events.h"
#include "sync/sync_cycle.h"

namespace carbunex {

namespace {

constexpr const char* kProvisionRoute = "/api/v1/stores/provision";
constexpr const char* kEmptyAddressHint =
    "Ingrese la URL del servidor Cloud Sync (ej: https://sync.mitienda.com o http://127.0.0.1:8787).";
constexpr const char* kJoinFieldsMissingText =
    "Complete URL de la nube, Código de Tienda y Token de Sincronización.";
constexpr const char* kWifiHostMissingText = "Ingrese la IP Wi-Fi de la Caja Principal (ej: 192.168.1.105).";

// What provisioning reads under the lock before it goes to the network.
struct ProvisionRequest {
  std::string terminal;
  std::string body;
};

Outcome<ProvisionRequest> read_provision_request(DbState& db, std::string_view terminal_name, const Clock& clock) {
  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  const Connection& conn = lock->conn();
  std::string store_name = conn.query_text("SELECT store_name FROM store_settings WHERE id = 1")
                               .value_or(kProvisionStoreNameDefault);
  std::string device_id = ensure_device_id(conn);
  std::string terminal = trim_text(terminal_name);
  if (terminal.empty()) terminal = sync_terminal_name(conn);
  auto events = build_initial_events(Store{conn, clock});
  if (!events) return fail(events.error());

  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : *events) list.push_back(envelope_json(e));
  nlohmann::json body{{"device_id", device_id},
                      {"initial_events", std::move(list)},
                      {"store_name", store_name},
                      {"terminal_name", terminal}};
  return ProvisionRequest{std::move(terminal), body.dump()};
}

Outcome<ProvisionCloudResp> decode_provision_reply(const std::string& body) {
  Json value = Json::parse(body, nullptr, false);
  if (value.is_discarded()) return fail("el cuerpo de la respuesta no es JSON válido");
  ProvisionCloudResp out;
  if (std::string err = decode_field(value, out); !err.empty()) return fail(err);
  return out;
}

// The keys that say which store this installation syncs with, as they
// were before a join, so a failed first round can put them back.
struct PreviousLink {
  std::optional<std::string> cloud_enabled, cloud_url, store_code, sync_token;
};

Done write_all(const Connection& conn, const std::vector<std::pair<const char*, std::string>>& pairs) {
  for (const auto& [key, value] : pairs) {
    if (auto ok = set_sync_meta(conn, key, value); !ok) return ok;
  }
  return {};
}

// Only two fields change; every other keeps what the file held.
void switch_to_cloud_sync(const std::string& terminal) {
  LocalNetworkConfig cfg = load_network_config();
  cfg.mode = NetworkMode::cloud_sync;
  cfg.terminal_name = terminal;
  (void)write_local_network_config_json(cfg);
}

bool starts_with_scheme(std::string_view text) {
  std::string lower = text.size() > 8 ? std::string(text.substr(0, 8)) : std::string(text);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace

Outcome<CloudSyncStatusDto> request_store_provisioning(DbState& db, std::string_view address,
                                                       std::string_view terminal_name, const Clock& clock,
                                                       std::string_view provision_key) {
  std::string url = normalize_cloud_url(address);
  if (url.empty()) return fail(kEmptyAddressHint);
  auto request = read_provision_request(db, terminal_name, clock);
  if (!request) return fail(request.error());

  auto target = parse_cloud_address(url);
  if (!target) return fail("No se pudo conectar al servidor Cloud Sync (" + url + "): " + target.error());
  std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "application/json"}};
  if (std::string key = trim_text(provision_key); !key.empty()) headers.emplace_back("X-Provision-Key", key);
  auto reply = cloud_request(*target, "POST", kProvisionRoute, headers, request->body, kSyncRequestTimeoutMs);
  if (!reply) return fail("No se pudo conectar al servidor Cloud Sync (" + url + "): " + reply.error());
  if (reply->status < 200 || reply->status > 299) return fail("Error del servidor al crear tienda: " + reply->body);
  auto resp = decode_provision_reply(reply->body);
  if (!resp) return fail("Respuesta inválida del servidor Cloud Sync: " + resp.error());

  {
    auto lock = db.lock();
    if (!lock) return fail(lock.error());
    const Connection& conn = lock->conn();
    auto written = write_all(conn, {{"cloud_enabled", "1"},
                                    {"cloud_url", url},
                                    {"store_code", resp->store_code},
                                    {"sync_token", resp->sync_token},
                                    {"terminal_name", request->terminal},
                                    {"last_pulled_seq", std::to_string(resp->server_seq)},
                                    {"last_sync_at", clock.now_rfc3339()},
                                    {"last_error", ""}});
    if (!written) return fail(written.error());
    // Everything pending is in the store's first events already.
    (void)conn.execute("DELETE FROM sync_outbox");
  }
  switch_to_cloud_sync(request->terminal);
  return read_cloud_sync_status(db);
}

Outcome<CloudSyncStatusDto> join_cloud_store_with(DbState& db, const JoinCloudStoreInput& input) {
  std::string url = normalize_cloud_url(input.cloud_url);
  std::string code = upper_text(trim_text(input.store_code));
  std::string token = trim_text(input.sync_token);
  std::string terminal = trim_text(input.terminal_name);
  if (terminal.empty()) terminal = kJoinTerminalDefault;
  if (url.empty() || code.empty() || token.empty()) return fail(kJoinFieldsMissingText);

  PreviousLink before;
  {
    auto lock = db.lock();
    if (!lock) return fail(lock.error());
    const Connection& conn = lock->conn();
    before = {sync_meta_get(conn, "cloud_enabled"), sync_meta_get(conn, "cloud_url"),
              sync_meta_get(conn, "store_code"), sync_meta_get(conn, "sync_token")};
  }
  {
    auto lock = db.lock();
    if (!lock) return fail(lock.error());
    const Connection& conn = lock->conn();
    (void)ensure_device_id(conn);
    auto written = write_all(conn, {{"cloud_enabled", "1"},
                                    {"cloud_url", url},
                                    {"store_code", code},
                                    {"sync_token", token},
                                    {"terminal_name", terminal},
                                    {"last_pulled_seq", "0"},
                                    {"last_error", ""}});
    if (!written) return fail(written.error());
  }

  auto status = run_sync_round(db, true);
  if (!status) {
    if (auto lock = db.lock()) {
      const Connection& conn = lock->conn();
      (void)write_all(conn, {{"cloud_enabled", before.cloud_enabled.value_or("0")},
                             {"cloud_url", before.cloud_url.value_or("")},
                             {"store_code", before.store_code.value_or("")},
                             {"sync_token", before.sync_token.value_or("")}});
    }
    return fail(status.error());
  }
  switch_to_cloud_sync(terminal);
  return status;
}

Outcome<std::string> wifi_hub_address(const JoinWifiClientInput& input) {
  std::string host = trim_text(input.host_ip);
  if (host.empty()) return fail(kWifiHostMissingText);
  // An address typed with its scheme, in any case, is taken as it is.
  if (starts_with_scheme(host)) return normalize_cloud_url(host);
  if (host.find(':') != std::string::npos) return "http://" + host;
  std::uint16_t port = input.port == 0 ? kHubDefaultPort : input.port;
  return "http://" + host + ":" + std::to_string(port);
}

Done check_join_allowed(DbState& db, const SessionState& session) {
  bool fresh = false;
  {
    auto lock = db.lock();
    if (!lock) return fail(lock.error());
    fresh = is_fresh_installation(lock->conn());
  }
  if (fresh) return {};
  if (auto owner = require_role(session, kOwnerOnly); !owner) return fail(owner.error());
  return {};
}

}  // namespace carbunex
