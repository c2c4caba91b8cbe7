// Test fixtures of the sync engine: a real sync server in this process on
// 127.0.0.1 over a SQLite file, a relay in front of it that can lose a
// reply after the server has stored the request (as when the server dies
// between its commit and its answer), and the store link written into a
// device's sync_meta. Test-only.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cloud_sync/sync_http.h"
#include "db/db_state.h"
#include "db/sync_meta.h"
#include "platform/net/http_client.h"
#include "platform/net/http_server.h"

namespace carbunex::testing {

struct StoreLink {
  std::string store_code;
  std::string sync_token;
};

class LocalSyncServer {
 public:
  explicit LocalSyncServer(std::filesystem::path db_file) : db_file_(std::move(db_file)) {}
  ~LocalSyncServer() { stop(); }

  // Serves on 127.0.0.1; the first start picks a free port, a restart takes
  // the same one again.
  Done start() {
    auto service = cloud_sync::open_sync_db(db_file_);
    if (!service) return fail(service.error());
    auto server = cloud_sync::SyncServer::start("127.0.0.1", port_, *service);
    if (!server) return fail(server.error());
    server_ = std::move(*server);
    port_ = server_->port();
    return {};
  }
  void stop() {
    if (server_) server_->stop();
    server_.reset();
  }
  std::uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& db_file() const { return db_file_; }

  Outcome<StoreLink> provision(const std::string& store_name) const {
    Json body = {{"store_name", store_name}, {"device_id", "provisioner"}, {"terminal_name", "Alta"}};
    auto r = http_request("127.0.0.1", port_, "POST", "/api/v1/stores/provision",
                          {{"Content-Type", "application/json"}}, body.dump());
    if (!r) return fail(r.error());
    if (r->status != 200) return fail(r->body);
    Json v = Json::parse(r->body, nullptr, false);
    if (!v.is_object()) return fail("respuesta ilegible: " + r->body);
    return StoreLink{v.value("store_code", ""), v.value("sync_token", "")};
  }

 private:
  std::filesystem::path db_file_;
  std::uint16_t port_ = 0;
  std::unique_ptr<cloud_sync::SyncServer> server_;
};

// Passes every request to the server and its reply back, except that
// `lose_reply(n)` (n counts requests from 1) may keep the reply of a
// request the server has already handled: the client then gets a cut-off
// body, as from a server that died while answering, and `busy(n)` may answer
// a request 503 without passing it on, with `retry_after` as its Retry-After
// (none when empty), as a server refusing for load does. `after_forward(n)`
// runs once the server has answered request n (for example to stop it).
class Relay {
 public:
  Relay(std::uint16_t target_port) : target_port_(target_port) {}
  Done start() {
    auto s = HttpServer::start("127.0.0.1", 0, [this](const HttpRequest& req) { return handle(req); });
    if (!s) return fail(s.error());
    server_ = std::move(*s);
    return {};
  }
  ~Relay() {
    if (server_) server_->stop();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }
  int requests() const { return count_.load(); }

  std::function<bool(int)> lose_reply = [](int) { return false; };
  std::function<bool(int)> busy = [](int) { return false; };
  std::string retry_after = "0";
  std::function<void(int)> after_forward = [](int) {};

  static constexpr const char* kBusyBody = R"({"error":"Servidor ocupado","ok":false})";

 private:
  HttpResponse handle(const HttpRequest& req) {
    const int n = ++count_;
    if (busy(n)) {
      HttpResponse refused{503, "application/json; charset=utf-8", kBusyBody, {}};
      if (!retry_after.empty()) refused.extra_headers.emplace_back("Retry-After", retry_after);
      return refused;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& [k, v] : req.headers) {
      if (k == "host" || k == "content-length" || k == "connection") continue;
      headers.emplace_back(k, v);
    }
    auto r = http_exchange("127.0.0.1", target_port_, req.method, req.path, headers, req.body);
    after_forward(n);
    HttpResponse out;
    if (!r) {
      out.status = 502;
      out.body = r.error().detail;
      return out;
    }
    out.status = r->status;
    out.body = std::move(r->body);
    if (lose_reply(n)) out.body.resize(out.body.size() / 2);
    return out;
  }

