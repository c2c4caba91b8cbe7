// The encrypted backup of a store at size: 50,000 variants and 100,000 past
// sales in a real database file. Measured side by side in one run:
//   - the export as the page asks for it (copy, ZIP, encryption, file);
//   - the reference: `sqlite3 .backup` of the same file followed by
//     `gzip -6`, both as processes;
//   - the export while another connection sells every 0.2 s (a secondary
//     register selling through the main register's service);
//   - twelve exports through the dispatcher, with the process's resident
//     and peak memory afterwards (/proc/self/status).
// Counters: store_mb, and vm_rss_mb / vm_hwm_mb where memory is reported.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "app/open_database.h"
#include "auth/session.h"
#include "branches/backup_export.h"
#include "commands/dispatcher.h"
#include "seeded_store.h"

namespace {

using namespace carbunex;
namespace fs = std::filesystem;

constexpr int kProducts = 10'000;
constexpr int kVariantsPerProduct = 5;  // 50,000 variants
constexpr int kPastSales = 100'000;

using BackupStore = bench::SeededStore;

Done run_sql(const Connection& conn, const char* sql) {
  if (auto r = conn.exec(sql); !r) return fail(r.error());
  return {};
}

// Set-based seeding: the same rows a shop of this size has, made fast.
Done seed(const Connection& conn) {
  const char* kSql[] = {
      "BEGIN",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
      "INSERT INTO products (id, name, category, brand, price_list1_usd, price_list2_usd, created_at) "
      "SELECT i, 'Prenda de temporada ' || i, 'Categoría ' || (i % 40), 'Marca ' || (i % 90), 10.0 + i % 40, "
      "8.0 + i % 40, '2024-01-01T00:00:00+00:00' FROM n",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
      "INSERT INTO product_variants (id, product_id, sku, barcode, size, color, stock) "
      "SELECT i, (i - 1) / 5 + 1, 'SKU-' || i, printf('759%010d', i), "
      "CASE i % 5 WHEN 0 THEN 'XS' WHEN 1 THEN 'S' WHEN 2 THEN 'M' WHEN 3 THEN 'L' ELSE 'XL' END, "
      "CASE i % 3 WHEN 0 THEN 'Negro' WHEN 1 THEN 'Blanco' ELSE 'Azul marino' END, 1000 FROM n",
      "INSERT INTO cash_registers (id, opened_by, opened_at, status) "
      "VALUES (1, 1, '2024-01-01T00:00:00+00:00', 'closed')",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
      "INSERT INTO sales (id, ticket_number, cash_register_id, cashier_id, tariff_applied, bcv_rate_applied, "
      "subtotal_list1_usd, total_usd, total_bs, created_at) "
      "SELECT i, 'T-' || printf('%08d', i), 1, 1, 'list1_bcv', 36.5, 20.0 + i % 50, 20.0 + i % 50, "
      "(20.0 + i % 50) * 36.5, strftime('%Y-%m-%dT%H:%M:%S+00:00', '2024-01-01', '+' || (i * 5) || ' minutes') "
      "FROM n",
      "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, "
      "line_total_usd) SELECT id, id % 50000 + 1, 'Prenda de temporada ' || (id % 10000 + 1), 'M', 'Negro', 1, "
      "total_usd, total_usd FROM sales",
      "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, "
      "line_total_usd) SELECT id, (id * 7) % 50000 + 1, 'Prenda de temporada ' || (id * 7 % 10000 + 1), 'L', "
      "'Azul marino', 2, 12.5, 25.0 FROM sales WHERE id % 2 = 0",
      "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, reference_code, "
      "created_at) SELECT id, 'pago_movil', 'VES', total_bs, total_usd, 'REF' || (id * 7919 % 1000003), "
      "created_at FROM sales",
      "COMMIT",
      "PRAGMA wal_checkpoint(TRUNCATE)",
  };
  for (const char* sql : kSql) {
    if (auto r = run_sql(conn, sql); !r) return r;
  }
  return {};
}

BackupStore* store() {
  static std::unique_ptr<BackupStore> s = [] {
    auto st = std::make_unique<BackupStore>();
    bench::open_seeded_store(*st, "carbunex-backup-bench-", seed);
    return st;
  }();
  return s.get();
}

double store_mb() {
  std::error_code ec;
  return static_cast<double>(fs::file_size(store()->db->db_path(), ec)) / (1024.0 * 1024.0);
}

double status_mb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::strtod(line.c_str() + std::string_view(key).size(), nullptr) / 1024.0;
  }
  return 0.0;
}

