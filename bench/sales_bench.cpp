// The counter at store size: 50,000 variants and 200,000 past sales in a
// real database file. Pricing preview, a durable sale, the recent-sales list
// and the dashboard go through the dispatcher as the page calls them; a bare
// SQLite transaction writing the same rows as one sale gives the floor the
// sale is compared with.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/open_database.h"
#include "auth/session.h"
#include "commands/dispatcher.h"
#include "base/time_text.h"
#include "seeded_store.h"

namespace {

using namespace carbunex;

// 10,000 products × 5 variants per product gives variant ids 1 through 50,000.
constexpr int kProducts = 10'000;
constexpr int kVariantsPerProduct = 5;  // 50,000 variants
constexpr int kPastSales = 200'000;

// register_id holds the id returned by open_register in store(). The bare transactions write their
// sales against it.
struct Store : bench::SeededStore {
  std::int64_t register_id = 0;
};

// Explicit ids let the cart and the bare sale name known variants. Everything is written in one
// transaction, and the first failing step returns its error.
Done seed(const Connection& conn) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto product = conn.prepare("INSERT INTO products (id, name, price_list1_usd, price_list2_usd, created_at) "
                              "VALUES (?1, ?2, ?3, ?4, '2024-01-01T00:00:00+00:00')");
  auto variant = conn.prepare("INSERT INTO product_variants (id, product_id, sku, size, color, stock) "
                              "VALUES (?1, ?2, ?3, ?4, 'Negro', 1000000)");
  if (!product) return fail(product.error());
  if (!variant) return fail(variant.error());
  const char* sizes[] = {"XS", "S", "M", "L", "XL"};
  for (int p = 1; p <= kProducts; ++p) {
    product->reset();
    // Prices cycle with p % 40. For example, product 45 gets list1 15.0 and list2 13.0.
    if (auto b = product->bind_all({std::int64_t{p}, "Prenda " + std::to_string(p), 10.0 + p % 40, 8.0 + p % 40});
        !b) {
      return b;
    }
    if (auto s = product->step(); !s) return fail(s.error());
    for (int v = 0; v < kVariantsPerProduct; ++v) {
      // Product p and slot v give id (p-1)*5 + v + 1. For example, p=1 gives ids 1–5, and p=10,000
      // gives ids 49,996–50,000.
      std::int64_t id = std::int64_t{p - 1} * kVariantsPerProduct + v + 1;
      variant->reset();
      if (auto b = variant->bind_all({id, std::int64_t{p}, "SKU-" + std::to_string(id), std::string(sizes[v])}); !b) {
        return b;
      }
      if (auto s = variant->step(); !s) return fail(s.error());
    }
  }
  // Register 1 is closed and only holds the past sales. store() then opens a new register through
  // the dispatcher for the measured sales.
  if (auto r = conn.execute("INSERT INTO cash_registers (id, opened_by, opened_at, status) "
                            "VALUES (1, 1, '2024-01-01T00:00:00+00:00', 'closed')");
      !r) {
    return fail(r.error());
  }
  auto sale = conn.prepare(
      "INSERT INTO sales (id, ticket_number, cash_register_id, cashier_id, tariff_applied, bcv_rate_applied, "
      "subtotal_list1_usd, total_usd, total_bs, created_at) VALUES (?1, ?2, 1, 1, 'list1_bcv', 36.5, 20.0, 20.0, "
      "730.0, ?3)");
  auto item = conn.prepare(
      "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, line_total_usd) "
      "VALUES (?1, ?2, 'Prenda', 'M', 'Negro', 1, 20.0, 20.0)");
  auto payment = conn.prepare(
      "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, reference_code, "
      "created_at) VALUES (?1, 'pago_movil', 'VES', 730.0, 20.0, ?2, ?3)");
  if (!sale) return fail(sale.error());
  if (!item) return fail(item.error());
  if (!payment) return fail(payment.error());
  // Spread over the last 400 days, the newest ones today.
  auto now = std::chrono::system_clock::now();
  for (int s = 1; s <= kPastSales; ++s) {
    // Sale s is (kPastSales - s) × 3 minutes before now. So s=200,000 is now and s=1 is 599,997
    // minutes back.
    auto when = now - std::chrono::minutes{static_cast<std::int64_t>(kPastSales - s) * 3};
    std::string at = format_rfc3339_utc(when);
    sale->reset();
    if (auto b = sale->bind_all({std::int64_t{s}, "OLD-" + std::to_string(s), at}); !b) return b;
    if (auto r = sale->step(); !r) return fail(r.error());
    item->reset();
    // Variant s % 50,000 + 1. For example, s=49,999 gives 50,000 and s=50,000 wraps to 1.
    if (auto b = item->bind_all({std::int64_t{s}, std::int64_t{s % (kProducts * kVariantsPerProduct) + 1}}); !b) {
      return b;
    }
    if (auto r = item->step(); !r) return fail(r.error());
    payment->reset();
    if (auto b = payment->bind_all({std::int64_t{s}, "R" + std::to_string(s), at}); !b) return b;
    if (auto r = payment->step(); !r) return fail(r.error());
  }
  // Sets the rate that the cart's Bs amounts are priced against, 36.5.
  if (auto r = conn.execute("UPDATE store_settings SET bcv_rate = 36.5 WHERE id = 1"); !r) return fail(r.error());
  return tx->commit();
}

