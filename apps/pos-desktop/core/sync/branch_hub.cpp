/*
 * Moves branch packages through a sync server's relay over HTTP POST, with the store code and
 * token sent as headers. A round first copies its settings and stored sequences into a RoundSetup
 * while holding the lock briefly, then runs up to two halves without the lock during requests. The
 * branch half pushes a report when the change fingerprint differs from the last accepted one, then
 * pulls catalogue packages. The head-office half pulls branch reports. Both halves hand pulled
 * packages to import_pulled, which imports them and moves a per-kind sequence stored in sync_meta
 * forward only.
 */
#include "sync/branch_hub.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/json_decode.h"
#include "base/text.h"
#include "branches/branch_report.h"
#include "branches/catalog_snapshot.h"
#include "branches/package_import.h"
#include "db/store.h"
#include "sync/cloud_http.h"

namespace carbunex {

namespace {

// The same two routes serve both halves; "package_kind" in the body tells the server which queue
// is meant.
constexpr const char* kPushRoute = "/api/v1/branches/push";
constexpr const char* kPullRoute = "/api/v1/branches/pull";
// Start of the status text a refused package leaves behind.
constexpr std::string_view kRefusalPrefix = "Paquete de sucursal #";

using Headers = std::vector<std::pair<std::string, std::string>>;

// Decimal with an optional sign and no blanks; anything else counts as 0.
std::int64_t stored_seq(const Connection& conn, std::string_view key) {
  // from_chars does not accept a leading '+', so it is stripped here by hand. "+-3" is rejected,
  // while a bare "-3" reads as -3. Text with trailing junk such as "12a", or a value out of range,
  // reads as 0, and pulling then starts again from the beginning.
  std::string text = sync_meta_get(conn, key).value_or("");
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') return 0;
  }
  if (digits.empty()) return 0;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return 0;
  return value;
}

// Every call sends the same three headers; the token travels only here.
Headers credentials(const std::string& code, const std::string& token) {
  return {{"X-Store-Code", code}, {"X-Sync-Token", token}, {"Content-Type", "application/json"}};
}

// One POST to the relay; an address the client cannot use is a failure
// like a connection that cannot be made.
Outcome<HttpClientReply> post(const std::string& url, const char* route, const Headers& headers, const Json& body,
                              int timeout_ms) {
  auto address = parse_cloud_address(url);
  if (!address) return fail(address.error());
  return cloud_request(*address, "POST", route, headers, body.dump(), timeout_ms);
}

// Any 2xx counts as accepted. 3xx and higher are treated as a refusal, not as a connection
// failure.
bool accepted(const HttpClientReply& reply) { return reply.status >= 200 && reply.status <= 299; }

struct PulledPackage {
  std::int64_t seq = 0;
  std::string payload_b64;
};
// max_seq is the server's highest sequence for the queue. It can be higher than every seq in
// packages, and the stored sequence still moves up to it.
struct PullReply {
  std::int64_t max_seq = 0;
  std::vector<PulledPackage> packages;
};

// The pull reply as this client reads it; nullopt when it does not decode.
std::optional<PullReply> decode_pull_reply(const std::string& body) {
  // With exceptions turned off, a parse error yields a value that is not an object, so it is
  // rejected by the next check.
  Json v = Json::parse(body, nullptr, false);
  if (!v.is_object()) return std::nullopt;
  auto max_seq = v.find("max_seq");
  if (max_seq == v.end() || !max_seq->is_number_integer()) return std::nullopt;
  PullReply out;
  out.max_seq = max_seq->get<std::int64_t>();
  auto packages = v.find("packages");
  // A reply without "packages" is a valid empty page. A present but malformed list, or any single
  // bad item, rejects the whole reply, and nothing is imported.
  if (packages == v.end()) return out;
  if (!packages->is_array()) return std::nullopt;
  for (const Json& item : *packages) {
    if (!item.is_object()) return std::nullopt;
    auto seq = item.find("seq");
    auto payload = item.find("payload_b64");
    if (seq == item.end() || !seq->is_number_integer() || payload == item.end() || !payload->is_string()) {
      return std::nullopt;
    }
    out.packages.push_back({seq->get<std::int64_t>(), payload->get<std::string>()});
  }
  return out;
}

// Bookkeeping after an exchange: losing it only repeats work next round.
void write_quietly(DbState& db, std::initializer_list<std::pair<const char*, std::string>> pairs) {
  // If the lock cannot be had, nothing is written. The next round then re-sends the report or
  // re-pulls the packages.
  auto lock = db.lock();
  if (!lock) return;
  for (const auto& [key, value] : pairs) (void)set_sync_meta(lock->conn(), key, value);
}

// Imports every package in the order received and moves the stored
// sequence past all of them and past max_seq. A package that cannot be
// read or is refused (tampered, meant for another branch, a branch_init
// where one is not allowed) is passed over for good; the last refusal is
// kept as the status's last error so the owner sees it, until a later
// package goes in.
void import_pulled(DbState& db, const Clock& clock, const PullReply& reply, const char* seq_key,
                   std::int64_t stored) {
  // Worked: stored 5, max_seq 9, packages with seq 7 and 8 give newest 9.
  std::int64_t newest = std::max(stored, reply.max_seq);
  std::optional<std::string> refusal;
  for (const PulledPackage& item : reply.packages) {
    newest = std::max(newest, item.seq);
    auto bytes = base64_decode(item.payload_b64);
    if (!bytes) {
      refusal = std::string(kRefusalPrefix) + std::to_string(item.seq) + " ilegible: " + bytes.error();
      continue;
    }
    // The lock is taken per package and released between them. If it fails partway, the function
    // returns before moving the sequence, so the whole page is pulled again next round.
    auto lock = db.lock();
    if (!lock) return;
    auto imported = import_branch_package(Store{lock->conn(), clock}, std::nullopt, *bytes);
    if (!imported) {
      // A later refusal overwrites an earlier one in the same page, so only the last is shown.
      refusal = std::string(kRefusalPrefix) + std::to_string(item.seq) + " rechazado: " + imported.error();
    }
  }
  auto lock = db.lock();
  if (!lock) return;
  const Connection& conn = lock->conn();
  if (refusal) {
    (void)set_sync_meta(conn, "last_error", *refusal);
  } else if (!reply.packages.empty() && sync_meta_get(conn, "last_error").value_or("").starts_with(kRefusalPrefix)) {
    // A later package went in: the earlier refusal is no longer news. Other
    // errors (the cloud cycle's) are not ours to clear.
    (void)set_sync_meta(conn, "last_error", "");
  }
  // Another round may have moved on meanwhile: never go back.
  if (newest <= std::max(stored, stored_seq(conn, seq_key))) return;
  (void)set_sync_meta(conn, seq_key, std::to_string(newest));
  (void)set_sync_meta(conn, "branch_last_sync_at", clock.now_rfc3339());
}

// A copy of everything a round needs, taken under one lock, so requests never run while the
// database is locked.
struct RoundSetup {
  std::int64_t remote_branches = 0;
  bool cloud_enabled = false;
  std::string cloud_url, store_code, sync_token;
  std::string local_code;
  bool hub_enabled = false;
  std::string hub_url, hub_code, hub_token, last_fp;
  std::int64_t report_seq = 0, catalog_seq = 0;
};

Outcome<RoundSetup> read_round_setup(DbState& db) {
  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  const Connection& c = lock->conn();
  auto meta = [&](const char* key) { return sync_meta_get(c, key).value_or(""); };
  RoundSetup s;
  // A head office is recognised by having at least one non-local branch; that count alone enables
  // the pull of reports.
  s.remote_branches = c.query_int("SELECT COUNT(*) FROM branches WHERE is_local = 0").value_or(0);
  s.cloud_enabled = cloud_sync_enabled(c);
  s.cloud_url = meta("cloud_url");
  s.store_code = meta("store_code");
  s.sync_token = meta("sync_token");
  s.local_code = local_branch_code(c);
  // Only the exact text "1" enables the hub; any other value leaves the branch half off.
  s.hub_enabled = meta("branch_hub_enabled") == "1";
  s.hub_url = meta("branch_hub_url");
  s.hub_code = meta("branch_hub_code");
  s.hub_token = meta("branch_hub_token");
  s.last_fp = meta("last_pushed_branch_fp");
  s.report_seq = stored_seq(c, "branch_report_pull_seq");
  s.catalog_seq = stored_seq(c, "branch_catalog_pull_seq");
  return s;
}

// The branch's half: publish the report when something changed, then
// collect the catalogue packages meant for this branch.
Done branch_side(DbState& db, const Clock& clock, const RoundSetup& s) {
  // The fingerprint and the report are read under separate short locks, and the report is built
  // only when the fingerprint changed. A sale made between the two reads can go into the report
  // while the older fingerprint is recorded, which makes the next round push again.
  const std::string hub = normalize_cloud_url(s.hub_url);
  const Headers headers = credentials(trim_text(s.hub_code), trim_text(s.hub_token));
  std::string fp;
  {
    auto lock = db.lock();
    if (!lock) return fail(lock.error());
    fp = branch_change_fingerprint(lock->conn());
  }
  if (fp != s.last_fp) {
    std::optional<BranchReportPackage> report;
    {
      auto lock = db.lock();
      if (!lock) return fail(lock.error());
      auto built = export_branch_report_package(Store{lock->conn(), clock});
      if (!built) return fail(built.error());
      report = std::move(*built);
    }
    Json body = {{"branch_code", report->branch_code},
                 {"package_kind", "branch_report"},
                 {"payload_b64", base64_encode(report->package)}};
    auto reply = post(hub, kPushRoute, headers, body, kBranchRoundTimeoutMs);
    // Only a connection failure ends the round here, skipping the pull. A non-2xx push reply still
    // goes on to the pull.
    if (!reply) return fail("Sin conexión al servidor Nube para sucursal: " + reply.error());
    // Anything but acceptance records nothing, so the same report goes
    // again next round.
    if (accepted(*reply)) write_quietly(db, {{"last_pushed_branch_fp", fp}, {"branch_last_sync_at", clock.now_rfc3339()}});
  }
  Json pull = {{"branch_code", s.local_code}, {"package_kind", "catalog_update"}, {"since_seq", s.catalog_seq}};
  auto reply = post(hub, kPullRoute, headers, pull, kBranchRoundTimeoutMs);
  // Pull problems are not round errors: an unreachable server, a refusal or an unreadable reply
  // all return success and leave the sequence as it was.
  if (!reply || !accepted(*reply)) return {};
  auto decoded = decode_pull_reply(reply->body);
  if (!decoded) return {};
  import_pulled(db, clock, *decoded, "branch_catalog_pull_seq", s.catalog_seq);
  return {};
}

// The head office's half: collect its branches' reports.
Done head_office_side(DbState& db, const Clock& clock, const RoundSetup& s) {
  // No branch_code is sent here, unlike the branch's pull, so the request asks for reports from
  // every branch of the store.
  Json pull = {{"package_kind", "branch_report"}, {"since_seq", s.report_seq}};
  auto reply = post(normalize_cloud_url(s.cloud_url), kPullRoute,
                    credentials(trim_text(s.store_code), trim_text(s.sync_token)), pull, kBranchRoundTimeoutMs);
  // Unlike the branch half's pull, a connection failure here is reported as the round's error.
  if (!reply) return fail("Sin conexión al servidor Nube de sucursales: " + reply.error());
  if (!accepted(*reply)) return {};
  auto decoded = decode_pull_reply(reply->body);
  if (!decoded) return {};
  import_pulled(db, clock, *decoded, "branch_report_pull_seq", s.report_seq);
  return {};
}

// A package already built and encoded, so it can be posted after the lock is released.
struct CatalogParcel {
  std::string branch_code;
  std::string payload_b64;
};

}  // namespace

