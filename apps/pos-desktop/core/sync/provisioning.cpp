#include "sync/provisioning.h"

#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/network_config.h"
#include "auth/roles.h"
#include "base/text.h"
#include "db/fresh_installation.h"
#include "settings/store_settings.h"
#include "sync/cloud_http.h"
#include "sync/initial_events.h"
#include "sync/provision_upload.h"
#include "sync/join_mark.h"
#include "sync/shift_handover.h"
#include "sync/sync_cycle.h"

namespace carbunex {

namespace {

constexpr const char* kEmptyAddressHint =
    "Ingrese la URL del servidor Cloud Sync (ej: https://sync.mitienda.com o http://127.0.0.1:8787).";
constexpr const char* kJoinFieldsMissingText =
    "Complete URL de la nube, Código de Tienda y Token de Sincronización.";
constexpr const char* kWifiHostMissingText = "Ingrese la IP Wi-Fi de la Caja Principal (ej: 192.168.1.105).";

// What provisioning reads under the lock before it goes to the network:
// the request's head, and a read transaction on a second connection that
// holds the database as it was at that moment, so the events can be built
// and sent batch by batch without the lock while the counter keeps selling.
struct ProvisionSource {
  ProvisionHead head;
  Connection snapshot;
  std::int64_t outbox_upto = 0;  // the outbox events the snapshot already holds
  bool was_syncing = false;      // cloud sync was on before: its outbox is not ours to empty
};

Outcome<ProvisionSource> open_provision_source(DbState& db, const std::string& url, std::string_view terminal_name) {
  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  const Connection& conn = lock->conn();
  ProvisionHead head;
  head.url = url;
  head.store_name = read_store_name(conn)
                        .value_or(kProvisionStoreNameDefault);
  head.device_id = ensure_device_id(conn);
  head.terminal = trim_text(terminal_name);
  if (head.terminal.empty()) head.terminal = sync_terminal_name(conn);
  auto upto = conn.query_int("SELECT COALESCE(MAX(id), 0) FROM sync_outbox");
  if (!upto) return fail(upto.error());
  const bool was_syncing = cloud_sync_enabled(conn);
  // From here on every change goes to the outbox even with cloud sync off:
  // the snapshot below holds what came before, the outbox what comes after.
  if (auto on = set_sync_meta(conn, kProvisionRecordingKey, "1"); !on) return fail(on.error());

  auto snapshot = Connection::open(db.db_path().string());
  if (!snapshot) return fail(snapshot.error());
  // Reads only: a builder that tried to write would otherwise hold the
  // database's write lock for the whole upload. The read transaction's
  // snapshot starts at its first read, made here while no command writes.
  if (auto q = snapshot->exec("PRAGMA query_only = ON"); !q) return fail(q.error());
  if (auto b = snapshot->exec("BEGIN"); !b) return fail(b.error());
  if (auto r = snapshot->query_int("SELECT COUNT(*) FROM sync_outbox"); !r) return fail(r.error());
  return ProvisionSource{std::move(head), std::move(*snapshot), *upto, was_syncing};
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
                                                       const ProvisionLimits& limits,
                                                       std::string_view provision_key) {
  std::string url = normalize_cloud_url(address);
  if (url.empty()) return fail(kEmptyAddressHint);
  // The name this terminal's open drawer was opened under.
  const std::string old_terminal = load_network_config().terminal_name;
  auto source = open_provision_source(db, url, terminal_name);
  if (!source) return fail(source.error());
  source->head.provision_key = trim_text(provision_key);

  // A provisioning that does not happen stops recording; with cloud sync off
  // what it recorded would never be sent (the next provisioning's snapshot
  // holds it anyway).
  auto abandon = [&](const std::string& message) -> Outcome<CloudSyncStatusDto> {
    (void)source->snapshot.exec("COMMIT");
    if (auto lock = db.lock()) {
      const Connection& conn = lock->conn();
      (void)set_sync_meta(conn, kProvisionRecordingKey, "");
      if (!source->was_syncing && !cloud_sync_enabled(conn)) {
        (void)conn.execute("DELETE FROM sync_outbox WHERE id > ?1", {source->outbox_upto});
      }
    }
    return fail(message);
  };
  auto target = parse_cloud_address(url);
  if (!target) return abandon("No se pudo conectar al servidor Cloud Sync (" + url + "): " + target.error());
  auto resp = upload_new_store(*target, source->head, source->snapshot, clock, limits);
  (void)source->snapshot.exec("COMMIT");  // ends the read transaction
  if (!resp) return abandon(resp.error());
  const std::string& terminal = source->head.terminal;

  {
    auto lock = db.lock();
    if (!lock) return fail(lock.error());
    const Connection& conn = lock->conn();
    auto written = write_all(conn, {{"cloud_enabled", "1"},
                                    {"cloud_url", url},
                                    {"store_code", resp->store_code},
                                    {"sync_token", resp->sync_token},
                                    {"terminal_name", terminal},
                                    {"last_pulled_seq", std::to_string(resp->server_seq)},
                                    {"last_sync_at", clock.now_rfc3339()},
                                    {"last_error", ""},
                                    {kProvisionRecordingKey, ""}});
    if (!written) return fail(written.error());
    // This installation is now the store's origin, not a device joining one.
    (void)clear_join_mark(conn);
    // What was pending when the snapshot was taken is in the store's first
    // events already; what came after is not, and waits for the next round.
    (void)conn.execute("DELETE FROM sync_outbox WHERE id <= ?1", {source->outbox_upto});
    if (auto moved = hand_over_open_shift(Store{conn, clock}, old_terminal, terminal); !moved) {
      return fail(moved.error());
    }
  }
  switch_to_cloud_sync(terminal);
  return read_cloud_sync_status(db);
}

Outcome<CloudSyncStatusDto> request_store_provisioning(DbState& db, std::string_view address,
                                                       std::string_view terminal_name, const Clock& clock,
                                                       std::string_view provision_key) {
  return request_store_provisioning(db, address, terminal_name, clock, ProvisionLimits{}, provision_key);
}

Outcome<CloudSyncStatusDto> join_cloud_store_with(DbState& db, const JoinCloudStoreInput& input,
                                                  const std::function<void(std::string_view)>& on_stage) {
  return join_cloud_store_with(db, system_clock(), input, on_stage);
}

Outcome<CloudSyncStatusDto> join_cloud_store_with(DbState& db, const Clock& clock, const JoinCloudStoreInput& input,
                                                  const std::function<void(std::string_view)>& on_stage) {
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
    // First of all: a kill from here on leaves a join that the next round
    // finishes as a join.
    if (auto marked = mark_join_pending(conn); !marked) return fail(marked.error());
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

  if (on_stage) on_stage("linked");
  auto status = run_sync_round(db, clock, true);
  if (!status) {
    if (auto lock = db.lock()) {
      const Connection& conn = lock->conn();
      (void)write_all(conn, {{"cloud_enabled", before.cloud_enabled.value_or("0")},
                             {"cloud_url", before.cloud_url.value_or("")},
                             {"store_code", before.store_code.value_or("")},
                             {"sync_token", before.sync_token.value_or("")}});
      (void)clear_join_mark(conn);  // the join did not happen
    }
    return fail(status.error());
  }
  {
    auto lock = db.lock();
    if (!lock) return fail(lock.error());
    auto moved = hand_over_open_shift(Store{lock->conn(), clock}, load_network_config().terminal_name, terminal);
    if (!moved) return fail(moved.error());
  }
  switch_to_cloud_sync(terminal);
  return read_cloud_sync_status(db);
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
