/*
 * Implements the SyncService handlers on top of its SyncStore. Each handler trims the store code
 * and token, takes mu_ for all of its store work and checks the store and token. A push is turned
 * into an EventBatch by batch_of and checked against the StoreQuota with admit. After the append,
 * the handler either adds the measured bytes to the quota or makes it measure again. A store is
 * provisioned either in one call, or by begin_provision, add_initial_events and finish_provision,
 * which unfinished_store keeps to a store still marked provisioning.
 */
#include "cloud_sync/sync_service.h"

#include <sodium.h>

#include <array>
#include <chrono>

#include "base/sodium.h"
#include "base/text.h"
#include "base/uuid.h"
#include "cloud_sync/stock_effects.h"

namespace carbunex::cloud_sync {

namespace {

// Thirty-two characters, so the five low bits of a random byte pick any of them with equal chance.
constexpr const char* kStoreCodeAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
// After this many taken codes or failed lookups, new_store_code falls back to a code built from
// the clock.
constexpr int kStoreCodeAttempts = 20;

constexpr const char* kUnknownStore = "Código de tienda no encontrado en la nube.";
constexpr const char* kWrongStoreToken = "Token de sincronización incorrecto para esta tienda.";
constexpr const char* kWrongBranchToken = "Token de sincronización inválido.";
constexpr const char* kBadPushTarget = "Código o tipo de paquete de sucursal inválido.";
constexpr const char* kBadPullKind = "Tipo de paquete de sucursal inválido.";
constexpr const char* kStoreStillProvisioning =
    "La tienda todavía se está creando en la nube; intente de nuevo cuando termine su creación.";
constexpr const char* kStoreAlreadyWhole = "La tienda ya está creada en la nube.";

// Callers compare the trimmed kind; any other text is refused before the lock is taken.
bool is_package_kind(std::string_view kind) { return kind == "branch_report" || kind == "catalog_update"; }

// The stored form of a batch: blank uuids and types are left out (neither
// stored nor acknowledged, so the device keeps sending them).
EventBatch batch_of(const std::string& device_id, const std::string& terminal_name,
                    const std::vector<IncomingSyncEvent>& events, StockEffects effects, std::string stamped_at) {
  // The device and register names are trimmed, and stamped_at is server time, not the device's.
  EventBatch batch{trim_text(device_id), trim_text(terminal_name), std::move(stamped_at), {}};
  batch.events.reserve(events.size());
  for (const IncomingSyncEvent& e : events) {
    std::string uuid = trim_text(e.event_uuid);
    std::string type = trim_text(e.event_type);
    if (uuid.empty() || type.empty()) continue;
    // The acknowledged uuid stays untrimmed, so the device sees exactly what it sent. With the
    // replace handler, invalid UTF-8 in the payload is dumped without throwing.
    batch.events.push_back(BatchEvent{std::move(uuid), e.event_uuid, std::move(type),
                                      e.payload.dump(-1, ' ', false, Json::error_handler_t::replace), e.created_at,
                                      stock_changes_of(e.event_type, e.payload, effects)});
  }
  return batch;
}

// The name the last settings_upsert of the request gives the store, if any.
std::optional<std::string> renamed_by(const std::vector<IncomingSyncEvent>& events) {
  // A later settings_upsert overrides an earlier one, and a blank or non-string name is skipped.
  // With none, nullopt leaves the name alone.
  std::optional<std::string> name;
  for (const IncomingSyncEvent& e : events) {
    if (e.event_type != "settings_upsert" || !e.payload.is_object()) continue;
    auto it = e.payload.find("store_name");
    if (it == e.payload.end() || !it->is_string()) continue;
    std::string trimmed = trim_text(it->get<std::string>());
    if (!trimmed.empty()) name = std::move(trimmed);
  }
  return name;
}

// What a batch adds to its store, as stored_bytes() measures it.
std::int64_t bytes_of(const EventBatch& batch) {
  // Every event also counts the batch's device and register names, since they are stored with each
  // event. For example, 3 events of 88 bytes each, names included, give 264.
  std::int64_t n = 0;
  for (const BatchEvent& e : batch.events) {
    n += static_cast<std::int64_t>(e.payload_json.size() + e.event_uuid.size() + e.event_type.size() +
                                   e.created_at.size() + batch.device_id.size() + batch.terminal_name.size());
  }
  return n;
}

}  // namespace

bool same_secret(std::string_view a, std::string_view b) {
  // Only the length can show in the timing; the contents go through sodium_memcmp.
  if (a.size() != b.size()) return false;  // tokens have one length; only the contents are secret
  // Two empty texts are equal without calling sodium_memcmp.
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string random_store_code() {
  require_sodium();
  std::array<unsigned char, 6> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::string code = "STR-";
  // For example, byte 0x47 masks to 7, which is '9'.
  for (unsigned char b : bytes) code += kStoreCodeAlphabet[b & 0x1F];
  return code;
}

std::string SyncService::new_store_code() {
  for (int attempt = 0; attempt < kStoreCodeAttempts; ++attempt) {
    std::string candidate = random_store_code();
    auto found = store_->find_store(candidate);
    // Only a lookup that succeeded and found no store frees the candidate.
    if (found && !found->has_value()) return candidate;  // a failed lookup counts as taken
  }
  // For example, 1700000123 seconds gives "STR-123". This code is not looked up in the store.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
  return "STR-" + std::to_string(seconds % 1000000);
}

Outcome<ProvisionStoreResponse> SyncService::provision(const ProvisionStoreRequest& req) { return create(req, false); }

Outcome<ProvisionStoreResponse> SyncService::begin_provision(const ProvisionStoreRequest& req) {
  return create(req, true);
}

// in_batches marks the store provisioning, so sync refuses it until finish_provision.
Outcome<ProvisionStoreResponse> SyncService::create(const ProvisionStoreRequest& req, bool in_batches) {
  std::string name = trim_text(req.store_name);
  if (name.empty()) name = kDefaultStoreName;
  // The lock is taken before the code is chosen, so two creations cannot both find the same code
  // free.
  std::lock_guard<std::mutex> lock(mu_);
  StoreRecord store{new_store_code(), random_hex_token(), name, 0, in_batches};
  std::string now = clock_.now_rfc3339();
  EventBatch first = batch_of(req.device_id, req.terminal_name, req.initial_events, StockEffects::first_events, now);
  // A new store has no stored bytes, so the first batch alone is compared with the limit, without
  // admit.
  if (bytes_of(first) > quota_.limit()) return fail(quota_reached_text(quota_.limit()));
  // The store and its first events are created in one step, so a failure leaves neither behind.
  auto seq = store_->create_store(store, now, first);
  if (!seq) return fail(seq.error());
  return ProvisionStoreResponse{store.store_code, store.sync_token, store.store_name, *seq};
}

Outcome<SyncResponse> SyncService::sync(const SyncRequest& req, std::string_view store_code,
                                        std::string_view sync_token) {
  std::string code = trim_text(store_code);
  std::string token = trim_text(sync_token);
  std::lock_guard<std::mutex> lock(mu_);
  auto found = store_->find_store(code);
  if (!found || !found->has_value()) return fail(kUnknownStore);
  const StoreRecord& store = **found;
  // The token is checked before the provisioning state, so a wrong token learns nothing about the
  // store's progress.
  if (!same_secret(store.sync_token, token)) return fail(kWrongStoreToken);
  if (store.provisioning) return fail(kStoreStillProvisioning);

  SyncResponse reply;
  std::optional<std::string> new_name = renamed_by(req.events);
  EventBatch batch = batch_of(req.device_id, req.terminal_name, req.events, StockEffects::pushed, clock_.now_rfc3339());
  const std::int64_t incoming = bytes_of(batch);
  // The lambda lets the quota read the stored size from the store when it needs that figure.
  if (auto room = quota_.admit(code, incoming, [&] { return store_->stored_bytes(code); }); !room) {
    return fail(room.error());
  }
  auto appended = store_->append_events(code, batch, new_name);
  if (!appended) {
    // After a failed append the quota drops what it knows of this store and measures it again next
    // time.
    quota_.forget(code);
    return fail(appended.error());
  }
  // Events already stored add nothing: then the use is measured again.
  if (appended->current_seq - store.current_seq == static_cast<std::int64_t>(batch.events.size())) {
    quota_.added(code, incoming);
  } else {
    quota_.forget(code);
  }
  // The reply carries the name set by this request even before any reread.
  reply.store_name = new_name.value_or(store.store_name);
  reply.server_seq = appended->current_seq;
  reply.accepted_uuids = std::move(appended->acknowledged_uuids);

  // From here on the push is stored: a failed read is reported, and the
  // device's next push is acknowledged again without storing anything twice.
  auto page = store_->read_events_after(code, req.last_pulled_seq, kEventsPerReply);
  if (!page) return fail(page.error());
  reply.has_more = page->has_more;
  reply.events = std::move(page->events);
  // Stocks go out on a first pull, and whenever events came back or were acknowledged; otherwise
  // the reply leaves them empty.
  if (req.last_pulled_seq == 0 || !reply.events.empty() || !reply.accepted_uuids.empty()) {
    auto stocks = store_->variant_stocks(code);
    if (!stocks) return fail(stocks.error());
    reply.variant_stocks = std::move(*stocks);
  }
  return reply;
}

// Takes no lock: its callers already hold mu_.
Outcome<StoreRecord> SyncService::unfinished_store(std::string_view store_code, std::string_view sync_token) {
  auto found = store_->find_store(trim_text(store_code));
  if (!found || !found->has_value()) return fail(kUnknownStore);
  if (!same_secret((*found)->sync_token, trim_text(sync_token))) return fail(kWrongStoreToken);
  // A store already made whole is refused, so steps cannot be added after finish_provision.
  if (!(*found)->provisioning) return fail(kStoreAlreadyWhole);
  return **found;
}

Outcome<std::int64_t> SyncService::add_initial_events(const ProvisionStoreRequest& req, std::string_view store_code,
                                                      std::string_view sync_token) {
  std::lock_guard<std::mutex> lock(mu_);
  auto store = unfinished_store(store_code, sync_token);
  if (!store) return fail(store.error());
  // The same first-event stock effects as create, so only product snapshots seed the projection.
  EventBatch batch = batch_of(req.device_id, req.terminal_name, req.initial_events, StockEffects::first_events,
                              clock_.now_rfc3339());
  // A store's history counts against its quota like any later push.
  const std::string& code = store->store_code;
  const std::int64_t incoming = bytes_of(batch);
  if (auto room = quota_.admit(code, incoming, [&] { return store_->stored_bytes(code); }); !room) {
    return fail(room.error());
  }
  auto appended = store_->append_events(code, batch, std::nullopt);
  if (!appended) {
    quota_.forget(code);
    return fail(appended.error());
  }
  // Events already stored add nothing: then the use is measured again.
  if (appended->current_seq - store->current_seq == static_cast<std::int64_t>(batch.events.size())) {
    quota_.added(code, incoming);
  } else {
    quota_.forget(code);
  }
  return appended->current_seq;
}

Outcome<std::int64_t> SyncService::finish_provision(std::string_view store_code, std::string_view sync_token) {
  std::lock_guard<std::mutex> lock(mu_);
  auto store = unfinished_store(store_code, sync_token);
  if (!store) return fail(store.error());
  if (auto done = store_->finish_provisioning(store->store_code); !done) return fail(done.error());
  // The sequence read before finishing; finishing adds no events.
  return store->current_seq;
}

// Takes no lock: its callers hold mu_. The unknown-store message names the trimmed code.
Outcome<std::string> SyncService::verify_store_token(std::string_view store_code, std::string_view sync_token) {
  std::string code = trim_text(store_code);
  auto found = store_->find_store(code);
  if (!found || !found->has_value()) return fail("Tienda '" + code + "' no registrada en Cloud Sync.");
  if (!same_secret((*found)->sync_token, trim_text(sync_token))) return fail(kWrongBranchToken);
  return code;
}

Outcome<std::int64_t> SyncService::push_branch_package(const BranchPushRequest& req, std::string_view store_code,
                                                       std::string_view sync_token) {
  std::string branch = trim_text(req.branch_code);
  std::string kind = trim_text(req.package_kind);
  // The branch and kind are checked before the lock and the token, so a malformed push is refused
  // without any store work.
  if (branch.empty() || !is_package_kind(kind)) return fail(kBadPushTarget);
  std::lock_guard<std::mutex> lock(mu_);
  auto code = verify_store_token(store_code, sync_token);
  if (!code) return fail(code.error());
  // Counted as the base64 text plus the branch code, the parts stored_bytes counts for a package.
  const auto incoming = static_cast<std::int64_t>(req.payload_b64.size() + branch.size());
  if (auto room = quota_.admit(*code, incoming, [&] { return store_->stored_bytes(*code); }); !room) {
    return fail(room.error());
  }
  // The package replaces its branch's previous one: measured again next time.
  quota_.forget(*code);
  return store_->put_branch_package(*code, branch, kind, req.payload_b64, clock_.now_rfc3339());
}

Outcome<BranchPullResponse> SyncService::pull_branch_packages(const BranchPullRequest& req,
                                                              std::string_view store_code,
                                                              std::string_view sync_token) {
  std::string kind = trim_text(req.package_kind);
  if (!is_package_kind(kind)) return fail(kBadPullKind);
  std::lock_guard<std::mutex> lock(mu_);
  auto code = verify_store_token(store_code, sync_token);
  if (!code) return fail(code.error());
  std::optional<std::string> branch;
  // A missing or blank branch code asks for the packages of all branches.
  if (req.branch_code) {
    std::string trimmed = trim_text(*req.branch_code);
    if (!trimmed.empty()) branch = std::move(trimmed);
  }
  auto packages = store_->branch_packages_after(*code, kind, branch, req.since_seq);
  if (!packages) return fail(packages.error());
  // max_seq starts at since_seq, so an empty result echoes it back. For example, since 7 with
  // packages at 9 and 12 gives 12.
  BranchPullResponse reply{req.since_seq, std::move(*packages)};
  for (const BranchPackage& p : reply.packages) reply.max_seq = std::max(reply.max_seq, p.seq);
  return reply;
}

}  // namespace carbunex::cloud_sync
