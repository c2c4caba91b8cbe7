/*
 * Brings the installation up to date by running the cloud round when cloud sync is on, then the
 * branch hub round, and returning the fresh status or the error that counts. The cloud round's
 * error wins; a branch hub error is only reported when cloud sync is off. The switch-off commands
 * write their sync_meta flag under a short lock before anything else, and the connection test
 * talks to the server without touching the database.
 */
#include "sync/sync_now.h"

#include "app/network_config.h"
#include "sync/cloud_http.h"
#include "sync/sync_cycle.h"

namespace carbunex {

namespace {

// The same text run_sync_round gives when the store is not linked, so callers see one message
// whichever path refused.
constexpr const char* kNotConfiguredText = "La sincronización en la nube no está configurada todavía.";

// Takes the database lock only for this one write; a lock that cannot be taken fails with its own
// error.
Done set_flag(DbState& db, const char* key, const char* value) {
  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  return set_sync_meta(lock->conn(), key, value);
}

}  // namespace

Outcome<CloudSyncStatusDto> sync_now(DbState& db, const Clock& clock, const BranchHubRound& branch_hub_round) {
  auto status = read_cloud_sync_status(db);
  if (!status) return fail(status.error());
  // Holds the error to report; empty means the rounds that ran count as a success.
  std::optional<std::string> kept;
  bool cloud_ok = false;
  if (status->enabled) {
    auto round = run_sync_round(db, clock, false);
    if (round) cloud_ok = true;
    else kept = round.error();
  }
  // The hub also runs when it is off but the cloud round succeeded; when both are on it runs even
  // after a failed cloud round.
  if (status->branch_hub_enabled || (status->enabled && cloud_ok)) {
    // An empty callback means there is no hub round to run, which counts as success.
    Done hub = branch_hub_round ? branch_hub_round(db) : Done{};
    // With cloud sync on, the cloud result decides, so a hub failure after a good cloud round is
    // dropped and one after a failed round is not reported over the cloud error.
    if (!hub && !status->enabled) kept = hub.error();
  }
  // Checked after the rounds, but when neither is on no round has run, so the order costs nothing.
  if (!status->enabled && !status->branch_hub_enabled) return fail(kNotConfiguredText);
  if (kept) return fail(*kept);
  // Read again so the status reflects what the rounds just wrote.
  return read_cloud_sync_status(db);
}

Outcome<CloudSyncStatusDto> sync_now(DbState& db, const BranchHubRound& branch_hub_round) {
  return sync_now(db, system_clock(), branch_hub_round);
}

Outcome<CloudSyncStatusDto> switch_off_cloud_sync(DbState& db) {
  if (auto w = set_flag(db, "cloud_enabled", "0"); !w) return fail(w.error());
  LocalNetworkConfig cfg = load_network_config();
  cfg.host_wifi_hub = false;
  // Only the cloud_sync mode falls back to standalone; any other mode is kept as it was.
  if (cfg.mode == NetworkMode::cloud_sync) cfg.mode = NetworkMode::standalone;
  (void)write_local_network_config_json(cfg);  // the switch above is what counts
  return read_cloud_sync_status(db);
}

Outcome<CloudSyncStatusDto> switch_off_branch_hub(DbState& db) {
  if (auto w = set_flag(db, "branch_hub_enabled", "0"); !w) return fail(w.error());
  return read_cloud_sync_status(db);
}

Outcome<std::string> test_cloud_connection(std::string_view cloud_url) {
  std::string url = normalize_cloud_url(cloud_url);
  // A URL that normalizes to empty is refused before any address parsing or request.
  if (url.empty()) return fail("Ingrese la dirección URL del servidor Cloud Sync.");
  auto address = parse_cloud_address(url);
  if (!address) return fail("No se pudo contactar a " + url + ": " + address.error());
  auto reply = cloud_request(*address, "GET", "/health", {}, "", kConnectionTestTimeoutMs);
  if (!reply) return fail("No se pudo contactar a " + url + ": " + reply.error());
  const int status = reply->status;
  // Any 2xx status counts as healthy; everything else, redirects included, is reported with its
  // status and reason.
  if (status >= 200 && status <= 299) return "Servidor Cloud Sync operativo en " + url;
  return fail("Servidor respondió estado HTTP " + status_with_reason(status));
}

}  // namespace carbunex