  std::uint16_t target_port_;
  std::atomic<int> count_{0};
  std::unique_ptr<HttpServer> server_;
};

// Links a device to a store as joining does: sync on, the server, the
// store's credentials, its terminal name, and the log read from the start.
inline Done link_device(DbState& db, const std::string& url, const StoreLink& link, const std::string& terminal) {
  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  const Connection& c = lock->conn();
  for (auto [k, v] : {std::pair<const char*, std::string>{"cloud_enabled", "1"},
                      {"cloud_url", url},
                      {"store_code", link.store_code},
                      {"sync_token", link.sync_token},
                      {"terminal_name", terminal},
                      {"last_pulled_seq", "0"}}) {
    if (auto w = set_sync_meta(c, k, v); !w) return w;
  }
  return {};
}

// The server's projected stock of every variant of a store.
inline std::map<std::string, std::int64_t> server_stocks(const std::filesystem::path& hub_db, const std::string& store) {
  std::map<std::string, std::int64_t> out;
  auto conn = Connection::open(hub_db.string());
  if (!conn) return out;
  auto st = conn->prepare("SELECT variant_uuid, stock FROM cloud_variant_stock WHERE store_code = ?1");
  if (!st || !st->bind_all({store})) return out;
  while (true) {
    auto row = st->step();
    if (!row || !*row) break;
    out[st->get_text(0)] = st->get_int(1);
  }
  return out;
}

// A sync_meta value of `db`, "<missing>" when unset.
inline std::string meta(DbState& db, const char* key) {
  auto lock = db.lock();
  if (!lock) return "<lock>";
  return sync_meta_get(lock->conn(), key).value_or("<missing>");
}

// The integer `sql` reads on `db`, -1 when it fails.
inline std::int64_t count(DbState& db, const std::string& sql) {
  auto lock = db.lock();
  if (!lock) return -1;
  return lock->conn().query_int(sql).value_or(-1);
}

// A store with a history: one product of two variants (stock 30 and 5), an
// open register, and `sales` sales of one unit of the first variant, every
// tenth of them voided. Sale uuids are "hist-sale-N".
inline Done seed_sales_history(const Connection& c, int sales) {
  auto tx = Transaction::begin(c);
  if (!tx) return fail(tx.error());
  for (const char* sql :
       {"INSERT INTO products (sync_uuid, name, category, price_list1_usd, active, created_at) "
        "VALUES ('hist-prod', 'Jean', 'Pantalones', 21.25, 1, '2026-01-01T00:00:00+00:00')",
        "INSERT INTO product_variants (sync_uuid, product_id, sku, size, color, stock) VALUES "
        "('hist-v1', last_insert_rowid(), 'HJ-1', '30', 'Azul', 30)",
        "INSERT INTO product_variants (sync_uuid, product_id, sku, size, color, stock) "
        "SELECT 'hist-v2', product_id, 'HJ-2', '32', 'Azul', 5 FROM product_variants WHERE sync_uuid = 'hist-v1'",
        "INSERT INTO cash_registers (sync_uuid, origin_device_id, branch_code, terminal_name, opened_by, opened_at, "
        "status) VALUES ('hist-reg', '', 'SUC-01', 'Caja Principal', 1, '2026-01-01T00:00:00+00:00', 'open')"}) {
    if (auto r = c.exec(sql); !r) return r;
  }
  auto variant = c.query_int("SELECT id FROM product_variants WHERE sync_uuid = 'hist-v1'");
  auto reg = c.query_int("SELECT id FROM cash_registers WHERE sync_uuid = 'hist-reg'");
  if (!variant || !reg) return fail("seed");
  auto sale = c.prepare(
      "INSERT INTO sales (sync_uuid, origin_device_id, branch_code, ticket_number, cash_register_id, terminal_name, "
      "cashier_id, customer_name, tariff_applied, bcv_rate_applied, subtotal_list1_usd, total_usd, total_bs, status, "
      "created_at) VALUES (?1, '', 'SUC-01', ?2, ?3, 'Caja Principal', 1, 'Cliente General', 'list1_bcv', 36.2, "
      "21.25, 21.25, 769.25, ?4, '2026-01-02T10:00:00+00:00')");
  auto item = c.prepare(
      "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, line_total_usd) "
      "VALUES (?1, ?2, 'Jean', '30', 'Azul', 1, 21.25, 21.25)");
  auto pay = c.prepare(
      "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, created_at) "
      "VALUES (?1, 'efectivo_usd', 'USD', 21.25, 21.25, '2026-01-02T10:00:00+00:00')");
  if (!sale || !item || !pay) return fail("prepare");
  for (int i = 0; i < sales; ++i) {
    sale->reset();
    if (auto b = sale->bind_all({"hist-sale-" + std::to_string(i), "H-" + std::to_string(i), *reg,
                                 std::string(i % 10 == 9 ? "voided" : "completed")});
        !b) {
      return b;
    }
    if (auto r = sale->step(); !r) return fail(r.error());
    const std::int64_t id = c.last_insert_rowid();
    item->reset();
    if (auto b = item->bind_all({id, *variant}); !b) return b;
    if (auto r = item->step(); !r) return fail(r.error());
    pay->reset();
    if (auto b = pay->bind_all({id}); !b) return b;
    if (auto r = pay->step(); !r) return fail(r.error());
  }
  return tx->commit();
}

// Stock of every variant of `db` by sync_uuid.
inline std::map<std::string, std::int64_t> device_stocks(DbState& db) {
  std::map<std::string, std::int64_t> out;
  auto lock = db.lock();
  auto st = lock->conn().prepare("SELECT sync_uuid, stock FROM product_variants WHERE sync_uuid IS NOT NULL");
  while (st) {
    auto row = st->step();
    if (!row || !*row) break;
    out[st->get_text(0)] = st->get_int(1);
  }
  return out;
}

}  // namespace carbunex::testing