// Built once per process. On failure it still returns the Store, with error set, and every
// benchmark checks error before running.
Store* store() {
  static std::unique_ptr<Store> s = [] {
    auto st = std::make_unique<Store>();
    if (!bench::open_seeded_store(*st, "carbunex-sales-bench-", seed)) return st;
    CommandReply opened_reg = st->dispatcher->invoke("open_register", Json{{"openingUsd", 0}, {"openingBs", 0}});
    if (!opened_reg.ok) {
      st->error = opened_reg.error;
      return st;
    }
    // The reply's result_json carries the new register's id, which is kept for BareSale.
    st->register_id = Json::parse(opened_reg.result_json)["id"].get<std::int64_t>();
    return st;
  }();
  return s.get();
}

// Five lines from across the catalogue, paid in dollars and Pago Móvil.
Json cart_items() {
  Json items = Json::array();
  // Five variants spread over the 1–50,000 range.
  for (std::int64_t v : {17, 9'001, 23'456, 40'000, 49'999}) items.push_back({{"variant_id", v}, {"qty", 1}});
  return items;
}
Json cart_payments(const std::string& reference) {
  // 36.5 × 200 = 7,300 Bs is 200 USD at the seeded rate. With 60 USD cash that makes 260 USD, the
  // same total and 9,490 Bs (260 × 36.5) the bare sale writes.
  return Json::array({{{"method", "efectivo_usd"}, {"currency", "USD"}, {"amount_original", 60.0},
                       {"reference_code", ""}, {"note_serial", ""}},
                      {{"method", "pago_movil"}, {"currency", "VES"}, {"amount_original", 36.5 * 200},
                       {"reference_code", reference}, {"note_serial", ""}}});
}

// Nearest-rank percentiles: index q·n, clamped to n-1. For example, n=1,000 takes p99 from index
// 990 of the sorted times. Sorts the caller's vector in place.
void report_percentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

// Times each body() call on its own. It stops at the first failure, but still reports percentiles
// over the calls that completed.
template <class Fn>
void timed_loop(benchmark::State& state, Fn&& body) {
  std::vector<double> micros;
  // Reserving up front keeps vector growth out of most iterations.
  micros.reserve(4096);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!body()) break;
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  report_percentiles(state, micros);
}

// Marks the benchmark skipped with the dispatcher's error and returns false, so that timed_loop
// stops.
bool invoke_ok(benchmark::State& state, Store* s, const char* cmd, const Json& args) {
  CommandReply reply = s->dispatcher->invoke(cmd, args);
  if (!reply.ok) {
    state.SkipWithError(reply.error.c_str());
    return false;
  }
  benchmark::DoNotOptimize(reply.result_json.data());
  return true;
}

