// Layaways and Cashea receivables on a store of realistic size: 20,000
// variants with 20,000 layaways, and 100,000 past sales of which 20,000
// carry a Cashea receivable, in a real database file. Measures the two
// lists the page loads and the write of one layaway with one instalment.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "app/open_database.h"
#include "db/store.h"
#include "sales/cashea.h"
#include "sales/layaways.h"

namespace {

using namespace carbunex;

// Sizes of the seeded data. Layaway i names variant i, so every layaway points at a seeded variant
// only while kLayaways is at most kVariants.
constexpr int kVariants = 20000;
constexpr int kLayaways = 20000;
constexpr int kSales = 100000;
// Sales 5, 10, 15, … get a receivable, so 100,000 / 5 gives the 20,000 receivables.
constexpr int kEveryNthSaleCashea = 5;

// Owns the benchmark's database and its temp folder for the life of the process.
struct Store {
  std::filesystem::path dir;
  std::unique_ptr<DbState> db;
  // The database is released before its folder is removed, and remove_all reports into an
  // error_code so that destruction never throws.
  ~Store() {
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Bare prepared statements in one transaction.
bool fill(const Connection& c) {
  // Every row goes into this one transaction, and any failed step returns false before commit() is
  // reached.
  auto tx = Transaction::begin(c);
  if (!tx) return false;
  const char* at = "2025-03-14T15:30:45+00:00";
  // The sales below hard-code cash_register_id 1 and opened_by 1, so this register row is written
  // before them.
  if (!c.execute("INSERT INTO cash_registers (opened_by, opened_at) VALUES (1, ?1)", {std::string(at)})) return false;
  auto product = c.prepare("INSERT INTO products (name, price_list1_usd, created_at) VALUES (?1, ?2, ?3)");
  auto variant = c.prepare("INSERT INTO product_variants (product_id, sku, size, color, stock) VALUES (?1, ?2, 'M', 'Rojo', 1000000)");
  auto layaway = c.prepare("INSERT INTO layaways (sync_uuid, customer_name, customer_phone, variant_id, qty, total_usd, "
                           "paid_usd, status, created_at) VALUES (NULL, ?1, '', ?2, 1, 20.0, ?3, ?4, ?5)");
  auto sale = c.prepare("INSERT INTO sales (ticket_number, cash_register_id, cashier_id, tariff_applied, "
                        "bcv_rate_applied, subtotal_list1_usd, total_usd, total_bs, status, created_at) "
                        "VALUES (?1, 1, 1, 'list1_bcv', 45, 100, 100, 4500, ?2, ?3)");
  auto receivable = c.prepare("INSERT INTO cashea_receivables (sale_id, order_ref, financed_usd, mdr_percent, "
                              "expected_net_usd, status, created_at) VALUES (?1, ?2, 70, 6, 65.8, ?3, ?4)");
  if (!product || !variant || !layaway || !sale || !receivable) return false;
  // Resets the statement before binding, so one prepared statement serves every row. True only
  // when both the bind and the step succeed.
  auto run = [](Statement& st, const std::vector<SqlParam>& p) {
    st.reset();
    return st.bind_all(p) && st.step().has_value();
  };
  for (int i = 1; i <= kVariants; ++i) {
    if (!run(*product, {"Prenda " + std::to_string(i), 20.0, std::string(at)})) return false;
    // Product and variant are inserted in step, so product_id i names the i-th product, because
    // rowids start at 1 in an empty table.
    if (!run(*variant, {std::int64_t{i}, "SKU-" + std::to_string(i)})) return false;
  }
  for (int i = 1; i <= kLayaways; ++i) {
    // Every third layaway is completed and fully paid (20.0 of 20.0), and the rest are active with
    // 5.0 paid. That gives 6,666 completed and 13,334 active.
    bool done = i % 3 == 0;
    if (!run(*layaway, {"Cliente " + std::to_string(i), std::int64_t{i}, done ? 20.0 : 5.0,
                        std::string(done ? "completed" : "active"), std::string(at)})) {
      return false;
    }
  }
  for (int i = 1; i <= kSales; ++i) {
    // Every 50th sale is voided, which is 2,000 of the 100,000.
    if (!run(*sale, {"CBX-" + std::to_string(i), std::string(i % 50 == 0 ? "voided" : "completed"), std::string(at)})) {
      return false;
    }
    // Binds sale_id i, which is the sale just inserted in the empty table. Multiples of 10 are
    // settled and the other multiples of 5 are pending, 10,000 each.
    if (i % kEveryNthSaleCashea == 0 &&
        !run(*receivable, {std::int64_t{i}, "ORD-" + std::to_string(i), std::string(i % 10 == 0 ? "settled" : "pending"),
                           std::string(at)})) {
      return false;
    }
  }
  return tx->commit().has_value();
}

// Built on the first call and shared by every benchmark in this file. A null result means opening
// or filling failed, and each benchmark then skips. The random suffix keeps separate runs from
// sharing a folder.
Store* store() {
  static std::unique_ptr<Store> s = [] {
    auto st = std::make_unique<Store>();
    st->dir = std::filesystem::temp_directory_path() / ("carbunex-bench-layaway-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(st->dir);
    auto opened = open_database_in(st->dir);
    if (!opened) return std::unique_ptr<Store>();
    st->db = std::move(*opened);
    {
      // The lock lives only in this scope, so it is released before the benchmarks take it again
      // per call.
      auto lock = st->db->lock();
      if (!lock || !fill(lock->conn())) return std::unique_ptr<Store>();
    }
    return st;
  }();
  return s.get();
}

// Owner with id 1, passed as the acting user to create_layaway and add_layaway_payment.
const ActiveUser kOwner{1, "Dueño", UserRole::owner, false, 0.0};

// Runs `fn` on a Store as a command body does: the database lock taken for
// this call alone, the system clock.
template <class Fn>
auto as_command(DbState& db, Fn&& fn) -> decltype(fn(std::declval<const carbunex::Store&>())) {
  // A failed lock comes back through fail() as the error of fn's own return type.
  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  // A fresh Store is built for each call, over the locked connection and the system clock.
  const carbunex::Store store{lock->conn(), system_clock()};
  return fn(store);
}

void BM_ListLayaways(benchmark::State& state) {
  Store* s = store();
  if (!s) return state.SkipWithError("no se pudo preparar la base de datos");
  // Each iteration loads the whole list. DoNotOptimize on its size keeps the result from being
  // discarded.
  for (auto _ : state) {
    auto rows = as_command(*s->db, [](const carbunex::Store& st) { return list_layaways(st.conn); });
    if (!rows) return state.SkipWithError(rows.error().c_str());
    benchmark::DoNotOptimize(rows->size());
  }
}
BENCHMARK(BM_ListLayaways)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ListCasheaReceivables(benchmark::State& state) {
  Store* s = store();
  if (!s) return state.SkipWithError("no se pudo preparar la base de datos");
  for (auto _ : state) {
    auto rows = as_command(*s->db, [](const carbunex::Store& st) { return list_cashea_receivables(st.conn); });
    if (!rows) return state.SkipWithError(rows.error().c_str());
    benchmark::DoNotOptimize(rows->size());
  }
}
BENCHMARK(BM_ListCasheaReceivables)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One layaway and one instalment, each committed durably.
void BM_CreateLayawayAndPay(benchmark::State& state) {
  Store* s = store();
  if (!s) return state.SkipWithError("no se pudo preparar la base de datos");
  // Starts at variant 1 and moves to the next one each iteration, so the writes spread over all
  // variants.
  std::int64_t variant = 1;
  for (auto _ : state) {
    CreateLayawayRequest req{"Ana", "", variant, 1, "efectivo_usd", "USD", 5.0, ""};
    // Creation and payment are two separate as_command calls. Each takes and drops the lock, so
    // each commits on its own.
    auto id = as_command(*s->db,
                         [&](const carbunex::Store& st) { return create_layaway(st, kOwner, "Caja Principal", req); });
    if (!id) return state.SkipWithError(id.error().c_str());
    auto paid = as_command(*s->db, [&](const carbunex::Store& st) {
      return add_layaway_payment(st, kOwner, "Caja Principal", {*id, "efectivo_usd", "USD", 5.0, ""});
    });
    if (!paid) return state.SkipWithError(paid.error().c_str());
    // Wraps from kVariants back to 1. For example, 20000 % 20000 + 1 = 1, and 7 % 20000 + 1 = 8.
    variant = variant % kVariants + 1;
  }
}
BENCHMARK(BM_CreateLayawayAndPay)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
