// What the catalogue costs at the size of a large shop: 10,000 products in
// 5 variants each (50,000 variants) in a real database file. The whole list
// as the counter loads it (guard, lock, JSON text from the rows) against the
// records alone and a bare scan of the same rows; a 10,000-row import
// against the same rows inserted with bare prepared statements; and one
// product save and one barcode proposal on the full catalogue. Medians of 5
// repetitions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/open_database.h"
#include "catalog/bulk_import.h"
#include "catalog/ean13.h"
#include "catalog/products.h"
#include "commands/dispatcher.h"

namespace {

using namespace carbunex;

// 10,000 products times 5 variants gives 50,000 variant rows.
constexpr int kProducts = 10'000;
constexpr int kVariantsEach = 5;
// Variant k of each product takes kSizes[k - 1].
constexpr const char* kSizes[] = {"XS", "S", "M", "L", "XL"};

// One random temporary folder per process. fresh() adds numbered subfolders, and the counter is
// shared across names: if the first call is fresh("catalogue"), it gives catalogue-0, and a later
// fresh("import") gives import-1. Each opened database therefore gets its own folder.
class CatalogBenchDir {
 public:
  CatalogBenchDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("carbunex-catalog-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~CatalogBenchDir() {
    std::error_code ec;
    // Removal errors are caught in ec instead of thrown.
    std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path fresh(const std::string& name) {
    auto p = path_ / (name + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(p);
    return p;
  }

 private:
  std::filesystem::path path_;
  int counter_ = 0;
};

// open_fresh calls dirs() before the catalogue's static is finished, so this folder object is
// constructed first and destroyed last, after the shared catalogue database is released.
CatalogBenchDir& dirs() {
  static CatalogBenchDir d;
  return d;
}

// A database that cannot be opened aborts the whole run rather than skipping one benchmark.
std::unique_ptr<DbState> open_fresh(const std::string& name) {
  auto db = open_database_in(dirs().fresh(name));
  if (!db) {
    std::fprintf(stderr, "open_database_in: %s\n", db.error().c_str());
    std::abort();
  }
  return std::move(*db);
}

// For example, sku_text(12, 3) gives SKU-0012-3.
std::string sku_text(int product, int k) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "SKU-%04d-%d", product, k);
  return buf;
}

// 10,000 products x 5 variants, written with bare prepared statements in one
// transaction; built once and shared by the benchmarks that read it.
DbState& catalogue() {
  // Built on the first call and reused by every later call.
  static std::unique_ptr<DbState> db = [] {
    auto d = open_fresh("catalogue");
    auto lock = d->lock();
    const Connection& c = lock->conn();
    auto tx = Transaction::begin(c);
    auto p = c.prepare(
        "INSERT INTO products (id, sync_uuid, name, category, brand, cost_usd, price_list1_usd, price_list2_usd, "
        "active, created_at) VALUES (?1, ?2, ?3, 'Ropa', 'Marca', 6.5, 15.0, ?4, 1, '2025-01-01T00:00:00+00:00')");
    auto v = c.prepare(
        "INSERT INTO product_variants (sync_uuid, product_id, sku, barcode, size, color, stock, min_stock) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 'Negro', 7, 2)");
    // Any failure while building the catalogue aborts, so no benchmark reads a partial catalogue.
    if (!tx || !p || !v) std::abort();
    int variant = 0;
    for (int i = 1; i <= kProducts; ++i) {
      p->reset();
      (void)p->bind_all({std::int64_t{i}, "p-" + std::to_string(i), "Producto " + std::to_string(i),
                         i % 3 == 0 ? SqlParam(12.0) : SqlParam(nullptr)});
      if (!p->step()) std::abort();
      for (int k = 1; k <= kVariantsEach; ++k) {
        ++variant;
        char code[16];
        // The barcode is 12 digits, 200 followed by the variant number padded to 9 digits, with
        // its check digit appended. For variant 1, that is 200000000001 followed by its check
        // digit. If no check digit is returned, the code falls back to 0.
        std::snprintf(code, sizeof code, "200%09d", variant);
        v->reset();
        (void)v->bind_all({"v-" + std::to_string(variant), std::int64_t{i}, sku_text(i, k),
                           std::string(code) + char('0' + ean13_check_digit(code).value_or(0)),
                           std::string(kSizes[k - 1])});
        if (!v->step()) std::abort();
      }
    }
    if (!tx->commit()) std::abort();
    return d;
  }();
  return *db;
}

// Reads the owner's id from the users table and falls back to 1 when there is no row.
ActiveUser owner_of(DbState& db) {
  auto lock = db.lock();
  return ActiveUser{lock->conn().query_int("SELECT id FROM users WHERE role = 'owner'").value_or(1), "Dueño",
                    UserRole::owner, false, 0.0};
}

// The list as the page gets it: guard, lock, JSON text straight from the rows.
void BM_ListProductsWithVariants(benchmark::State& state) {
  DbState& db = catalogue();
  SessionState session;
  // The session carries the owner, so the command runs as that user.
  session.set_current_user(owner_of(db));
  UnavailableForwarder forwarder;
  Dispatcher dispatcher(CommandContext{db, session, forwarder});
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto reply = dispatcher.invoke("list_products_with_variants", Json::object());
    if (!reply.ok) state.SkipWithError(reply.error.c_str());
    bytes = reply.result_json.size();
    benchmark::DoNotOptimize(reply);
  }
  // json_bytes is the size of the last reply's text.
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ListProductsWithVariants)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The body alone: the two scans and the records, no JSON.
void BM_ListRecordsOnly(benchmark::State& state) {
  DbState& db = catalogue();
  for (auto _ : state) {
    auto lock = db.lock();
    auto list = list_products_with_variants(lock->conn());
    if (!list) state.SkipWithError(list.error().c_str());
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_ListRecordsOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The command's text alone, without the dispatcher around it.
void BM_ListJsonText(benchmark::State& state) {
  DbState& db = catalogue();
  for (auto _ : state) {
    auto lock = db.lock();
    auto text = list_products_json_text(lock->conn());
    if (!text) state.SkipWithError(text.error().c_str());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ListJsonText)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same two ordered scans, every column read and nothing built.
void BM_ListBareScan(benchmark::State& state) {
  DbState& db = catalogue();
  for (auto _ : state) {
    auto lock = db.lock();
    // Raw SQLite calls with no wrapper. Text columns add their byte length and other columns their
    // integer value, so every column is read.
    sqlite3* raw = lock->conn().raw();
    std::int64_t sum = 0;
    for (const char* sql :
         {"SELECT id, name, category, brand, cost_usd, price_list1_usd, price_list2_usd, wholesale_mode, "
          "wholesale_min_qty, wholesale_price1_usd, wholesale_price2_usd, active FROM products ORDER BY id DESC",
          "SELECT id, product_id, sku, barcode, size, color, stock, min_stock FROM product_variants "
          "ORDER BY id ASC"}) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(raw, sql, -1, &st, nullptr);
      int cols = sqlite3_column_count(st);
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < cols; ++c) {
          if (sqlite3_column_type(st, c) == SQLITE_TEXT) sum += sqlite3_column_bytes(st, c);
          else sum += sqlite3_column_int64(st, c);
        }
      }
      sqlite3_finalize(st);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ListBareScan)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

constexpr int kImportRows = 10'000;

std::vector<BulkImportProductRow> import_rows() {
  std::vector<BulkImportProductRow> rows(kImportRows);
  for (int i = 0; i < kImportRows; ++i) {
    auto& r = rows[static_cast<std::size_t>(i)];
    // Five rows in a row share one name: rows 0 to 4 are Importado 0. That gives 2,000 products.
    r.name = "Importado " + std::to_string(i / kVariantsEach);
    r.category = "Ropa";
    r.cost_usd = 4.25;
    r.price_list1_usd = 11.5;
    r.size = kSizes[i % kVariantsEach];
    r.color = "Azul";
    r.stock = 3;
    r.sku = "IMP-" + std::to_string(i);
  }
  return rows;
}

// 10,000 new rows (2,000 products x 5) into an empty store.
void BM_BulkImport10k(benchmark::State& state) {
  const auto rows = import_rows();
  for (auto _ : state) {
    // Opening a fresh database is left out of the timing, and so is closing it below. Only the
    // import itself is measured.
    state.PauseTiming();
    auto db = open_fresh("import");
    ActiveUser owner = owner_of(*db);
    state.ResumeTiming();
    {
      auto lock = db->lock();
      auto result = bulk_import_products(Store{lock->conn(), system_clock()}, owner, rows, "update", false);
      // The import counts as failed unless all 10,000 rows became new variants.
      if (!result || result->created_variants != kImportRows) state.SkipWithError("import failed");
    }
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BulkImport10k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The same rows as bare inserts: product, variant and purchase movement, one
// transaction, no matching, no savepoints.
void BM_BulkImportBareInserts10k(benchmark::State& state) {
  const auto rows = import_rows();
  for (auto _ : state) {
    state.PauseTiming();
    auto db = open_fresh("bare");
    std::int64_t owner = owner_of(*db).id;
    state.ResumeTiming();
    {
      auto lock = db->lock();
      const Connection& c = lock->conn();
      auto tx = Transaction::begin(c);
      auto p = c.prepare(
          "INSERT INTO products (sync_uuid, name, category, brand, cost_usd, price_list1_usd, wholesale_mode, "
          "active, created_at) VALUES (?1, ?2, ?3, '', ?4, ?5, 'none', 1, 'now')");
      auto v = c.prepare(
          "INSERT INTO product_variants (sync_uuid, product_id, sku, barcode, size, color, stock, min_stock) "
          "VALUES (?1, ?2, ?3, NULL, ?4, ?5, ?6, 2)");
      auto m = c.prepare(
          "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at) "
          "VALUES (?1, 'purchase', ?2, 'Importación masiva Excel/CSV', ?3, 'now')");
      std::int64_t product = 0;
      for (int i = 0; i < kImportRows; ++i) {
        const auto& r = rows[static_cast<std::size_t>(i)];
        // A new product starts every 5 rows, the same grouping as the names in import_rows().
        if (i % kVariantsEach == 0) {
          p->reset();
          (void)p->bind_all({"bp-" + std::to_string(i), r.name, *r.category, *r.cost_usd, r.price_list1_usd});
          (void)p->step();
          // The product id is read immediately after its insert, before any variant insert changes
          // last_insert_rowid.
          product = c.last_insert_rowid();
        }
        v->reset();
        (void)v->bind_all({"bv-" + std::to_string(i), product, *r.sku, *r.size, *r.color, std::int64_t{*r.stock}});
        (void)v->step();
        m->reset();
        (void)m->bind_all({c.last_insert_rowid(), std::int64_t{*r.stock}, owner});
        (void)m->step();
      }
      (void)tx->commit();
    }
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BulkImportBareInserts10k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A new product of 5 variants with generated SKUs and barcodes, on the full
// catalogue (each iteration adds one more product).
void BM_SaveProductWithVariants(benchmark::State& state) {
  // Runs on the shared catalogue, so each iteration leaves one more product in it for the
  // benchmarks that run later.
  DbState& db = catalogue();
  ActiveUser owner = owner_of(db);
  ProductWithVariantsDto p;
  p.name = "Nuevo";
  p.category = "Ropa";
  p.price_list1_usd = 20.0;
  p.wholesale_mode = "none";
  for (const char* size : kSizes) p.variants.push_back({std::nullopt, "", std::nullopt, size, "Rojo", 4, 1});
  for (auto _ : state) {
    auto lock = db.lock();
    auto id = save_product_with_variants(Store{lock->conn(), system_clock()}, owner, true, p);
    if (!id) state.SkipWithError(id.error().c_str());
  }
}
BENCHMARK(BM_SaveProductWithVariants)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GenerateNextEan13(benchmark::State& state) {
  DbState& db = catalogue();
  // Under EAN-13, these are the barcodes seeded for variants 1 and 2, passed to the generator as
  // codes to exclude.
  const std::vector<std::string> exclude = {"2000000000015", "2000000000022"};
  for (auto _ : state) {
    auto lock = db.lock();
    auto code = generate_next_ean13(lock->conn(), exclude);
    benchmark::DoNotOptimize(code);
  }
}
BENCHMARK(BM_GenerateNextEan13)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