void BM_PreviewSaleTotals(benchmark::State& state) {
  Store* s = store();
  if (!s->error.empty()) return state.SkipWithError(s->error.c_str());
  // Built once outside the loop, so every iteration previews the same cart.
  Json args{{"items", cart_items()}, {"payments", cart_payments("9999")}, {"requestedChangeUsd", 0.0}};
  timed_loop(state, [&] { return invoke_ok(state, s, "preview_sale_totals", args); });
}
BENCHMARK(BM_PreviewSaleTotals)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The page's create_sale arguments for the cart above; each call gets a
// fresh Pago Móvil reference, or the anti-fraud check stops it.
class SaleArgs {
 public:
  // One create_sale argument object, reused by every call. Only the Pago Móvil reference changes
  // between calls.
  SaleArgs()
      : args_{{"req",
               {{"items", cart_items()},
                {"payments", cart_payments("")},
                {"requested_change_usd", 0.0},
                {"change_method_bs", "efectivo_bs"},
                {"seller_id", nullptr},
                {"customer_name", ""},
                {"customer_doc", ""},
                {"cashea_order_ref", nullptr}}}} {}
  const Json& next() {
    // The static counter is shared by every SaleArgs in the process, so BM_CreateSale and
    // BM_CreateSaleOverBare never repeat a reference. The first call gives "B100001".
    static int serial = 0;
    // Index 1 is the Pago Móvil entry built by cart_payments.
    args_["req"]["payments"][1]["reference_code"] = "B" + std::to_string(100000 + ++serial);
    return args_;
  }

 private:
  Json args_;
};

void BM_CreateSale(benchmark::State& state) {
  Store* s = store();
  if (!s->error.empty()) return state.SkipWithError(s->error.c_str());
  SaleArgs args;
  timed_loop(state, [&] { return invoke_ok(state, s, "create_sale", args.next()); });
}
BENCHMARK(BM_CreateSale)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The same rows as one create_sale, with nothing but prepared statements,
// run under the caller's database lock.
class BareSale {
 public:
  // Keeps a reference to conn, so the connection must outlive this object. All statements are
  // prepared once, and any failure is seen through prepared().
  explicit BareSale(const Connection& conn)
      : conn_(conn),
        sale_(conn.prepare(
            "INSERT INTO sales (sync_uuid, origin_device_id, branch_code, ticket_number, cash_register_id, "
            "terminal_name, cashier_id, customer_name, customer_doc, tariff_applied, bcv_rate_applied, "
            "subtotal_list1_usd, discount_usd, igtf_usd, total_usd, total_bs, change_given_usd, change_given_bs, "
            "change_method_bs, status, created_at) "
            "VALUES (?1, 'dev', 'SUC-01', ?2, ?3, 'Caja #1', 1, 'Cliente General', '', 'list1_bcv', 36.5, 260.0, "
            "0, 0, 260.0, 9490.0, 0, 0, '', 'completed', ?4)")),
        item_(conn.prepare(
            "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, "
            "line_total_usd) VALUES (?1, ?2, 'Prenda', 'M', 'Negro', 1, 52.0, 52.0)")),
        stock_(conn.prepare("UPDATE product_variants SET stock = stock - 1 WHERE id = ?1")),
        move_(conn.prepare(
            "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at) "
            "VALUES (?1, 'sale', -1, 'Venta', 1, ?2)")),
        pay_(conn.prepare(
            "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, "
            "reference_code, note_serial, created_at) VALUES (?1, ?2, ?3, 100.0, 100.0, '', '', ?4)")) {}

  bool prepared() const { return sale_ && item_ && stock_ && move_ && pay_; }

  // One sale's rows in one durable transaction.
  bool run(std::int64_t register_id) {
    // A static counter keeps sync_uuid "u<n>" and ticket "BARE-<n>" distinct across every BareSale
    // in the process.
    static int serial = 0;
    auto tx = Transaction::begin(conn_);
    if (!tx) return false;
    std::string at = now_rfc3339();
    bool ok = step(*sale_, {"u" + std::to_string(++serial), "BARE-" + std::to_string(serial), register_id, at});
    // Read right after the sale insert, before the item inserts change the last rowid.
    std::int64_t sale_id = conn_.last_insert_rowid();
    for (std::int64_t v : {17, 9'001, 23'456, 40'000, 49'999}) {
      // The && chain skips every remaining step after the first failure. Each variant gets its
      // line, its stock decrement and its movement row, as the five cart lines do.
      ok = ok && step(*item_, {sale_id, v}) && step(*stock_, {v}) && step(*move_, {v, at});
    }
    ok = ok && step(*pay_, {sale_id, "efectivo_usd", "USD", at}) && step(*pay_, {sale_id, "pago_movil", "VES", at});
    // commit() is reached only when every step succeeded. Otherwise false comes back with the
    // transaction uncommitted.
    return ok && tx->commit();
  }

