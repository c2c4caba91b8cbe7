// The owner's reports at store size: 200,000 sales over two years (every
// payment channel, four registers in two branches) and 5,000 expenses in a
// real database file, and the same shape with 20,000 sales to see how the
// cost grows. Sales analytics for a month and a year next to a bare SQLite
// aggregate over the same rows; the expense report and the commissions of a
// year. Bodies are called as the command runner calls them: the lock taken
// once, then the rule with the connection and the clock.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "app/open_database.h"
#include "base/clock.h"
#include "cash/commissions.h"
#include "cash/expenses.h"
#include "cash/sales_analytics.h"
#include "db/store.h"

namespace {

using namespace carbunex;

// One seeded store per sales count. A non-empty error means opening or seeding failed, and every
// benchmark on that store skips with it. kept is set only when the folder came from
// CARBUNEX_BENCH_STORE_DIR.
struct CashStore {
  std::filesystem::path dir;
  std::unique_ptr<DbState> db;
  std::string error;
  bool kept = false;
  ~CashStore() {
    // The database is released before its folder is removed, so remove_all runs on files no open
    // connection is using.
    db.reset();
    // A kept store stays on disk so the next run can reuse it.
    if (kept) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Turns a day count from 2024-01-01 and a second of that day into the ISO text the tables store.
// For example, stamp(366, 13 * 3600 + 65) is 2025-01-01T13:01:05+00:00, because 2024 has 366 days.
// Hours are not wrapped, so seconds past 86,399 would print an hour of 24 or more.
std::string stamp(int day_index, int second_of_day) {
  // Day 0 is 2024-01-01; two years of days.
  static const auto start = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
  std::chrono::year_month_day ymd{start + std::chrono::days{day_index}};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d+00:00", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), second_of_day / 3600,
                (second_of_day / 60) % 60, second_of_day % 60);
  return buf;
}

// Everything is written in one transaction. It adds users 2 to 5, with sellers at 5, 3 and 2
// percent; registers 1 and 2 in SUC-01 and 3 and 4 in SUC-02; 500 products; then each sale with
// its payments and one line; and finally 5,000 expenses.
Done seed(const Connection& conn, int sales) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  if (auto d = conn.exec(
          "INSERT INTO users (id, full_name, role, pin_hash, commission_pct, created_at) VALUES "
          "(2, 'Cajera', 'cashier', 'x', 0, 't'), (3, 'Vendedor A', 'seller', 'x', 5, 't'),"
          "(4, 'Vendedor B', 'seller', 'x', 3, 't'), (5, 'Vendedor C', 'seller', 'x', 2, 't');"
          "INSERT INTO cash_registers (id, opened_by, opened_at, branch_code, terminal_name) VALUES "
          "(1, 1, 't', 'SUC-01', 'Caja 1'), (2, 1, 't', 'SUC-01', 'Caja 2'),"
          "(3, 1, 't', 'SUC-02', 'Caja 1'), (4, 1, 't', 'SUC-02', 'Caja 2');");
      !d) {
    return fail(d.error());
  }
  auto product = conn.prepare("INSERT INTO products (id, name, cost_usd, price_list1_usd, created_at) "
                              "VALUES (?1, 'P', ?2, 10, 't')");
  // ?1 is bound to both id and product_id, so variant ids run 1 to 500, one variant per product.
  auto variant = conn.prepare("INSERT INTO product_variants (id, product_id, sku) VALUES (?1, ?1, ?2)");
  if (!product || !variant) return fail("prepare");
  for (int p = 1; p <= 500; ++p) {
    product->bind_all({std::int64_t{p}, 2.0 + (p % 7)});
    variant->bind_all({std::int64_t{p}, "SKU" + std::to_string(p)});
    if (!product->step() || !variant->step()) return fail(conn.last_error());
    product->reset();
    variant->reset();
  }

