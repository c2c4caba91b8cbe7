#include "sync/sync_cycle.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "base/time_text.h"
#include "db/relaxed_durability.h"
#include "db/row_records.h"
#include "db/stored_json.h"
#include "sync/apply_events.h"
#include "sync/cloud_http.h"
#include "sync/cloud_wire.h"
#include "sync/join_mark.h"
#include "sync/round_gate.h"
#include "sync/set_aside_events.h"
#include "sync/stock_reconcile.h"

namespace carbunex {

namespace {

constexpr const char* kNotConfiguredText = "La sincronización en la nube no está configurada todavía.";
constexpr int kBatchSize = 200;

struct RoundSetup {
  CloudAddress address;
  std::string store_code;
  std::string sync_token;
  std::string device_id;
  std::string terminal_name;
  std::int64_t last_pulled_seq = 0;
  // Set while a join is under way (also one cut short by a kill): the
  // round is the join's round until the store's log is all in.
  std::optional<SeededOwner> join;
};

// What ended an exchange: a text, and when a pulled event could not be
// applied, that event (the round counts its failure).
struct ExchangeFault {
  std::string text;
  std::optional<PulledCloudEvent> event;
};

void store_last_error(DbState& db, const std::string& message) {
  auto lock = db.lock();
  if (!lock) return;
  (void)set_sync_meta(lock->conn(), "last_error", message);
}

Outcome<RoundSetup> prepare(DbState& db) {
  RoundSetup s;
  bool enabled = false;
  std::string url;
  {
    auto lock = db.lock();
    if (!lock) return fail(lock.error());
    const Connection& conn = lock->conn();
    enabled = cloud_sync_enabled(conn);
    url = sync_meta_get(conn, "cloud_url").value_or("");
    s.store_code = sync_meta_get(conn, "store_code").value_or("");
    s.sync_token = sync_meta_get(conn, "sync_token").value_or("");
    s.device_id = ensure_device_id(conn);
    s.terminal_name = sync_terminal_name(conn);
    s.last_pulled_seq = last_pulled_seq(conn);
    s.join = pending_join(conn);
  }
  if (!enabled || trim_text(url).empty() || trim_text(s.store_code).empty()) return fail(kNotConfiguredText);
  auto address = parse_cloud_address(normalize_cloud_url(url));
  if (!address) {
    // A request the client cannot send fails as one that got no answer.
    std::string message = "Sin conexión al servidor Nube: " + address.error();
    store_last_error(db, message);
    return fail(message);
  }
  s.address = std::move(*address);
  return s;
}

// One batch of the outbox, and the row id of each event (the pending
// effects are kept by id).
struct Batch {
  std::vector<OutboxEnvelope> events;
  std::vector<std::int64_t> ids;
  bool empty() const { return events.empty(); }
};

// An outbox row as it is read for a batch.
struct OutboxRow {
  std::string event_uuid;
  std::string event_type;
  std::string payload_json;
  std::string created_at;
  std::int64_t id = 0;
  std::int64_t payload_valid = 0;  // json_valid's answer
};
constexpr auto fields(const OutboxRow*) {
  using R = OutboxRow;
  return record("OutboxRow", field("event_uuid", &R::event_uuid), field("event_type", &R::event_type),
                field("payload_json", &R::payload_json), field("created_at", &R::created_at), field("id", &R::id),
                field("payload_valid", &R::payload_valid));
}

Outcome<Batch> read_batch(DbState& db) {
  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  Batch batch;
  batch.events.reserve(kBatchSize);
  batch.ids.reserve(kBatchSize);
  // A row that cannot be read is passed over.
  auto read = for_each_record<OutboxRow>(
      lock->conn(),
      "SELECT event_uuid, event_type, payload_json, created_at, id, json_valid(payload_json) AS payload_valid\n"
      "         FROM sync_outbox WHERE synced_at IS NULL ORDER BY id ASC LIMIT 200",
      {},
      [&](OutboxRow&& r) {
        // A payload that does not read as JSON goes as null rather than
        // making the whole request unreadable.
        if (!stored_json_reads(r.payload_json, r.payload_valid == 1)) r.payload_json = "null";
        batch.events.push_back(
            {std::move(r.event_uuid), std::move(r.event_type), std::move(r.payload_json), std::move(r.created_at)});
        batch.ids.push_back(r.id);
      },
      {}, DamagedRow::skip);
  if (!read) return fail(read.error());
  return batch;
}

// Position in the batch of each event sent, by uuid; the views point into
// the batch, which outlives the index.
using SentIndex = std::unordered_map<std::string_view, std::size_t>;

SentIndex index_of(const Batch& batch) {
  SentIndex sent;
  sent.reserve(batch.events.size());
  for (std::size_t i = 0; i < batch.events.size(); ++i) sent.emplace(batch.events[i].event_uuid, i);
  return sent;
}

bool outbox_holds(const Connection& conn, const std::string& event_uuid) {
  auto n = conn.query_int("SELECT COUNT(*) FROM sync_outbox WHERE event_uuid = ?1", {event_uuid});
  return n && *n > 0;
}

// The transaction of one exchange (steps in the order the cycle promises).
std::optional<ExchangeFault> commit_exchange(const Connection& conn, const Clock& clock, const RoundSetup& setup,
                                             bool joining,
                                             const Batch& batch, const SentIndex& sent, const CloudSyncResp& resp,
                                             PendingEffects& effects, std::int64_t& next_seq, std::int64_t& marked) {
  const std::string now = clock.now_rfc3339();
  auto tx = Transaction::begin(conn);
  if (!tx) return ExchangeFault{tx.error(), std::nullopt};

  {
    auto mark = conn.prepare("UPDATE sync_outbox SET synced_at = ?1 WHERE event_uuid = ?2 AND synced_at IS NULL");
    if (!mark) return ExchangeFault{mark.error(), std::nullopt};
    for (const auto& uuid : resp.accepted_uuids) {
      mark->reset();
      if (auto b = mark->bind_all({now, uuid}); !b) return ExchangeFault{b.error(), std::nullopt};
      if (auto r = mark->step(); !r) return ExchangeFault{r.error(), std::nullopt};
      if (sqlite3_changes(conn.raw()) == 0) continue;
      ++marked;
      // An accepted event no longer rides on top of the server's stock.
      if (auto it = sent.find(uuid); it != sent.end()) {
        const OutboxEnvelope& e = batch.events[it->second];
        effects.forget(batch.ids[it->second], e.event_type, e.payload_json);
      } else {
        effects.valid = false;  // not one of ours to subtract: count again
      }
    }
  }

  if (joining) {
    auto sales = conn.query_int("SELECT COUNT(*) FROM sales");
    auto products = conn.query_int("SELECT COUNT(*) FROM products");
    if (sales.value_or(0) == 0 && products.value_or(0) == 0) {
      (void)conn.execute("DELETE FROM sync_outbox");
      effects.valid = false;
    }
  }

  const auto set_aside = set_aside_event_uuids(conn);
  const std::unordered_set<std::string> aside(set_aside.begin(), set_aside.end());
  PulledEventApplier applier(conn, local_branch_code(conn));
  if (setup.join) applier.replace_seeded_owner(*setup.join);
  for (const auto& e : resp.events) {
    if (!e.event_uuid.empty() && aside.contains(e.event_uuid)) continue;
    // This device's own events are already in its tables, and the outbox
    // says which they are. An event that carries this device's id but is
    // not in the outbox comes from another machine restored from the same
    // backup (or from before this one's restore): it is applied.
    if (!joining && e.device_id == setup.device_id && (sent.contains(e.event_uuid) || outbox_holds(conn, e.event_uuid))) {
      continue;
    }
    if (auto r = applier.apply(e, joining); !r) return ExchangeFault{r.error(), e};
  }

  if (!resp.variant_stocks.empty()) {
    effects.catch_up(conn);
    reconcile_stock(conn, resp.variant_stocks, effects.deltas);
  }

  if (setup.join && !resp.has_more) {
    if (auto cleared = clear_join_mark(conn); !cleared) return ExchangeFault{cleared.error(), std::nullopt};
  }

  next_seq = (resp.has_more && !resp.events.empty()) ? resp.events.back().server_seq : resp.server_seq;
  for (auto [key, value] : {std::pair<const char*, std::string>{"last_pulled_seq", std::to_string(next_seq)},
                            {"last_sync_at", now},
                            {"last_error", ""}}) {
    if (auto w = set_sync_meta(conn, key, value); !w) return ExchangeFault{w.error(), std::nullopt};
  }
  if (auto c = tx->commit(); !c) return ExchangeFault{c.error(), std::nullopt};
  return std::nullopt;
}

RoundResult run_round(DbState& db, const Clock& clock, bool first_join) {
  auto setup = prepare(db);
  if (!setup) return fail(setup.error());
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"X-Store-Code", trim_text(setup->store_code)},
      {"X-Sync-Token", trim_text(setup->sync_token)},
      {"Content-Type", "application/json"},
  };
  std::int64_t seq = setup->last_pulled_seq;
  PendingEffects effects;  // kept in step with the committed exchanges