 private:
  static bool step(Statement& st, const std::vector<SqlParam>& params) {
    st.reset();
    return st.bind_all(params) && st.step();
  }
  const Connection& conn_;
  Outcome<Statement> sale_, item_, stock_, move_, pay_;
};

void BM_BareSqliteSaleTransaction(benchmark::State& state) {
  Store* s = store();
  if (!s->error.empty()) return state.SkipWithError(s->error.c_str());
  // The lock is held for the whole loop, so each bare run happens under it, as the class comment
  // requires.
  auto lock = s->db->lock();
  BareSale bare(lock->conn());
  if (!bare.prepared()) return state.SkipWithError("prepare failed");
  timed_loop(state, [&] {
    if (bare.run(s->register_id)) return true;
    state.SkipWithError("bare transaction failed");
    return false;
  });
}
BENCHMARK(BM_BareSqliteSaleTransaction)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// create_sale and the bare transaction taken in turns, so that both meet the
// same disk and the same load: `ratio` is the median sale over the median
// bare transaction of the same run, steadier than two runs apart.
void BM_CreateSaleOverBare(benchmark::State& state) {
  Store* s = store();
  if (!s->error.empty()) return state.SkipWithError(s->error.c_str());
  // optional lets BareSale be prepared under a short lock scope and then outlive that scope.
  std::optional<BareSale> bare;
  {
    auto lock = s->db->lock();
    bare.emplace(lock->conn());
  }
  if (!bare->prepared()) return state.SkipWithError("prepare failed");
  SaleArgs args;
  std::vector<double> sale_us, bare_us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // create_sale is timed from t0 to t1. The bare run is timed from t1 to t2, including the wait
    // for its lock.
    if (!invoke_ok(state, s, "create_sale", args.next())) return;
    auto t1 = std::chrono::steady_clock::now();
    bool ok = false;
    {
      // Locked only around the bare run and released before the next create_sale goes through the
      // dispatcher.
      auto lock = s->db->lock();
      ok = bare->run(s->register_id);
    }
    auto t2 = std::chrono::steady_clock::now();
    if (!ok) return state.SkipWithError("bare transaction failed");
    sale_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    bare_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  // Upper middle for even sizes. For example, with 4 samples nth_element places index 2. This
  // reorders the vector.
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  // Guards the medians, which would index an empty vector if the first iteration failed.
  if (sale_us.empty()) return;
  const double sale = median(sale_us);
  const double bare_median = median(bare_us);
  state.counters["sale_us"] = sale;
  state.counters["bare_us"] = bare_median;
  // For example, a 3,000 µs sale over a 1,000 µs bare transaction reports ratio 3.
  state.counters["ratio"] = sale / bare_median;
}
// Without ReportAggregatesOnly, each repetition's own sale_us, bare_us and ratio are printed too.
BENCHMARK(BM_CreateSaleOverBare)->Repetitions(5)->Unit(benchmark::kMicrosecond);

void BM_ListRecentSales(benchmark::State& state) {
  Store* s = store();
  if (!s->error.empty()) return state.SkipWithError(s->error.c_str());
  Json args = Json::object();
  timed_loop(state, [&] { return invoke_ok(state, s, "list_recent_sales", args); });
}
BENCHMARK(BM_ListRecentSales)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_DashboardSummary(benchmark::State& state) {
  Store* s = store();
  if (!s->error.empty()) return state.SkipWithError(s->error.c_str());
  Json args = Json::object();
  timed_loop(state, [&] { return invoke_ok(state, s, "get_dashboard_summary", args); });
}
BENCHMARK(BM_DashboardSummary)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace
