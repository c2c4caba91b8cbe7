// The sync client at volume: 100,000 events pushed by one register through
// the whole round (outbox read, request, the sync server on 127.0.0.1,
// acknowledgement) and pulled and applied by another (sales with a line and
// a payment, and the stock reconciliation). Each side is reported as events
// per second next to bare SQLite inserts of the same rows in the same store
// database settings and the same transaction sizes (the outbox rows for the
// push, the sales rows for the pull), measured in the same run; and the
// push next to its bare writes on both sides (the server's event rows and
// the device's outbox marks).
// CARBUNEX_SYNC_BENCH_EVENTS changes the volume.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/open_database.h"
#include "cloud_sync/sqlite_sync_store.h"
#include "base/uuid.h"
#include "sync/apply_events.h"
#include "sync/set_aside_events.h"
#include "sync/sync_cycle.h"
#include "sync/sync_test_support.h"

namespace {

using namespace carbunex;

int event_count() {
  const char* v = std::getenv("CARBUNEX_SYNC_BENCH_EVENTS");
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 100'000;
}

std::filesystem::path fresh_dir(const char* name) {
  static std::atomic<int> n{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("carbunex-sync-client-bench-" + std::to_string(::getpid()) + "-" + name + std::to_string(n++));
  std::filesystem::create_directories(dir);
  return dir;
}

constexpr const char* kAt = "2026-03-01T10:00:00.123+00:00";

// A sale as a register records it: one line of variant V1, paid in dollars.
std::string sale_payload(int n) {
  Json p = {{"sync_uuid", "s-" + std::to_string(n)},
            {"ticket_number", "T-" + std::to_string(n)},
            {"register_uuid", "R1"},
            {"cashier_uuid", "U1"},
            {"total_usd", 21.25},
            {"total_bs", 771.0},
            {"bcv_rate_applied", 36.2},
            {"items", {{{"variant_uuid", "V1"}, {"qty", 1}, {"product_name", "Jean"}, {"unit_price_usd", 21.25},
                        {"line_total_usd", 21.25}}}},
            {"payments", {{{"method", "efectivo_usd"}, {"currency", "USD"}, {"amount_original", 21.25},
                           {"amount_usd_eq", 21.25}}}}};
  return p.dump();
}

struct Device {
  std::filesystem::path dir = fresh_dir("device");
  std::unique_ptr<DbState> db;
  std::string error;
  Device() {
    auto opened = open_database_in(dir);
    if (!opened) error = opened.error();
    else db = std::move(*opened);
  }
  ~Device() {
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// The store both registers share: the product, the cashier and the
// register every sale names.
Done seed_store(const Connection& c) {
  const PulledCloudEvent events[] = {
      {1, "e-p", "x", "Caja", "product_upsert",
       Json{{"sync_uuid", "P1"}, {"name", "Jean"}, {"variants", {{{"sync_uuid", "V1"}, {"sku", "J-1"}, {"stock", 0}}}}},
       kAt},
      {2, "e-u", "x", "Caja", "user_upsert", Json{{"sync_uuid", "U1"}, {"full_name", "Ana"}, {"role", "cashier"}}, kAt},
      {3, "e-r", "x", "Caja", "register_opened", Json{{"sync_uuid", "R1"}, {"opened_by_uuid", "U1"}}, kAt},
  };
  for (const auto& e : events) {
    if (auto r = apply_pulled_event(c, e, false); !r) return r;
  }
  return {};
}

Done fill_outbox(const Connection& c, int n) {
  auto tx = Transaction::begin(c);
  if (!tx) return fail(tx.error());
  auto st = c.prepare("INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at) VALUES (?1, ?2, ?3, ?4)");
  if (!st) return fail(st.error());
  for (int i = 0; i < n; ++i) {
    st->reset();
    if (auto b = st->bind_all({"ev-" + std::to_string(i), "sale_completed", sale_payload(i), kAt}); !b) return b;
    if (auto s = st->step(); !s) return fail(s.error());
  }
  return tx->commit();
}

struct Fixture {
  std::filesystem::path hub_dir = fresh_dir("hub");
  testing::LocalSyncServer server{hub_dir / "hub.db"};
  testing::StoreLink link;
  std::string error;
  Fixture() {
    ::setenv("LOCALAPPDATA", hub_dir.string().c_str(), 1);
    if (auto s = server.start(); !s) {
      error = s.error();
      return;
    }
    auto l = server.provision("Tienda Bench");
    if (!l) error = l.error();
    else link = *l;
  }
  ~Fixture() {
    server.stop();
    std::error_code ec;
    std::filesystem::remove_all(hub_dir, ec);
  }
};

void report(benchmark::State& state, int events, double seconds) {
  state.SetIterationTime(seconds);
  state.counters["events_per_s"] = events / seconds;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Push, then pull by a second register, in one fixture: the pull reads
// the log the push wrote.
void BM_SyncClientPushThenPull(benchmark::State& state) {
  const int n = event_count();
  for (auto _ : state) {
    Fixture f;
    Device pusher, puller;
    if (!f.error.empty() || !pusher.error.empty() || !puller.error.empty()) {
      return state.SkipWithError((f.error + pusher.error + puller.error).c_str());
    }
    for (Device* d : {&pusher, &puller}) {
      if (auto l = testing::link_device(*d->db, f.server.url(), f.link, "Caja"); !l) return state.SkipWithError(l.error().c_str());
      auto lock = d->db->lock();
      if (auto s = seed_store(lock->conn()); !s) return state.SkipWithError(s.error().c_str());
    }
    {
      auto lock = pusher.db->lock();
      if (auto s = fill_outbox(lock->conn(), n); !s) return state.SkipWithError(s.error().c_str());
    }
    auto t0 = std::chrono::steady_clock::now();
    auto pushed = run_sync_round(*pusher.db, false);
    const double push_s = seconds_since(t0);
    if (!pushed) return state.SkipWithError(pushed.error().c_str());

    t0 = std::chrono::steady_clock::now();
    auto pulled = run_sync_round(*puller.db, false);
    const double pull_s = seconds_since(t0);
    if (!pulled) return state.SkipWithError(pulled.error().c_str());
    {
      auto lock = puller.db->lock();
      auto sales = lock->conn().query_int("SELECT COUNT(*) FROM sales");
      if (!sales || *sales != n) return state.SkipWithError("the puller does not hold every sale");
    }
    report(state, n, push_s + pull_s);
    state.counters["push_events_per_s"] = n / push_s;
    state.counters["pull_events_per_s"] = n / pull_s;
  }
}
BENCHMARK(BM_SyncClientPushThenPull)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor of the push: the same outbox rows inserted in transactions of
// 200, the batch size of a push.
void BM_BareOutboxInserts(benchmark::State& state) {
  const int n = event_count();
  for (auto _ : state) {
    Device d;
    if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
    auto lock = d.db->lock();
    const Connection& c = lock->conn();
    auto t0 = std::chrono::steady_clock::now();
    for (int first = 0; first < n; first += 200) {
      auto tx = Transaction::begin(c);
      auto st = c.prepare(
          "INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at) VALUES (?1, ?2, ?3, ?4)");
      if (!tx || !st) return state.SkipWithError("prepare");
      for (int i = first; i < std::min(n, first + 200); ++i) {
        st->reset();
        (void)st->bind_all({"ev-" + std::to_string(i), "sale_completed", sale_payload(i), kAt});
        (void)st->step();
      }
      if (!tx->commit()) return state.SkipWithError("commit");
    }
    report(state, n, seconds_since(t0));
  }
}
BENCHMARK(BM_BareOutboxInserts)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor of the push where it writes: each event stored bare as a row
// of the sync server's event table, and marked sent in the device's outbox,
// both in transactions of 200, the batch size of a push.
void BM_BarePushWrites(benchmark::State& state) {
  const int n = event_count();
  for (auto _ : state) {
    Device d;
    auto hub_dir = fresh_dir("bare-hub");
    auto hub = cloud_sync::SqliteSyncStore::open(hub_dir / "hub.db");
    if (!d.error.empty() || !hub) return state.SkipWithError(hub ? d.error.c_str() : hub.error().c_str());
    const Connection& h = (*hub)->connection();
    auto lock = d.db->lock();
    const Connection& c = lock->conn();
    if (!h.exec("INSERT INTO stores (store_code, sync_token, store_name, current_seq, created_at) "
                "VALUES ('STR-BENCH', 't', 'Tienda', 0, 'now')") ||
        !fill_outbox(c, n)) {
      return state.SkipWithError("seed");
    }
    auto t0 = std::chrono::steady_clock::now();
    for (int first = 0; first < n; first += 200) {
      const int last = std::min(n, first + 200);
      {
        auto tx = Transaction::begin(h);
        auto st = h.prepare(
            "INSERT INTO cloud_events (store_code, server_seq, event_uuid, device_id, terminal_name, event_type, "
            "payload_json, created_at) VALUES ('STR-BENCH', ?1, ?2, 'dev', 'Caja', 'sale_completed', ?3, ?4)");
        if (!tx || !st) return state.SkipWithError("prepare");
        for (int i = first; i < last; ++i) {
          st->reset();
          (void)st->bind_all({std::int64_t{i + 1}, "ev-" + std::to_string(i), sale_payload(i), kAt});
          (void)st->step();
        }
        if (!tx->commit()) return state.SkipWithError("commit");
      }
      auto tx = Transaction::begin(c);
      auto st = c.prepare("UPDATE sync_outbox SET synced_at = ?1 WHERE event_uuid = ?2 AND synced_at IS NULL");
      if (!tx || !st) return state.SkipWithError("prepare");
      for (int i = first; i < last; ++i) {
        st->reset();
        (void)st->bind_all({kAt, "ev-" + std::to_string(i)});
        (void)st->step();
      }
      if (!tx->commit()) return state.SkipWithError("commit");
    }
    report(state, n, seconds_since(t0));
    hub->reset();
    std::error_code ec;
    std::filesystem::remove_all(hub_dir, ec);
  }
}
BENCHMARK(BM_BarePushWrites)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor of the pull: the rows a pulled sale writes (the sale, its line,
// its payment, the stock) inserted bare in transactions of 400, the page
// size of a pull.
void BM_BareSaleInserts(benchmark::State& state) {
  const int n = event_count();
  for (auto _ : state) {
    Device d;
    if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
    auto lock = d.db->lock();
    const Connection& c = lock->conn();
    if (auto s = seed_store(c); !s) return state.SkipWithError(s.error().c_str());
    auto t0 = std::chrono::steady_clock::now();
    for (int first = 0; first < n; first += 400) {
      auto tx = Transaction::begin(c);
      auto sale = c.prepare(
          "INSERT INTO sales (sync_uuid, origin_device_id, branch_code, ticket_number, cash_register_id, "
          "terminal_name, cashier_id, customer_name, tariff_applied, bcv_rate_applied, subtotal_list1_usd, total_usd, "
          "total_bs, status, created_at) VALUES (?1, 'x', 'SUC-01', ?2, 1, 'Caja', 2, 'Cliente General', "
          "'list1_bcv', 36.2, 21.25, 21.25, 771.0, 'completed', ?3)");
      auto item = c.prepare(
          "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, line_total_usd) "
          "VALUES (?1, 1, 'Jean', 'Única', 'Estándar', 1, 21.25, 21.25)");
      auto pay = c.prepare(
          "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, created_at) "
          "VALUES (?1, 'efectivo_usd', 'USD', 21.25, 21.25, ?2)");
      auto stock = c.prepare("UPDATE product_variants SET stock = MAX(0, stock - 1) WHERE id = 1");
      if (!tx || !sale || !item || !pay || !stock) return state.SkipWithError("prepare");
      for (int i = first; i < std::min(n, first + 400); ++i) {
        sale->reset();
        (void)sale->bind_all({"s-" + std::to_string(i), "T-" + std::to_string(i), kAt});
        (void)sale->step();
        std::int64_t id = c.last_insert_rowid();
        item->reset();
        (void)item->bind_all({id});
        (void)item->step();
        pay->reset();
        (void)pay->bind_all({id, kAt});
        (void)pay->step();
        stock->reset();
        (void)stock->step();
      }
      if (!tx->commit()) return state.SkipWithError("commit");
    }
    report(state, n, seconds_since(t0));
  }
}
BENCHMARK(BM_BareSaleInserts)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