  while (true) {
    auto batch = read_batch(db);
    if (!batch) return fail(batch.error());
    // The lock is free from here until the reply is in.
    std::string body = sync_request_body(setup->device_id, batch->events, seq, setup->terminal_name);
    auto reply = cloud_request(setup->address, "POST", "/api/v1/sync", headers, body, kSyncRequestTimeoutMs);
    if (!reply) {
      std::string message = "Sin conexión al servidor Nube: " + reply.error();
      store_last_error(db, message);
      return fail(message);
    }
    if (reply->status < 200 || reply->status > 299) {
      std::string message = reply->status == kHttpPayloadTooLarge ? too_large_text(body.size())
                                                                  : "Error de sincronización (" + reply->body + ")";
      store_last_error(db, message);
      return fail(message);
    }
    // The events of this batch come straight back in the reply; the
    // exchange passes them over (below), so their payloads are not even
    // built. A joining exchange applies this device's events too.
    const bool joining = (first_join || setup->join.has_value()) && seq == 0;
    const SentIndex sent = index_of(*batch);
    PassedOverEvent passed_over;
    if (!joining && !sent.empty()) {
      passed_over = [&](std::string_view device_id, std::string_view event_uuid) {
        return device_id == setup->device_id && sent.contains(event_uuid);
      };
    }
    auto resp = decode_cloud_sync_resp(reply->body, passed_over);
    if (!resp) return fail("Error leyendo respuesta Cloud Sync: " + resp.error());

    std::int64_t next_seq = seq;
    std::int64_t marked = 0;
    {
      auto lock = db.lock();
      if (!lock) return fail(lock.error());
      const Connection& conn = lock->conn();
      // An exchange lost to a power cut is redone by the next round: the
      // server keeps what it acknowledged and sends it again, and the
      // exchange's marks, events and sequence go in one transaction. So it
      // need not wait for the disk, which is half the time of a push.
      RelaxedDurability relaxed(conn);
      if (auto fault = commit_exchange(conn, clock, *setup, joining, *batch, sent, *resp, effects, next_seq, marked)) {
        // The transaction is rolled back: the acknowledged events stay
        // pending and last_pulled_seq stays where it was. The pending
        // effects were changed along with it, so they are counted again.
        effects.valid = false;
        if (!fault->event) return fail(fault->text);
        // A pulled event that does not apply: its text is kept for the
        // status; after three rounds it is set aside and the round goes on
        // without it, so one bad event never stops sync for good.
        FailedEvent failed{fault->event->event_uuid, fault->event->event_type, fault->event->server_seq,
                           pulled_event_json(*fault->event), fault->text};
        auto aside = record_apply_failure(conn, failed, clock.now_rfc3339());
        (void)set_sync_meta(conn, "last_error", fault->text);
        if (!aside || !*aside || failed.event_uuid.empty()) return fail(fault->text);
        continue;  // the same exchange again, this time without the event
      }
    }
    seq = next_seq;
    if (!resp->has_more) setup->join.reset();

    std::int64_t pending = 0;
    {
      auto lock = db.lock();
      if (!lock) return fail(lock.error());
      pending = lock->conn()
                    .query_int("SELECT EXISTS (SELECT 1 FROM sync_outbox WHERE synced_at IS NULL)")
                    .value_or(0);
    }
    if (pending == 0 && !resp->has_more) break;
    // A pass that sent nothing the server acknowledged, with nothing more to
    // pull, would only repeat itself (a server that refuses what it cannot
    // read, a row the batch cannot read): the round ends there and the
    // rows wait for the next round.
    if (!resp->has_more && marked == 0) break;
  }
  return read_cloud_sync_status(db);
}

}  // namespace

Outcome<CloudSyncStatusDto> run_sync_round(DbState& db, const Clock& clock, bool first_join) {
  return run_one_round_at_a_time(db.db_path(), first_join, [&] { return run_round(db, clock, first_join); });
}

Outcome<CloudSyncStatusDto> run_sync_round(DbState& db, bool first_join) {
  return run_sync_round(db, system_clock(), first_join);
}

}  // namespace carbunex