  auto sale = conn.prepare(
      "INSERT INTO sales (id, ticket_number, cash_register_id, cashier_id, seller_id, tariff_applied, "
      "bcv_rate_applied, subtotal_list1_usd, total_usd, total_bs, change_given_usd, change_given_bs, "
      "change_method_bs, status, created_at, branch_code, terminal_name) "
      "VALUES (?1, ?2, ?3, 2, ?4, 'list1_bcv', 40, ?5, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  auto pay = conn.prepare(
      "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  auto item = conn.prepare(
      "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, line_total_usd) "
      "VALUES (?1, ?2, 'P', 'M', 'Azul', ?3, 10, 10)");
  if (!sale || !pay || !item) return fail("prepare");
  // The fixed seed gives the same rows on every run of one size. Every rng() call below draws from
  // one sequence, so adding or reordering a draw changes all the rows after it.
  std::mt19937 rng(42);
  static const char* kMethods[] = {"efectivo_usd", "efectivo_bs", "pago_movil", "punto_venta", "binance",
                                   "cashea_financiado"};
  for (int i = 1; i <= sales; ++i) {
    // Spreads the sales evenly over 730 days. With 20,000 sales, sale 1 falls on day 0 and sale
    // 20,000 on day 20000 * 730 / 20001 = 729.
    const int day = static_cast<int>((static_cast<long long>(i) * 730) / (sales + 1));
    // The time of day falls between 13:00:00 and 22:59:59, because 13 * 3600 + 35,999 = 82,799
    // seconds.
    const std::string created = stamp(day, 13 * 3600 + static_cast<int>(rng() % 36000));
    // A register from 1 to 4. Registers 1 and 2 belong to SUC-01, and odd numbers are Caja 1,
    // which matches the rows inserted above.
    const int reg = 1 + static_cast<int>(rng() % 4);
    // The total runs from 5.00 to 94.99 USD, in cents.
    const double total = 5.0 + static_cast<double>(rng() % 9000) / 100.0;
    const int m1 = static_cast<int>(rng() % 6);
    // About one sale in three is paid through two channels, half each.
    const bool two = rng() % 3 == 0;
    // A first channel of efectivo_usd gives 1.0 USD of change, and efectivo_bs gives 20 Bs through
    // efectivo_bs. Every other channel gives no change.
    const double change_bs = m1 == 1 ? 20.0 : 0.0;
    const char* status = rng() % 50 == 0 ? "voided" : "completed";
    // A braced list evaluates its elements left to right, so the draws here always happen in the
    // same order. A quarter of the sales have no seller; the rest go to seller 3, 4 or 5.
    sale->bind_all({std::int64_t{i}, "T" + std::to_string(i), std::int64_t{reg},
                    rng() % 4 == 0 ? SqlParam{nullptr} : SqlParam{std::int64_t{3 + static_cast<int>(rng() % 3)}},
                    total, total * 40, m1 == 0 ? 1.0 : 0.0, change_bs, std::string(change_bs > 0 ? "efectivo_bs" : ""),
                    std::string(status), created, std::string(reg <= 2 ? "SUC-01" : "SUC-02"),
                    std::string(reg % 2 ? "Caja 1" : "Caja 2")});
    if (!sale->step()) return fail(conn.last_error());
    sale->reset();
    const double first = two ? total / 2 : total;
    for (int k = 0; k < (two ? 2 : 1); ++k) {
      // The second payment uses the next channel in kMethods, wrapping around after the last one.
      const char* method = kMethods[k == 0 ? m1 : (m1 + 1) % 6];
      // Channel indexes 0, 4 and 5 are paid in USD. The rest are paid in VES, whose original
      // amount is the USD equivalent times the seeded rate of 40.
      const bool usd = k == 0 ? (m1 == 0 || m1 >= 4) : ((m1 + 1) % 6 == 0 || (m1 + 1) % 6 >= 4);
      const double eq = k == 0 ? first : total - first;
      pay->bind_all({std::int64_t{i}, std::string(method), std::string(usd ? "USD" : "VES"), usd ? eq : eq * 40, eq,
                     created});
      if (!pay->step()) return fail(conn.last_error());
      pay->reset();
    }
    // The line is a random variant from 1 to 500. Its quantity is 2 for odd sale ids and 1 for
    // even ones.
    item->bind_all({std::int64_t{i}, std::int64_t{1 + static_cast<int>(rng() % 500)}, std::int64_t{1 + i % 2}});
    if (!item->step()) return fail(conn.last_error());
    item->reset();
  }

