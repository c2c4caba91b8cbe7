// The cost of the documents a shop makes most: a sale's ticket as PDF
// (ticket text from the store database, then the PDF bytes) and a letter
// sheet of 500 barcode labels (21 pages of cells, EAN-13 and Code 128 bars).
// The data is written with bare prepared statements in one transaction into
// a real database in its own temporary folder, removed afterwards.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/open_database.h"
#include "documents/labels.h"
#include "documents/pdf_writer.h"
#include "documents/ticket_text.h"

namespace {

using carbunex::DbState;
using carbunex::SqlParam;

// A temp folder with a store database: 20 products with one variant each
// (half with an EAN-13 barcode), one shift and one sale of 12 lines and
// 3 payments.
struct BenchStore {
  // Stays empty until mkdtemp succeeds, so the destructor only removes a folder it created.
  std::string dir;
  std::unique_ptr<DbState> db;
  std::int64_t sale_id = 0;
  std::vector<std::int64_t> variants;
  // A non-empty error means setup stopped early; each benchmark checks it before touching db.
  std::string error;

  BenchStore() {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/carbunex-bench-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      error = "no se pudo crear la carpeta temporal";
      return;
    }
    dir = tmpl;
    auto opened = carbunex::open_database_in(std::filesystem::path(dir));
    if (!opened) {
      error = opened.error();
      return;
    }
    db = std::move(*opened);
    // The lock is held for the whole setup, so all inserts run on one connection inside one
    // transaction.
    auto lock = db->lock();
    const auto& c = lock->conn();
    auto tx = carbunex::Transaction::begin(c);
    auto product = c.prepare("INSERT INTO products (name, price_list1_usd, created_at) VALUES (?1, ?2, 't')");
    auto variant = c.prepare(
        "INSERT INTO product_variants (product_id, sku, barcode, size, color, stock) VALUES (?1, ?2, ?3, 'M', 'Azul', 5)");
    const char* eans[] = {"5901234123457", "2907341058821", "4006381333931", "7501031311309", "0012345678905"};
    for (int i = 0; i < 20; ++i) {
      product->reset();
      product->bind_all({std::string("Prenda de temporada número ") + std::to_string(i), 10.0 + i});
      product->step();
      std::int64_t pid = c.last_insert_rowid();
      variant->reset();
      // Even i binds eans[(i / 2) % 5]: i = 0, 2, 4, 6, 8 get codes 0 to 4, and i = 10 to 18 would
      // reuse them; odd i binds NULL.
      SqlParam code = i % 2 == 0 ? SqlParam(std::string(eans[(i / 2) % 5])) : SqlParam(nullptr);
      variant->bind_all({pid, "SKU-" + std::to_string(i), code});
      // Rebinds parameter 3 (barcode) to NULL for even i from 10 up, so only variants 0, 2, 4, 6
      // and 8 keep a barcode, each one distinct.
      if (i % 2 == 0 && i >= 10) variant->bind(3, nullptr);
      variant->step();
      variants.push_back(c.last_insert_rowid());
    }
    // The sale below refers to cash_register_id 1 and cashier_id 1, which assumes this shift gets
    // id 1 in a fresh database.
    c.execute("INSERT INTO cash_registers (opened_by, opened_at) VALUES (1, 't')");
    c.execute(
        "INSERT INTO sales (ticket_number, cash_register_id, cashier_id, customer_name, tariff_applied, "
        "bcv_rate_applied, subtotal_list1_usd, igtf_usd, total_usd, total_bs, change_given_bs, created_at) VALUES "
        "('CBX-250301120000-001', 1, 1, 'Cliente General', 'list1_bcv', 36.5, 200, 1.5, 201.5, 7354.75, 20, "
        "'2025-03-01T16:15:00+00:00')");
    sale_id = c.last_insert_rowid();
    auto item = c.prepare(
        "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, line_total_usd) "
        "VALUES (?1, ?2, ?3, 'M', 'Azul', 1, ?4, ?4)");
    // The 12 sale lines use the first 12 variants, with prices 10 to 21 matching their products.
    for (int i = 0; i < 12; ++i) {
      item->reset();
      item->bind_all({sale_id, variants[static_cast<std::size_t>(i)], "Prenda de temporada número " + std::to_string(i),
                      10.0 + i});
      item->step();
    }
    // All three payment rows reuse ?1, so one bound value (the sale id) fills every sale_id.
    c.execute(
        "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, reference_code, "
        "created_at) VALUES (?1, 'efectivo_usd', 'USD', 100, 100, '', 't'), (?1, 'pago_movil', 'VES', 3000, 82.19, "
        "'998877', 't'), (?1, 'punto_venta', 'VES', 704.75, 19.31, '', 't')",
        {sale_id});
    if (tx) tx->commit();
  }
  // The database is closed first so its files are released before the folder is removed.
  ~BenchStore() {
    db.reset();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

void BM_TicketPdf(benchmark::State& state) {
  BenchStore store;
  if (!store.error.empty()) {
    state.SkipWithError(store.error.c_str());
    return;
  }
  // The lock is taken once outside the loop, so acquiring it is not timed.
  auto lock = store.db->lock();
  if (!lock) {
    state.SkipWithError(lock.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto bundle = carbunex::get_sale_ticket_bundle(lock->conn(), store.sale_id, std::nullopt);
    if (!bundle) {
      state.SkipWithError(bundle.error().c_str());
      break;
    }
    std::string pdf = carbunex::layout_ticket_pdf(bundle->text, bundle->cols);
    benchmark::DoNotOptimize(pdf);
  }
}
// Five repetitions, with only the mean, median and deviation reported.
BENCHMARK(BM_TicketPdf)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LetterSheet500Labels(benchmark::State& state) {
  BenchStore store;
  if (!store.error.empty()) {
    state.SkipWithError(store.error.c_str());
    return;
  }
  std::vector<carbunex::LabelPrintRequestItem> items;
  for (auto v : store.variants) items.push_back({v, 25});  // 20 x 25 = 500 labels
  auto lock = store.db->lock();
  if (!lock) {
    state.SkipWithError(lock.error().c_str());
    return;
  }
  for (auto _ : state) {
    // Each iteration reads the labels again as the owner role, then lays them out, so both
    // database reads and PDF building are timed.
    auto bundle = carbunex::get_label_print_bundle(lock->conn(), carbunex::UserRole::owner, items);
    if (!bundle) {
      state.SkipWithError(bundle.error().c_str());
      break;
    }
    std::string pdf = carbunex::render_label_sheet_pdf(bundle->items, bundle->store_name, true, true);
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(BM_LetterSheet500Labels)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
