/*
 * Implements SyncStore over one SQLite connection: open creates the schema and prepares the four
 * statements every append reuses. create_store and append_events each wrap ingest in one
 * transaction; ingest numbers each new event, projects its stock changes into cloud_variant_stock
 * and advances stores.current_seq. Reads page events by server_seq and branch packages by their
 * per-kind seq, and stored_bytes sums a store's bytes. InPlaceBinder binds the per-event rows
 * without copying their texts, and run serves the one statement that takes owned parameters.
 */
#include "cloud_sync/sqlite_sync_store.h"

#include "cloud_sync/stock_move_batch.h"
#include "db/stored_json.h"

#include <system_error>

namespace carbunex::cloud_sync {

namespace {

// Run at every open; an existing file keeps its tables and rows.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS stores (
  store_code TEXT PRIMARY KEY,
  sync_token TEXT NOT NULL,
  store_name TEXT NOT NULL,
  current_seq INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS cloud_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  store_code TEXT NOT NULL REFERENCES stores(store_code) ON DELETE CASCADE,
  server_seq INTEGER NOT NULL,
  event_uuid TEXT NOT NULL,
  device_id TEXT NOT NULL,
  terminal_name TEXT NOT NULL,
  event_type TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE(store_code, event_uuid)
);
CREATE INDEX IF NOT EXISTS idx_cloud_events_seq ON cloud_events(store_code, server_seq);
CREATE TABLE IF NOT EXISTS cloud_variant_stock (
  store_code TEXT NOT NULL REFERENCES stores(store_code) ON DELETE CASCADE,
  variant_uuid TEXT NOT NULL,
  stock INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (store_code, variant_uuid)
);
CREATE TABLE IF NOT EXISTS cloud_branch_packages (
  store_code TEXT NOT NULL REFERENCES stores(store_code) ON DELETE CASCADE,
  branch_code TEXT NOT NULL,
  package_kind TEXT NOT NULL,
  seq INTEGER NOT NULL,
  payload_b64 TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (store_code, branch_code, package_kind)
);
-- Stores whose first events are still arriving in batches; a store leaves
-- this table when its provisioning device says the last batch is in.
CREATE TABLE IF NOT EXISTS provisioning_stores (
  store_code TEXT PRIMARY KEY REFERENCES stores(store_code) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_branch_packages_seq ON cloud_branch_packages(store_code, package_kind, seq);
)sql";

// Resets before binding so a statement left mid-step by an earlier call can take new values, and
// again after stepping so it holds no open step between calls; a bind failure comes back as is.
Done run(Statement& s, const std::vector<SqlParam>& params) {
  s.reset();
  if (auto b = s.bind_all(params); !b) return b;
  auto r = s.step();
  if (!r) return fail(r.error());
  s.reset();
  return {};
}

// The per-event statements bind the batch's texts in place: they outlive
// the step, so SQLite need not copy them (nor the caller build a list of
// owned parameters for every row).
class InPlaceBinder {
 public:
  // Resetting here readies a statement whatever state its last use left it in.
  explicit InPlaceBinder(Statement& s) : s_(s) { s_.reset(); }