  auto expense = conn.prepare(
      "INSERT INTO business_expenses (sync_uuid, category, description, currency, amount_original, amount_usd, "
      "amount_bs, bcv_rate_used, payment_method, expense_date, user_id, created_at) "
      "VALUES (?1, ?2, 'x', 'USD', ?3, ?3, ?4, 40, 'efectivo_usd', ?5, 1, 't')");
  if (!expense) return fail(expense.error());
  static const char* kCategories[] = {"Renta", "Transporte", "Comida", "Luz", "Mercancía", "Otros"};
  for (int e = 0; e < 5000; ++e) {
    const double amount = 1.0 + static_cast<double>(rng() % 20000) / 100.0;
    // Expense days start at day 365 and advance one day for roughly every 13.7 expenses. substr
    // keeps only the YYYY-MM-DD part.
    const std::string date = stamp(365 + e * 365 / 5000, 0).substr(0, 10);  // the whole of 2025
    expense->bind_all({"exp-" + std::to_string(e), std::string(kCategories[e % 6]), amount, amount * 40, date});
    if (!expense->step()) return fail(conn.last_error());
    expense->reset();
  }
  if (auto c = tx->commit(); !c) return fail(c.error());
  return {};
}

// Stores are cached per sales count for the whole process, so each size is opened and seeded only
// once. A store that failed stays cached with its error and is not retried.
CashStore* store(int sales) {
  static std::map<int, std::unique_ptr<CashStore>> stores;
  // operator[] inserts an empty pointer on the first call for a size, and that pointer is filled
  // below.
  auto& s = stores[sales];
  if (s) return s.get();
  s = std::make_unique<CashStore>();
  // CARBUNEX_BENCH_STORE_DIR: keep the seeded stores in that folder and
  // reuse them on the next run, to study one query without seeding anew.
  bool seeded = false;
  if (const char* keep = std::getenv("CARBUNEX_BENCH_STORE_DIR")) {
    s->dir = std::filesystem::path(keep) / std::to_string(sales);
    s->kept = true;
    // The seeded marker is written only after a full seed. A kept folder without it is seeded
    // again.
    seeded = std::filesystem::exists(s->dir / "seeded");
  } else {
    std::random_device rd;
    // The random suffix gives each run its own temporary folder.
    s->dir = std::filesystem::temp_directory_path() / ("carbunex-cash-bench-" + std::to_string(rd()));
  }
  std::filesystem::create_directories(s->dir);
  auto opened = open_database_in(s->dir);
  if (!opened) {
    s->error = opened.error();
    return s.get();
  }
  s->db = std::move(*opened);
  // A reused store skips seeding, ANALYZE and the checkpoint, which were already done on its first
  // run.
  if (seeded) return s.get();
  auto lock = s->db->lock();
  if (auto done = seed(lock->conn(), sales); !done) {
    s->error = done.error();
    return s.get();
  }
  // ANALYZE gathers row statistics for the seeded tables, so the planner chooses indexes from the
  // real sizes.
  lock->conn().exec("ANALYZE");
  // A store that has been running has its pages in the main file, not in
  // the write-ahead log of one big seeding transaction.
  lock->conn().exec("PRAGMA wal_checkpoint(TRUNCATE)");
  // The marker is written last, so an interrupted seed leaves no marker behind.
  if (s->kept) std::ofstream(s->dir / "seeded") << "1\n";
  return s.get();
}

// Seeding happens in store(), before the timed loop. Each iteration counts taking the lock and
// running the body. The body gets a Store built from the connection and the system clock, and
// returns something with an error() for failure.
template <class F>
void run(benchmark::State& state, F&& body) {
  CashStore* s = store(static_cast<int>(state.range(0)));
  if (!s->error.empty()) {
    state.SkipWithError(s->error.c_str());
    return;
  }
  for (auto _ : state) {
    auto lock = s->db->lock();
    if (!lock) {
      state.SkipWithError(lock.error().c_str());
      return;
    }
    auto r = body(Store{lock->conn(), system_clock()});
    if (!r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
  }
}

void BM_SalesAnalyticsMonth(benchmark::State& state) {
  run(state, [](const Store& store) {
    // The window is June 2025, an owner's view with no further filters.
    return get_sales_analytics(store, UserRole::owner,
                               SalesAnalyticsQuery{2025, 6, "2025-06-01", "2025-06-30", {}, {}});
  });
}

void BM_SalesAnalyticsYear(benchmark::State& state) {
  run(state, [](const Store& store) {
    return get_sales_analytics(store, UserRole::owner,
                               SalesAnalyticsQuery{2025, 6, "2025-01-01", "2025-12-31", {}, {}});
  });
}

// The floor: SQLite alone summing the same year's completed sales and their
// payments by channel, no local dates and no rows handed out.
void BM_BareAggregateYear(benchmark::State& state) {
  // The sum of the grouped amount_original column is returned only so that every row is read.
  run(state, [](const Store& store) -> Outcome<double> {
    auto st = store.conn.prepare(
        "SELECT sp.method, COUNT(*), SUM(sp.amount_original), SUM(sp.amount_usd_eq), SUM(s.total_usd) "
        "FROM sale_payments sp JOIN sales s ON s.id = sp.sale_id "
        "WHERE s.status = 'completed' AND s.created_at >= '2025-01-01' AND s.created_at < '2026-01-01' "
        "GROUP BY sp.method");
    if (!st) return fail(st.error());
    double sum = 0;
    while (true) {
      auto row = st->step();
      if (!row) return fail(row.error());
      // step() fails on an error and yields false once the rows are exhausted.
      if (!*row) break;
      sum += st->get_double(2);
    }
    return sum;
  });
}

void BM_ListExpensesYear(benchmark::State& state) {
  run(state, [](const Store& store) {
    // Expenses of user 1 over 2025, as seen by the owner.
    return list_expenses(store, 1, UserRole::owner, std::string("2025-01-01"), std::string("2025-12-31"),
                         std::nullopt);
  });
}

void BM_CommissionsYear(benchmark::State& state) {
  run(state, [](const Store& store) {
    // The commissions report takes the bare connection rather than a Store.
    return get_commissions_report(store.conn, UserRole::owner, "2025-01-01", "2025-12-31");
  });
}

// Not a timing: prints the query plans of the report statements once, for
// the record of which indexes they use.
void BM_CashQueryPlans(benchmark::State& state) {
  // Uses the same cached store as the 200,000-sale reports, so it is seeded only once.
  CashStore* s = store(static_cast<int>(state.range(0)));
  if (!s->error.empty()) {
    state.SkipWithError(s->error.c_str());
    return;
  }
  // In the third query, the unary + on s.created_at keeps SQLite from using an index on that
  // column, so the plan shows the id range leading the search.
  static const char* kQueries[] = {
      // analytics: the id span of the window, its payments, its sales
      "SELECT MIN(id), MAX(id) FROM sales WHERE created_at >= 'a' AND created_at < 'b'",
      "SELECT sale_id, method, amount_original, amount_usd_eq FROM sale_payments WHERE sale_id BETWEEN 1 AND 2 "
      "ORDER BY sale_id, id",
      "SELECT s.id, s.cashier_id, s.total_usd, s.created_at FROM sales s WHERE s.id BETWEEN 1 AND 2 AND "
      "s.status = 'completed' AND ((+s.created_at >= 'a' AND +s.created_at < 'b')) ORDER BY s.id DESC",
      // expenses: the expense rows, the period's sales, their lines
      "SELECT e.id FROM business_expenses e LEFT JOIN users u ON u.id = e.user_id "
      "WHERE e.expense_date >= 'a' AND e.expense_date <= 'b' ORDER BY e.expense_date DESC, e.id DESC",
      "SELECT id, total_usd, created_at FROM sales WHERE created_at >= 'a' AND created_at < 'b' "
      "AND status = 'completed'",
      "SELECT sale_id, variant_id, qty FROM sale_items WHERE sale_id BETWEEN 1 AND 2 ORDER BY sale_id, id",
      // commissions
      "SELECT seller_id, total_usd, created_at FROM sales WHERE created_at >= 'a' AND created_at < 'b' "
      "AND status = 'completed' AND seller_id IS NOT NULL",
  };
  // Static, so the plans print once per process even if the benchmark is called again.
  static bool printed = false;
  for (auto _ : state) {
    if (printed) continue;
    printed = true;
    auto lock = s->db->lock();
    for (const char* q : kQueries) {
      std::fprintf(stderr, "PLAN %s\n", q);
      auto st = lock->conn().prepare(std::string("EXPLAIN QUERY PLAN ") + q);
      if (!st) continue;
      while (true) {
        auto row = st->step();
        if (!row || !*row) break;
        // Column 3 of an EXPLAIN QUERY PLAN row is the text that describes that step.
        std::fprintf(stderr, "   %s\n", st->get_text(3).c_str());
      }
    }
  }
}
// Plans are printed only for the 200,000-sale store.
BENCHMARK(BM_CashQueryPlans)->Arg(200'000)->Iterations(1);

// Grouped by store, the small one first: each store's reports run one after
// the other, as an owner reads them, rather than alternating between stores.
#define CASH_BENCH(fn, sales) \
  BENCHMARK(fn)->Arg(sales)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)

// Registers the five reports for one size. Registration order is run order, so a size's store is
// seeded by its first report.
#define CASH_BENCHES(sales)                  \
  CASH_BENCH(BM_SalesAnalyticsMonth, sales); \
  CASH_BENCH(BM_SalesAnalyticsYear, sales);  \
  CASH_BENCH(BM_BareAggregateYear, sales);   \
  CASH_BENCH(BM_ListExpensesYear, sales);    \
  CASH_BENCH(BM_CommissionsYear, sales)

// The smaller store comes first, so its seeding and reports finish before the large store is
// built.
CASH_BENCHES(20'000);
CASH_BENCHES(200'000);

}  // namespace
