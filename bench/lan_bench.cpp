// What a secondary register pays for the main register: the same page
// commands (a sale, and the catalogue of 50,000 variants) sent by a client
// register's `carbunex --web-ui` through the main register's `carbunex
// --server`, against a standalone `carbunex --web-ui` running them on its own
// copy of the same store. Both sides are reached over POST /__invoke, so the
// difference is the register-to-register call. One bare /health round trip
// is measured too. Everything runs on 127.0.0.1 in temporary folders.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/open_database.h"
#include "catalog/catalog_records.h"
#include "commands/command_descriptor.h"
#include "db/sqlite.h"
#include "../tests/support/lan_registers.h"

namespace {

using namespace carbunex;
using nlohmann::json;
namespace cbx = carbunex::testing;

constexpr int kProducts = 5000;
constexpr int kVariantsPerProduct = 10;  // 50,000 variants

// Creates the store in <appdata>/CARBUNEX/data and fills the catalogue in
// one transaction.
bool seed_store(const std::filesystem::path& appdata, std::string* error) {
  auto data = appdata / "CARBUNEX" / "data";
  std::filesystem::create_directories(data);
  {
    auto opened = open_database_in(data);
    if (!opened) {
      *error = opened.error();
      return false;
    }
  }
  auto conn = Connection::open((data / "carbunex_pos.db").string());
  if (!conn) {
    *error = conn.error();
    return false;
  }
  std::string sql = "BEGIN;";
  for (int p = 1; p <= kProducts; ++p) {
    sql += "INSERT INTO products (name, price_list1_usd, created_at) VALUES ('Producto " + std::to_string(p) +
           "', 10.0, '2025-01-01');";
    for (int v = 0; v < kVariantsPerProduct; ++v) {
      sql += "INSERT INTO product_variants (product_id, sku, size, color, stock) VALUES (" + std::to_string(p) +
             ", 'SKU-" + std::to_string(p) + "-" + std::to_string(v) + "', 'T" + std::to_string(v) +
             "', 'Negro', 100000);";
    }
  }
  sql += "COMMIT;";
  if (auto done = conn->exec(sql); !done) {
    *error = done.error();
    return false;
  }
  return true;
}

// Logs the seeded owner in (replacing the first-run PIN) and opens a shift.
bool ready_to_sell(const cbx::WebUiProcess& host, std::string* error) {
  auto ok = [&](const json& reply) {
    if (reply.is_object() && reply.value("ok", false)) return true;
    *error = reply.dump();
    return false;
  };
  return ok(host.invoke("login_with_pin", {{"userId", 1}, {"pin", "6318"}})) &&
         ok(host.invoke("change_my_pin", {{"currentPin", "6318"}, {"newPin", "2468"}})) &&
         ok(host.invoke("open_register", {{"openingUsd", 0.0}, {"openingBs", 0.0}}));
}

// A folder under the system's temp folder, removed at the end of the run.
struct BenchFolder {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("carbunex-lan-bench-" + std::to_string(std::random_device{}()));
  BenchFolder() { std::filesystem::create_directories(path); }
  ~BenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

struct Stores {
  const std::string key = cbx::own_pairing_key();
  BenchFolder main_dir, client_dir, local_dir;
  std::optional<cbx::MainRegisterProcess> main;
  std::optional<cbx::WebUiProcess> client, local;
  std::string error;
};

Stores* stores() {
  static std::unique_ptr<Stores> s = [] {
    auto st = std::make_unique<Stores>();
    if (!seed_store(st->main_dir.path, &st->error) || !seed_store(st->local_dir.path, &st->error)) return st;
    st->main.emplace(st->main_dir.path, st->key);
    if (!st->main->start(&st->error)) return st;
    st->client = cbx::start_client_register(st->client_dir.path, st->main->port(), st->key, &st->error);
    if (!st->client || !ready_to_sell(*st->client, &st->error)) return st;
    std::string closed = "http://127.0.0.1:" + std::to_string(cbx::closed_port());
    st->local = cbx::WebUiProcess::start(CARBUNEX_EXE,
                                             {{"LOCALAPPDATA", st->local_dir.path.string()},
                                              {"CARBUNEX_BCV_URL", closed + "/"},
                                              {"CARBUNEX_RATE_API_URL", closed + "/"}},
                                             &st->error);
    if (!st->local || !ready_to_sell(*st->local, &st->error)) return st;
    st->error.clear();
    return st;
  }();
  return s->error.empty() ? s.get() : nullptr;
}

json sale_of(std::int64_t n) {
  json pay = {{"method", "efectivo_usd"}, {"currency", "USD"}, {"amount_original", 10.0}, {"reference_code", ""},
              {"note_serial", ""}};
  return {{"req",
           {{"items", json::array({{{"variant_id", 1 + n % (kProducts * kVariantsPerProduct)}, {"qty", 1}}})},
            {"payments", json::array({pay})},
            {"requested_change_usd", 0.0},
            {"change_method_bs", ""},
            {"seller_id", nullptr},
            {"customer_name", ""},
            {"customer_doc", ""},
            {"cashea_order_ref", nullptr}}}};
}

const cbx::WebUiProcess* host_for(Stores* s, bool through_main) {
  return through_main ? &*s->client : &*s->local;
}

void BM_CreateSale(benchmark::State& state) {
  Stores* s = stores();
  if (s == nullptr) return state.SkipWithError("no se pudieron preparar las cajas");
  const auto* host = host_for(s, state.range(0) == 1);
  std::int64_t n = 0;
  for (auto _ : state) {
    json reply = host->invoke("create_sale", sale_of(n++));
    if (!reply.is_object() || !reply.value("ok", false)) return state.SkipWithError(reply.dump().c_str());
  }
}
BENCHMARK(BM_CreateSale)->ArgName("via_main")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Iterations(50)->Repetitions(5);

void BM_ListProductsWithVariants50k(benchmark::State& state) {
  Stores* s = stores();
  if (s == nullptr) return state.SkipWithError("no se pudieron preparar las cajas");
  const auto* host = host_for(s, state.range(0) == 1);
  for (auto _ : state) {
    auto reply = host->post_invoke(json{{"cmd", "list_products_with_variants"}, {"args", json::object()}}.dump());
    if (!reply || reply->status != 200 || reply->body.rfind("{\"ok\":true", 0) != 0) {
      return state.SkipWithError("list_products_with_variants falló");
    }
    benchmark::DoNotOptimize(reply->body.size());
  }
}
BENCHMARK(BM_ListProductsWithVariants50k)->ArgName("via_main")->Arg(0)->Arg(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);

// One bare register-to-register round trip: GET /health on the main register.
void BM_LanRoundTrip(benchmark::State& state) {
  Stores* s = stores();
  if (s == nullptr) return state.SkipWithError("no se pudieron preparar las cajas");
  for (auto _ : state) {
    auto h = fetch_server_health("127.0.0.1", s->main->port(), s->key);
    if (!h) return state.SkipWithError(h.error().c_str());
  }
}
BENCHMARK(BM_LanRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(5);

}  // namespace

namespace {

// The same list as the main register's RPC answer alone (envelope read, no
// record decoding): where the client's share of the time goes.
void BM_RpcListProductsWithVariants50k(benchmark::State& state) {
  Stores* s = stores();
  if (s == nullptr) return state.SkipWithError("no se pudieron preparar las cajas");
  LocalNetworkConfig cfg = cbx::client_register_config(s->main->port(), s->key);
  auto login = rpc_call(cfg, std::nullopt, "login_with_pin", json{{"pin", "2468"}, {"user_id", 1}});
  if (!login) return state.SkipWithError(login.error().c_str());
  std::string token = (*login)["token"];
  for (auto _ : state) {
    auto r = rpc_call(cfg, token, "list_products_with_variants", json::object());
    if (!r) return state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r->size());
  }
}
BENCHMARK(BM_RpcListProductsWithVariants50k)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5)
    ->Repetitions(3);

}  // namespace

namespace {

// The same answer as the client register reads it for its page: the result
// kept as text after the one shape-checking pass, no value built.
void BM_RpcListProductsWithVariants50kText(benchmark::State& state) {
  Stores* s = stores();
  if (s == nullptr) return state.SkipWithError("no se pudieron preparar las cajas");
  LocalNetworkConfig cfg = cbx::client_register_config(s->main->port(), s->key);
  auto login = rpc_call(cfg, std::nullopt, "login_with_pin", json{{"pin", "2468"}, {"user_id", 1}});
  if (!login) return state.SkipWithError(login.error().c_str());
  std::string token = (*login)["token"];
  auto accepts = [](std::string_view text) {
    return command_detail::is_page_text_of<std::vector<ProductWithVariantsDto>>(text);
  };
  for (auto _ : state) {
    auto r = rpc_call_text(cfg, token, "list_products_with_variants", json::object(), accepts);
    if (!r) return state.SkipWithError(r.error().c_str());
    if (!std::holds_alternative<RpcResultText>(*r)) return state.SkipWithError("el resultado no llegó como texto");
    benchmark::DoNotOptimize(std::get<RpcResultText>(*r).json.size());
  }
}
BENCHMARK(BM_RpcListProductsWithVariants50kText)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5)
    ->Repetitions(3);

}  // namespace