bool ready(benchmark::State& state) {
  if (!store()->error.empty()) {
    state.SkipWithError(store()->error.c_str());
    return false;
  }
  return true;
}

Done export_once(const fs::path& target) {
  auto lock = store()->db->lock();
  if (!lock) return fail(lock.error());
  auto written = write_encrypted_backup(Store{lock->conn(), system_clock()}, target, 1, false);
  if (!written) return fail(written.error());
  return {};
}

void BM_BackupExport(benchmark::State& state) {
  if (!ready(state)) return;
  const fs::path target = store()->dir / "respaldo.krva";
  for (auto _ : state) {
    if (auto r = export_once(target); !r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
  }
  state.counters["store_mb"] = store_mb();
  std::error_code ec;
  state.counters["file_mb"] = static_cast<double>(fs::file_size(target, ec)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BackupExport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor the export is compared with: the sqlite3 tool's online backup of
// the same file, then gzip at level 6, as two processes.
void BM_BackupReferenceSqliteBackupThenGzip(benchmark::State& state) {
  if (!ready(state)) return;
  const fs::path copy = store()->dir / "referencia.db";
  const std::string command = "sqlite3 '" + store()->db->db_path().string() + "' \".backup '" + copy.string() +
                              "'\" && gzip -6 -c '" + copy.string() + "' > '" + copy.string() + ".gz'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sqlite3 o gzip no disponibles");
      return;
    }
  }
  state.counters["store_mb"] = store_mb();
}
BENCHMARK(BM_BackupReferenceSqliteBackupThenGzip)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Another connection commits a sale every 0.2 s for as long as the export
// runs; counters: the sales made meanwhile.
void BM_BackupExportWhileSelling(benchmark::State& state) {
  if (!ready(state)) return;
  const fs::path target = store()->dir / "mientras.krva";
  std::atomic<bool> stop{false};
  std::atomic<int> sold{0};
  std::string seller_error;
  std::thread seller([&] {
    auto c = Connection::open(store()->db->db_path().string());
    if (!c) return;
    (void)c->exec("PRAGMA busy_timeout=5000");
    std::int64_t next = 900000;
    while (!stop) {
      auto r = c->exec("BEGIN IMMEDIATE");
      if (r) {
        ++next;
        auto w = c->execute(
            "INSERT INTO sales (id, ticket_number, cash_register_id, cashier_id, tariff_applied, bcv_rate_applied, "
            "subtotal_list1_usd, total_usd, total_bs, created_at) VALUES (?1, 'C2-' || ?1, 1, 1, 'list1_bcv', "
            "36.5, 20.0, 20.0, 730.0, '2025-01-01T00:00:00+00:00')",
            {next});
        if (!w) r = fail(w.error());
      }
      if (r) {
        auto w = c->execute("INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, "
                            "unit_price_usd, line_total_usd) VALUES (?1, 1, 'Prenda', 'M', 'Negro', 1, 20, 20)",
                            {next});
        if (!w) r = fail(w.error());
      }
      if (r) r = c->exec("COMMIT");
      if (!r) {
        seller_error = r.error();
        (void)c->exec("ROLLBACK");
      } else {
        ++sold;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  int before = 0;
  for (auto _ : state) {
    before = sold;
    if (auto r = export_once(target); !r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
  }
  const int during = sold - before;
  stop = true;
  seller.join();
  state.counters["sales_during_last_export"] = during;
  state.counters["store_mb"] = store_mb();
  if (!seller_error.empty()) state.SkipWithError(seller_error.c_str());
}
BENCHMARK(BM_BackupExportWhileSelling)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Twelve exports as the page asks for them (with the file's bytes in
// Base64); the memory the process holds afterwards and its peak.
void BM_BackupTwelveExportsMemory(benchmark::State& state) {
  if (!ready(state)) return;
  const Json args = {{"destinationPath", (store()->dir / "pagina.krva").string()}};
  for (auto _ : state) {
    for (int i = 0; i < 12; ++i) {
      CommandReply r = store()->dispatcher->invoke("export_encrypted_backup_data", args);
      if (!r.ok) {
        state.SkipWithError(r.error.c_str());
        return;
      }
    }
  }
  state.counters["vm_rss_mb"] = status_mb("VmRSS:");
  state.counters["vm_hwm_mb"] = status_mb("VmHWM:");
  state.counters["rss_anon_mb"] = status_mb("RssAnon:");
  state.counters["store_mb"] = store_mb();
}
BENCHMARK(BM_BackupTwelveExportsMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