  InPlaceBinder& text(std::string_view v) {
    if (rc_ == SQLITE_OK) {
      // Parameters are numbered from 1 in call order, so each chain must bind in the order of its
      // statement's ?N; after the first failure the rest are skipped and rc_ keeps that code for
      // run.
      rc_ = sqlite3_bind_text(s_.raw(), ++index_, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    }
    return *this;
  }
  InPlaceBinder& integer(std::int64_t v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(s_.raw(), ++index_, v);
    return *this;
  }

  // Steps once and leaves the statement reset, its bindings cleared.
  Done run(sqlite3* db) {
    if (rc_ != SQLITE_OK) {
      const char* m = sqlite3_errmsg(db);
      // The connection's message is used only when its current error code is the one the bind
      // returned; otherwise SQLite's generic text for rc_ is given.
      std::string msg = m != nullptr && *m != '\0' && sqlite3_errcode(db) == rc_ ? m : sqlite3_errstr(rc_);
      s_.reset();
      return fail(std::move(msg));
    }
    auto r = s_.step();
    // Reset before the result is checked, so a failed step still leaves the statement ready for
    // the next event.
    s_.reset();
    if (!r) return fail(r.error());
    return {};
  }

 private:
  Statement& s_;
  int index_ = 0;
  int rc_ = SQLITE_OK;
};

}  // namespace

Outcome<std::unique_ptr<SqliteSyncStore>> SqliteSyncStore::open(const std::filesystem::path& path) {
  // A bare file name has no folder to create.
  if (path.has_parent_path() && !path.parent_path().empty()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  auto conn = Connection::open(path.string());
  if (!conn) return fail(conn.error());
  // FULL makes every commit reach the disk before the reply that
  // acknowledges it; batches keep that to one sync per request.
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"}) {
    // foreign_keys is a per-connection setting, so every open turns it on; without it the
    // REFERENCES and ON DELETE CASCADE clauses are not enforced.
    if (auto r = conn->exec(pragma); !r) return fail(r.error());
  }
  if (auto r = conn->exec(kSchema); !r) return fail(r.error());

  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<SqliteSyncStore> store(new SqliteSyncStore(std::move(*conn)));
  struct Prepared {
    Statement* target;
    const char* sql;
  };
  // seed_stock_ leaves an existing row untouched, so a variant seen again keeps its projection.
  // move_stock_ reuses ?3 for both the new row and the update: stock 3 moved by -5 becomes MAX(0,
  // -2) = 0, and a later +5 gives 5.
  const Prepared statements[] = {
      {&store->insert_event_,
       "INSERT OR IGNORE INTO cloud_events (store_code, server_seq, event_uuid, device_id, terminal_name, "
       "event_type, payload_json, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
      {&store->update_seq_, "UPDATE stores SET current_seq = ?1 WHERE store_code = ?2"},
      {&store->seed_stock_,
       "INSERT OR IGNORE INTO cloud_variant_stock (store_code, variant_uuid, stock, updated_at) "
       "VALUES (?1, ?2, MAX(0, ?3), ?4)"},
      // A variant not projected yet starts from 0; clamped at 0 either way.
      {&store->move_stock_,
       "INSERT INTO cloud_variant_stock (store_code, variant_uuid, stock, updated_at) "
       "VALUES (?1, ?2, MAX(0, ?3), ?4) ON CONFLICT(store_code, variant_uuid) "
       "DO UPDATE SET stock = MAX(0, stock + ?3), updated_at = ?4"},
  };
  // A statement that fails to prepare returns before store does, and the half-built store is
  // destroyed with its connection.
  for (const auto& p : statements) {
    auto s = store->conn_.prepare(p.sql);
    if (!s) return fail(s.error());
    *p.target = std::move(*s);
  }
  return store;
}

// The EXISTS column turns membership in provisioning_stores into 0 or 1, read back as the record's
// provisioning flag.
Outcome<std::optional<StoreRecord>> SqliteSyncStore::find_store(const std::string& store_code) {
  auto s = conn_.prepare(
      "SELECT sync_token, store_name, current_seq, "
      "EXISTS (SELECT 1 FROM provisioning_stores p WHERE p.store_code = stores.store_code) "
      "FROM stores WHERE store_code = ?1");
  if (!s) return fail(s.error());
  if (auto b = s->bind_all({store_code}); !b) return fail(b.error());
  auto row = s->step();
  if (!row) return fail(row.error());
  // An unknown code is an empty result, not an error.
  if (!*row) return std::optional<StoreRecord>();
  return std::optional<StoreRecord>(
      StoreRecord{store_code, s->get_text(0), s->get_text(1), s->get_int(2), s->get_int(3) != 0});
}

Done SqliteSyncStore::write_stock(const std::string& store_code, StockChange::Kind kind,
                                  const std::string& variant_uuid, std::int64_t amount,
                                  const std::string& stamped_at) {
  // Both statements take the same four parameters in the same order, so one binding chain serves
  // either.
  Statement& s = kind == StockChange::Kind::seed ? seed_stock_ : move_stock_;
  return InPlaceBinder(s).text(store_code).text(variant_uuid).integer(amount).text(stamped_at).run(conn_.raw());
}

Outcome<std::vector<std::string>> SqliteSyncStore::ingest(const std::string& store_code, const EventBatch& batch,
                                                          std::int64_t& seq) {
  std::vector<std::string> acknowledged;
  acknowledged.reserve(batch.events.size());
  const std::int64_t seq_before = seq;
  // Stock changes are handed to moves, which writes them through write_stock with the batch's
  // stamp.
  StockMoveBatch moves([&](StockChange::Kind kind, const std::string& variant_uuid, std::int64_t amount) {
    return write_stock(store_code, kind, variant_uuid, amount, batch.stamped_at);
  });
  // Each event is offered the number seq + 1. A uuid this store already has is ignored by INSERT
  // OR IGNORE, takes no number and moves no stock, yet its acknowledged_uuid is still returned.
  // With seq 5 and a batch of new, repeat, new, the two new events get 6 and 7, and seq ends at 7.
  for (const BatchEvent& e : batch.events) {
    auto inserted = InPlaceBinder(insert_event_)
                        .text(store_code)
                        .integer(seq + 1)
                        .text(e.event_uuid)
                        .text(batch.device_id)
                        .text(batch.terminal_name)
                        .text(e.event_type)
                        .text(e.payload_json)
                        .text(e.created_at)
                        .run(conn_.raw());
    if (!inserted) return fail(inserted.error());
    // The count is read before moves.add, since any later insert or update on the connection would
    // replace it.
    if (sqlite3_changes(conn_.raw()) > 0) {
      ++seq;
      for (const StockChange& c : e.stock_changes) {
        if (auto r = moves.add(c); !r) return fail(r.error());
      }
    }
    acknowledged.push_back(e.acknowledged_uuid);
  }
  // Any change moves still holds is written here. A failure here, like any earlier one, returns
  // before the counter is written, and the caller's transaction is never committed.
  if (auto r = moves.flush(); !r) return fail(r.error());
  // An empty batch, or one made only of repeats, leaves current_seq unwritten.
  if (seq != seq_before) {
    if (auto r = run(update_seq_, {seq, store_code}); !r) return fail(r.error());
  }
  return acknowledged;
}

Outcome<std::int64_t> SqliteSyncStore::create_store(const StoreRecord& store, const std::string& created_at,
                                                    const EventBatch& first_events) {
  // The store row, the provisioning mark and the first events share one transaction, so a failure
  // at any step leaves no store behind. The returned number is the count of first events actually
  // stored, since seq starts at 0.
  auto tx = Transaction::begin(conn_);
  if (!tx) return fail(tx.error());
  auto inserted = conn_.execute(
      "INSERT INTO stores (store_code, sync_token, store_name, current_seq, created_at) VALUES (?1, ?2, ?3, 0, ?4)",
      {store.store_code, store.sync_token, store.store_name, created_at});
  if (!inserted) return fail(inserted.error());
  if (store.provisioning) {
    auto staged = conn_.execute("INSERT INTO provisioning_stores (store_code) VALUES (?1)", {store.store_code});
    if (!staged) return fail(staged.error());
  }
  std::int64_t seq = 0;
  if (auto r = ingest(store.store_code, first_events, seq); !r) return fail(r.error());
  if (auto c = tx->commit(); !c) return fail(c.error());
  return seq;
}

Outcome<AppendResult> SqliteSyncStore::append_events(const std::string& store_code, const EventBatch& batch,
                                                     const std::optional<std::string>& new_name) {
  auto tx = Transaction::begin(conn_);
  if (!tx) return fail(tx.error());
  // Read inside the transaction, so the counter cannot move under us.
  auto seq = conn_.query_int("SELECT current_seq FROM stores WHERE store_code = ?1", {store_code});
  if (!seq) return fail(seq.error());
  // ingest advances counter in place; its final value is what is returned as the store's current
  // sequence.
  std::int64_t counter = *seq;
  auto acknowledged = ingest(store_code, batch, counter);
  if (!acknowledged) return fail(acknowledged.error());
  if (new_name) {
    // A rename that fails is not worth losing the batch for.
    (void)conn_.execute("UPDATE stores SET store_name = ?1 WHERE store_code = ?2", {*new_name, store_code});
  }
  if (auto c = tx->commit(); !c) return fail(c.error());
  return AppendResult{std::move(*acknowledged), counter};
}

// Deleting a code that is not staged changes no row and still succeeds.
Done SqliteSyncStore::finish_provisioning(const std::string& store_code) {
  auto r = conn_.execute("DELETE FROM provisioning_stores WHERE store_code = ?1", {store_code});
  if (!r) return fail(r.error());
  return {};
}

Outcome<EventPage> SqliteSyncStore::read_events_after(const std::string& store_code, std::int64_t after_seq,
                                                      std::size_t limit) {
  auto s = conn_.prepare(
      "SELECT server_seq, event_uuid, device_id, terminal_name, event_type, payload_json, created_at, "
      "json_valid(payload_json) "
      "FROM cloud_events WHERE store_code = ?1 AND server_seq > ?2 ORDER BY server_seq ASC LIMIT ?3");
  if (!s) return fail(s.error());
  // One row more than asked for tells whether more follow.
  if (auto b = s->bind_all({store_code, after_seq, static_cast<std::int64_t>(limit) + 1}); !b) return fail(b.error());
  EventPage page;
  // The reservation is capped at 1024 so a large limit does not allocate up front.
  page.events.reserve(limit < 1024 ? limit : 1024);
  for (;;) {
    auto row = s->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    // With limit 2 and three rows after after_seq, the third row only sets has_more and is not
    // returned; with limit 0 the page is empty and has_more tells whether any row exists.
    if (page.events.size() == limit) {
      page.has_more = true;
      break;
    }
    // Stored by this server as compact JSON; text that does not read (a
    // file edited by hand) goes out as null rather than breaking the reply.
    std::string payload = s->get_text(5);
    // Column 7 is SQLite's json_valid of the stored text, handed to stored_json_reads along with
    // the text; when that returns false the payload goes out as null.
    if (!stored_json_reads(payload, s->get_int(7) == 1)) payload = "null";
    page.events.push_back(StoredEvent{s->get_int(0), s->get_text(1), s->get_text(2), s->get_text(3), s->get_text(4),
                                      std::move(payload), s->get_text(6)});
  }
  return page;
}

Outcome<std::vector<VariantStock>> SqliteSyncStore::variant_stocks(const std::string& store_code) {
  auto s = conn_.prepare("SELECT variant_uuid, stock FROM cloud_variant_stock WHERE store_code = ?1");
  if (!s) return fail(s.error());
  if (auto b = s->bind_all({store_code}); !b) return fail(b.error());
  std::vector<VariantStock> out;
  for (;;) {
    auto row = s->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    // The stock is narrowed to 32 bits; rows come in no set order.
    out.push_back(VariantStock{s->get_text(0), static_cast<std::int32_t>(s->get_int(1))});
  }
  return out;
}

// Counts a store's event texts plus its branch packages' payloads and branch codes; COALESCE makes
// a store with no rows count 0 rather than NULL. A payload holding "ñ" counts 2 bytes for it.
Outcome<std::int64_t> SqliteSyncStore::stored_bytes(const std::string& store_code) {
  // Bytes, not characters: the texts are measured as blobs.
  auto events = conn_.query_int(
      "SELECT COALESCE(SUM(length(CAST(payload_json AS BLOB)) + length(CAST(event_uuid AS BLOB)) + "
      "length(CAST(event_type AS BLOB)) + length(CAST(created_at AS BLOB)) + length(CAST(device_id AS BLOB)) + "
      "length(CAST(terminal_name AS BLOB))), 0) FROM cloud_events WHERE store_code = ?1",
      {store_code});
  if (!events) return fail(events.error());
  auto packages = conn_.query_int(
      "SELECT COALESCE(SUM(length(CAST(payload_b64 AS BLOB)) + length(CAST(branch_code AS BLOB))), 0) "
      "FROM cloud_branch_packages WHERE store_code = ?1",
      {store_code});
  if (!packages) return fail(packages.error());
  return *events + *packages;
}

Outcome<std::int64_t> SqliteSyncStore::put_branch_package(const std::string& store_code,
                                                          const std::string& branch_code,
                                                          const std::string& package_kind,
                                                          const std::string& payload_b64,
                                                          const std::string& updated_at) {
  auto tx = Transaction::begin(conn_);
  if (!tx) return fail(tx.error());
  auto top = conn_.query_int(
      "SELECT COALESCE(MAX(seq), 0) FROM cloud_branch_packages WHERE store_code = ?1 AND package_kind = ?2",
      {store_code, package_kind});
  if (!top) return fail(top.error());
  // The next seq is one past the highest of this kind across all the store's branches, read inside
  // the transaction; the upsert then gives that branch's single row the new seq and payload. With
  // branches A at 1 and B at 2, putting A again makes A 3, so a reader at since_seq 2 gets only A.
  const std::int64_t seq = *top + 1;
  auto put = conn_.execute(
      "INSERT INTO cloud_branch_packages (store_code, branch_code, package_kind, seq, payload_b64, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(store_code, branch_code, package_kind) "
      "DO UPDATE SET seq = excluded.seq, payload_b64 = excluded.payload_b64, updated_at = excluded.updated_at",
      {store_code, branch_code, package_kind, seq, payload_b64, updated_at});
  if (!put) return fail(put.error());
  if (auto c = tx->commit(); !c) return fail(c.error());
  return seq;
}

Outcome<std::vector<BranchPackage>> SqliteSyncStore::branch_packages_after(
    const std::string& store_code, const std::string& package_kind, const std::optional<std::string>& branch_code,
    std::int64_t since_seq) {
  // The branch filter changes the statement, so since_seq binds as ?4 or ?3 to match.
  auto s = branch_code ? conn_.prepare("SELECT seq, branch_code, package_kind, payload_b64, updated_at "
                                       "FROM cloud_branch_packages WHERE store_code = ?1 AND package_kind = ?2 "
                                       "AND branch_code = ?3 AND seq > ?4 ORDER BY seq ASC")
                       : conn_.prepare("SELECT seq, branch_code, package_kind, payload_b64, updated_at "
                                       "FROM cloud_branch_packages WHERE store_code = ?1 AND package_kind = ?2 "
                                       "AND seq > ?3 ORDER BY seq ASC");
  if (!s) return fail(s.error());
  auto bound = branch_code ? s->bind_all({store_code, package_kind, *branch_code, since_seq})
                           : s->bind_all({store_code, package_kind, since_seq});
  if (!bound) return fail(bound.error());
  std::vector<BranchPackage> out;
  for (;;) {
    auto row = s->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    out.push_back(BranchPackage{s->get_int(0), s->get_text(1), s->get_text(2), s->get_text(3), s->get_text(4)});
  }
  return out;
}

}  // namespace carbunex::cloud_sync