// Worked: 3 sales with max id 17 and 1 voided, 2 registers with 1 closed, and a stock total of 42
// give "3:17:1|2:1|42". A failing query falls back to zeros, so the result is always defined.
std::string branch_change_fingerprint(const Connection& conn) {
  std::string sales =
      conn.query_text("SELECT COUNT(*) || ':' || COALESCE(MAX(id),0) || ':' || "
                      "COALESCE(SUM(CASE WHEN status='voided' THEN 1 ELSE 0 END),0) FROM sales")
          .value_or("0:0:0");
  std::string registers =
      conn.query_text("SELECT COUNT(*) || ':' || COALESCE(SUM(CASE WHEN status='closed' THEN 1 ELSE 0 END),0) "
                      "FROM cash_registers")
          .value_or("0:0");
  std::int64_t stock = conn.query_int("SELECT COALESCE(SUM(stock),0) FROM product_variants").value_or(0);
  return sales + "|" + registers + "|" + std::to_string(stock);
}

Outcome<CloudSyncStatusDto> connect_branch_cloud(DbState& db, const Clock& clock,
                                                 const ConnectBranchCloudInput& input) {
  const std::string address = normalize_cloud_url(input.cloud_url);
  // The store code is upper-cased before the probe and before it is stored, so the stored code
  // matches what was sent.
  const std::string code = upper_text(trim_text(input.hub_store_code));
  const std::string token = trim_text(input.hub_sync_token);
  if (address.empty() || code.empty() || token.empty()) return fail(kBranchHubBlankFieldsText);

  // The probe is a real pull with since_seq 0. It reuses the pull route to check the credentials
  // without changing anything on the server.
  Json probe = {{"package_kind", "catalog_update"}, {"since_seq", 0}};
  auto reply = post(address, kPullRoute, credentials(code, token), probe, kBranchProbeTimeoutMs);
  if (!reply) return fail("No se pudo contactar el servidor Nube " + address + ": " + reply.error());
  // The server's reply body is put into the message so the owner sees why the credentials were
  // refused.
  if (!accepted(*reply)) return fail("Código o Token de Matriz rechazado (" + reply->body + ")");

  {
    auto lock = db.lock();
    if (!lock) return fail(lock.error());
    const Connection& conn = lock->conn();
    // All six keys are written in one transaction; a failed write returns before commit, so no
    // partial setup is kept.
    auto tx = Transaction::begin(conn);
    if (!tx) return fail(tx.error());
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"branch_hub_enabled", "1"},
                                     {"branch_hub_url", address},
                                     {"branch_hub_code", code},
                                     {"branch_hub_token", token},
                                     {"last_pushed_branch_fp", ""},
                                     {"branch_catalog_pull_seq", "0"}}) {
      if (auto w = set_sync_meta(conn, key, value); !w) return fail(w.error());
    }
    if (auto c = tx->commit(); !c) return fail(c.error());
  }
  (void)run_branch_hub_round(db, clock);
  return read_cloud_sync_status(db);
}

