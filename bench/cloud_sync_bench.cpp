// The sync server's event exchange over loopback: pushing batches of 400
// events and pulling pages of 400, each next to a bare SQLite transaction
// inserting the same rows into the same table (same journal and sync
// settings), which is the floor a push is compared with. The pull fixture
// also reports the size of the database per 100,000 events.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cloud_sync/sqlite_sync_store.h"
#include "cloud_sync/sync_http.h"
#include "db/sqlite.h"
#include "platform/net/http_client.h"

namespace {

using namespace carbunex;
using namespace carbunex::cloud_sync;

// Each push carries 400 events with consecutive event_uuid numbers, and each pull advances its
// cursor by this same step.
constexpr int kBatch = 400;
// The pull fixture pushes 100,000 / 400 = 250 batches before timing starts, and the size counter
// is scaled by 100,000 / kPrefilled (exactly 1 here).
constexpr int kPrefilled = 100'000;

// The folder name carries the process id and a process-wide counter, so two hubs with the same
// name, or two runs side by side, never share a folder: the second "push" folder in process 4242
// is carbunex-sync-bench-4242-push1.
std::filesystem::path fresh_dir(const char* name) {
  static std::atomic<int> n{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("carbunex-sync-bench-" + std::to_string(::getpid()) + "-" + name + std::to_string(n++));
  std::filesystem::create_directories(dir);
  return dir;
}

// A sale as a register pushes it: about 330 bytes of payload.
Json sale_payload(long long n) {
  // Adding 100000000000 keeps the last uuid group at 12 digits for any n below 900,000,000,000;
  // item variant ids cycle through 500 values, the second offset by 7.
  return {{"sale_uuid", "5b0c3a4e-1f2d-4c6b-9a8e-" + std::to_string(100000000000LL + n)},
          {"ticket_number", "T-" + std::to_string(n)},
          {"total_usd", 42.5},
          {"bcv_rate_applied", 36.2},
          {"items", {{{"variant_uuid", "v-" + std::to_string(n % 500)}, {"qty", 1}, {"unit_price_usd", 21.25}},
                     {{"variant_uuid", "v-" + std::to_string((n + 7) % 500)}, {"qty", 1}, {"unit_price_usd", 21.25}}}}};
}

// Builds events first to first+399; the uuids stay distinct across calls only because callers
// advance next_event by kBatch after each call.
std::string batch_body(long long first, long long last_pulled) {
  Json events = Json::array();
  for (long long i = first; i < first + kBatch; ++i) {
    events.push_back({{"event_uuid", "ev-" + std::to_string(i)},
                      {"event_type", "sale_completed"},
                      {"created_at", "2026-03-01T10:00:00.123+00:00"},
                      {"payload", sale_payload(i)}});
  }
  return Json{{"device_id", "bench"}, {"terminal_name", "Caja 1"}, {"last_pulled_seq", last_pulled},
              {"events", events}}
      .dump();
}

// Owns a temporary folder, a sync server on a loopback port, and the store code and token obtained
// by provisioning; the destructor undoes all of it.
struct Hub {
  std::filesystem::path dir;
  std::unique_ptr<SyncServer> server;
  std::string code, token;
  long long next_event = 0;

  // Any failed step returns early and leaves code empty, so ready() is false; sync() dereferences
  // server, so callers must check ready() first. Port 0 lets the system pick a free port, read
  // back through port().
  explicit Hub(const char* name) : dir(fresh_dir(name)) {
    auto db = open_sync_db(dir / "hub.db");
    if (!db) return;
    auto s = SyncServer::start("127.0.0.1", 0, *db);
    if (!s) return;
    server = std::move(*s);
    auto r = http_request("127.0.0.1", server->port(), "POST", "/api/v1/stores/provision", {},
                          R"({"store_name":"Bench","device_id":"bench","terminal_name":"Caja 1"})");
    if (!r || r->status != 200) return;
    Json body = Json::parse(r->body);
    code = body["store_code"];
    token = body["sync_token"];
  }
  // Stops the server before deleting its folder; the error_code overload keeps remove_all from
  // throwing in a destructor.
  ~Hub() {
    if (server) server->stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  bool ready() const { return !code.empty(); }

  // Each call opens a new loopback request carrying the provisioned store code and token as
  // headers.
  Outcome<HttpClientReply> sync(const std::string& body) const {
    return http_request("127.0.0.1", server->port(), "POST", "/api/v1/sync",
                        {{"X-Store-Code", code}, {"X-Sync-Token", token}}, body);
  }
};

// Only the HTTP round trip and the server's handling are timed; building the 400-event body
// happens with timing paused.
void BM_PushBatchOf400(benchmark::State& state) {
  Hub hub("push");
  if (!hub.ready()) return state.SkipWithError("hub did not start");
  for (auto _ : state) {
    state.PauseTiming();
    std::string body = batch_body(hub.next_event, 1LL << 60);  // nothing to pull back
    // Moves the next batch past these 400 uuids, so no event_uuid repeats across iterations.
    hub.next_event += kBatch;
    state.ResumeTiming();
    auto r = hub.sync(body);
    // SkipWithError marks the run as failed, and the return leaves the loop at once.
    if (!r || r->status != 200) return state.SkipWithError("push failed");
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
// Wall-clock time is used because the work runs on the server's threads, not on the benchmark
// thread's CPU.
BENCHMARK(BM_PushBatchOf400)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PullPageOf400(benchmark::State& state) {
  Hub hub("pull");
  if (!hub.ready()) return state.SkipWithError("hub did not start");
  // The prefill runs before the timed loop, so pushing 250 batches never counts toward pull time.
  for (int i = 0; i < kPrefilled / kBatch; ++i) {
    auto r = hub.sync(batch_body(hub.next_event, 1LL << 60));
    hub.next_event += kBatch;
    if (!r || r->status != 200) return state.SkipWithError("prefill failed");
  }
  {
    // Everything in the main file, as a hub that has been running a while.
    auto conn = Connection::open((hub.dir / "hub.db").string());
    // TRUNCATE moves the WAL contents into the main file and empties the WAL, so the size sum
    // below counts the stored data once.
    if (conn) (void)conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  std::uintmax_t bytes = 0;
  // Sums every file directly in the hub folder, including any WAL or shared-memory files left open
  // by the running server.
  for (const auto& f : std::filesystem::directory_iterator(hub.dir)) bytes += f.file_size();
  long long after = 0;
  for (auto _ : state) {
    // The body carries no events, only a cursor, from a device id that differs from the pusher's.
    auto r = hub.sync(Json{{"device_id", "other"}, {"terminal_name", "Caja 2"}, {"last_pulled_seq", after}}.dump());
    if (!r || r->status != 200) return state.SkipWithError("pull failed");
    // The modulus is 100,000 - 400 = 99,600, so the cursor runs 0, 400, …, 99,200 and then wraps
    // back to 0 (99,200 + 400 = 99,600).
    after = (after + kBatch) % (kPrefilled - kBatch);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  // Bytes are converted to MB and scaled by 100,000 / kPrefilled; with kPrefilled at 50,000 the
  // factor would be 2.
  state.counters["db_MB_per_100k_events"] = static_cast<double>(bytes) / 1e6 * (100'000.0 / kPrefilled);
}
BENCHMARK(BM_PullPageOf400)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same 400 rows in one transaction on the same schema and
// settings, with nothing around them (no HTTP, no JSON, no stock moves).
void BM_BareSqliteInsert400(benchmark::State& state) {
  auto dir = fresh_dir("bare");
  {
    auto store = SqliteSyncStore::open(dir / "bare.db");  // the same schema and pragmas
    if (!store) return state.SkipWithError(store.error().c_str());
    const Connection& conn = (*store)->connection();
    (void)conn.exec("INSERT INTO stores VALUES ('STR-BENCH', 't', 'Bench', 0, 'now')");
    auto insert = conn.prepare(
        "INSERT INTO cloud_events (store_code, server_seq, event_uuid, device_id, terminal_name, event_type, "
        "payload_json, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (!insert) return state.SkipWithError(insert.error().c_str());
    // seq carries over between iterations, so server_seq and event_uuid keep growing; the first
    // row gets 1.
    long long seq = 0;
    for (auto _ : state) {
      state.PauseTiming();
      std::vector<std::string> payloads;
      payloads.reserve(kBatch);
      for (int i = 0; i < kBatch; ++i) payloads.push_back(sale_payload(seq + i).dump());
      state.ResumeTiming();
      // All 400 inserts commit together, one transaction per batch, the same grouping as one push.
      auto tx = Transaction::begin(conn);
      for (int i = 0; i < kBatch; ++i) {
        ++seq;
        // The prepared statement is reused, so it must be reset after the previous step before new
        // values are bound.
        insert->reset();
        (void)insert->bind_all({"STR-BENCH", seq, "ev-" + std::to_string(seq), "bench", "Caja 1", "sale_completed",
                                payloads[static_cast<std::size_t>(i)], "2026-03-01T10:00:00.123+00:00"});
        (void)insert->step();
      }
      (void)tx->commit();
    }
  }
  // Runs after the block has closed the store, so the database files are released before the
  // folder is removed.
  state.SetItemsProcessed(state.iterations() * kBatch);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_BareSqliteInsert400)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