Done run_branch_hub_round(DbState& db, const Clock& clock) {
  auto setup = read_round_setup(db);
  if (!setup) return fail(setup.error());
  const RoundSetup& s = *setup;
  // An installation can be both a branch and a head office. A failing branch half ends the round
  // before the head office's reports are pulled.
  if (s.hub_enabled && !trim_text(s.hub_url).empty() && !trim_text(s.hub_code).empty()) {
    if (auto done = branch_side(db, clock, s); !done) return done;
  }
  if (s.cloud_enabled && s.remote_branches > 0 && !trim_text(s.cloud_url).empty() &&
      !trim_text(s.store_code).empty()) {
    return head_office_side(db, clock, s);
  }
  return {};
}

Outcome<std::int64_t> push_branches_catalog_cloud(DbState& db, const Clock& clock) {
  std::vector<std::int64_t> branch_ids;
  std::string cloud_url, store_code, sync_token;
  bool enabled = false;
  {
    auto lock = db.lock();
    if (!lock) return fail(lock.error());
    const Connection& c = lock->conn();
    // The branch ids and the cloud settings are read together under one lock, so both come from
    // the same state.
    auto st = c.prepare("SELECT id FROM branches WHERE is_local = 0 ORDER BY id ASC");
    if (!st) return fail(st.error());
    while (true) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      branch_ids.push_back(st->get_int(0));
    }
    enabled = cloud_sync_enabled(c);
    cloud_url = sync_meta_get(c, "cloud_url").value_or("");
    store_code = sync_meta_get(c, "store_code").value_or("");
    sync_token = sync_meta_get(c, "sync_token").value_or("");
  }
  if (!enabled || trim_text(cloud_url).empty() || trim_text(store_code).empty()) {
    return fail(kCatalogPushNeedsCloudText);
  }
  // With no remote branches there is nothing to send and no request is made.
  if (branch_ids.empty()) return 0;

  std::vector<CatalogParcel> parcels;
  {
    auto lock = db.lock();
    if (!lock) return fail(lock.error());
    for (std::int64_t id : branch_ids) {
      auto built = build_catalog_update_package(lock->conn(), id);
      // A branch whose package cannot be built is skipped without error and does not count toward
      // the result.
      if (built) parcels.push_back({built->branch_code, base64_encode(built->package)});
    }
  }
  const std::string address = normalize_cloud_url(cloud_url);
  const Headers headers = credentials(trim_text(store_code), trim_text(sync_token));
  std::int64_t sent = 0;
  for (const CatalogParcel& p : parcels) {
    Json body = {{"branch_code", p.branch_code}, {"package_kind", "catalog_update"}, {"payload_b64", p.payload_b64}};
    auto reply = post(address, kPushRoute, headers, body, kCatalogPushTimeoutMs);
    // A connection failure stops the loop. Parcels posted before it stay sent, but their count is
    // lost because the failure is returned instead of the count.
    if (!reply) return fail("Error enviando catálogo a " + p.branch_code + ": " + reply.error());
    // The result counts only the 2xx replies; a refused parcel is neither retried nor reported.
    if (accepted(*reply)) ++sent;
  }
  return sent;
}

}  // namespace carbunex
