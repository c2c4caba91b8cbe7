// Provisioning and joining against the real sync server on 127.0.0.1, with
// two installations (two data folders) in one process: the first creates
// the store from its database, the second joins it and pulls the catalogue.
#include "sync/provisioning.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "app/network_config.h"
#include "catalog/stock_movements.h"
#include "cloud_sync/sqlite_sync_store.h"
#include "cloud_sync/sync_http.h"
#include "db/fresh_installation.h"
#include "db/sync_meta.h"
#include "db/test_support.h"
#include "sync/provision_upload.h"
#include "sync/sync_cycle.h"
#include "sync/sync_test_support.h"
#include "platform/net/http_server.h"
#include "platform/net/port_test_support.h"

namespace carbunex {
namespace {

using testing::TempDir;

// A sync server with its own database, on a free port of 127.0.0.1.
class LocalSyncServer {
 public:
  // A constructor cannot stop the test with ASSERT, so failures are reported with EXPECT and an
  // early return that leaves server_ null.
  explicit LocalSyncServer(const TempDir& dir) {
    auto service = cloud_sync::open_sync_db(dir.path() / "server.db");
    EXPECT_TRUE(service) << (service ? "" : service.error());
    if (!service) return;
    // Port 0 lets the system pick a free port, which is read back through port().
    auto started = cloud_sync::SyncServer::start("127.0.0.1", 0, *service);
    EXPECT_TRUE(started) << (started ? "" : started.error());
    if (started) server_ = std::move(*started);
  }
  // Without a server, port 1 is used so that later requests fail to connect instead of
  // dereferencing null.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_ ? server_->port() : 1); }

 private:
  std::unique_ptr<cloud_sync::SyncServer> server_;
};

using testing::count;
using testing::meta;

// A fatal assertion in a void helper returns only from the helper, so a failed statement marks the
// test failed while the caller keeps running.
void exec(DbState& db, const std::string& sql) {
  auto lock = db.lock();
  ASSERT_TRUE(lock);
  auto r = lock->conn().execute(sql, {});
  ASSERT_TRUE(r) << sql << ": " << r.error();
}

// Two installations, each with its own database, share one LOCALAPPDATA folder. The network
// configuration written by either one is therefore what load_network_config reads in the test.
class Provisioning : public ::testing::Test {
 protected:
  void SetUp() override {
    first_ = testing::open_test_db(first_dir_);
    second_ = testing::open_test_db(second_dir_);
    ASSERT_NE(first_, nullptr);
    ASSERT_NE(second_, nullptr);
  }
  // A product with two variants and a category, as the first store has it.
  void stock_first_store() {
    // The variants use product_id 1, the id of this first row in a products table that starts
    // empty.
    exec(*first_, "INSERT INTO products (sync_uuid, name, category, price_list1_usd, active, created_at) "
                  "VALUES ('prod-1', 'Franela', 'Franelas', 10, 1, 't')");
    exec(*first_, "INSERT INTO product_variants (sync_uuid, product_id, sku, size, color, stock) VALUES "
                  "('var-s', 1, 'FR-S', 'S', 'Negro', 4), ('var-m', 1, 'FR-M', 'M', 'Negro', 6)");
  }

  TempDir app_dir_;  // holds network_config.json, shared by both installations
  // Members are initialised in declaration order, so app_dir_ exists before LOCALAPPDATA points at
  // it. The variable is restored when the fixture ends.
  testing::ScopedEnv app_env_{"LOCALAPPDATA", app_dir_.path().string()};
  TempDir server_dir_, first_dir_, second_dir_;
  std::unique_ptr<DbState> first_, second_;
  // With a fixed clock, last_sync_at can be compared exactly with clock_.now_rfc3339().
  FixedClock clock_{std::chrono::sys_days{std::chrono::year{2026} / 5 / 4}};  // midnight UTC
};

TEST_F(Provisioning, TheJoiningInstallationPullsTheFirstOnesCatalogue) {
  LocalSyncServer server(server_dir_);
  stock_first_store();
  // The terminal name is stored beforehand, so the blank argument below must fall back to it.
  exec(*first_, "INSERT INTO sync_meta (key, value) VALUES ('terminal_name', 'Caja Norte')");
  // Events recorded before the store existed are part of its first events.
  exec(*first_, "INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at) "
                "VALUES ('old', 'stock_adjust', '{}', 't')");

  // The trailing slash and the blank terminal name are both normalised: cloud_url comes back
  // without the slash, and the stored name is kept.
  auto created = request_store_provisioning(*first_, server.url() + "/", "   ", clock_);
  ASSERT_TRUE(created) << created.error();
  EXPECT_TRUE(created->enabled);
  EXPECT_EQ(created->cloud_url, server.url());
  EXPECT_EQ(created->terminal_name, "Caja Norte");  // blank argument: the device's own name
  // A positive sequence shows the server received first events; the outbox row below is one of
  // them.
  EXPECT_GT(created->last_pulled_seq, 0);
  EXPECT_EQ(meta(*first_, "last_pulled_seq"), std::to_string(created->last_pulled_seq));
  EXPECT_EQ(meta(*first_, "last_sync_at"), clock_.now_rfc3339());
  // The pending outbox event was sent as part of the store's first events, so nothing is left to
  // push.
  EXPECT_EQ(count(*first_, "SELECT COUNT(*) FROM sync_outbox"), 0);
  // Provisioning also switches the shared network configuration to cloud sync mode.
  EXPECT_EQ(load_network_config().mode, NetworkMode::cloud_sync);
  const std::string token = meta(*first_, "sync_token");
  ASSERT_FALSE(token.empty());

  // Typed by hand: an upper-case scheme, a lower-case code with blanks.
  std::string shouted = server.url();
  shouted.replace(0, 4, "HTTP");
  std::string code = created->store_code;
  // Converting to unsigned char before tolower keeps bytes above 127 in its valid range.
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The fields are address, code, token and terminal name. The address carries an extra "//", code
  // and token are padded, and the name is blank; each must come back normalised.
  auto joined = join_cloud_store_with(*second_, {shouted + "//", "  " + code + " ", " " + token + " ", "  "});
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_EQ(joined->cloud_url, server.url());
  EXPECT_EQ(joined->store_code, created->store_code);
  // A blank name on the joining side gives the default "Caja Móvil", not the first register's
  // name.
  EXPECT_EQ(joined->terminal_name, "Caja Móvil");
  EXPECT_EQ(meta(*second_, "sync_token"), token);

  // The product, both variant stocks (4 and 6) and the category built from the product's category
  // text all reach the second database through the first pull.
  EXPECT_EQ(count(*second_, "SELECT COUNT(*) FROM products WHERE sync_uuid = 'prod-1' AND name = 'Franela'"), 1);
  EXPECT_EQ(count(*second_, "SELECT stock FROM product_variants WHERE sync_uuid = 'var-s'"), 4);
  EXPECT_EQ(count(*second_, "SELECT stock FROM product_variants WHERE sync_uuid = 'var-m'"), 6);
  EXPECT_EQ(count(*second_, "SELECT COUNT(*) FROM categories WHERE name = 'Franelas'"), 1);
}

// Creation succeeds, then a join with a wrong token fails at its first sync round.
TEST_F(Provisioning, AFailedFirstRoundPutsThePreviousLinkBack) {
  LocalSyncServer server(server_dir_);
  auto created = request_store_provisioning(*first_, server.url(), "Caja 1", clock_);
  ASSERT_TRUE(created) << created.error();
  // The mode is put back to standalone so the test can tell that the failed join does not leave it
  // as cloud_sync.
  LocalNetworkConfig cfg = load_network_config();
  cfg.mode = NetworkMode::standalone;
  ASSERT_TRUE(write_local_network_config_json(cfg));

  auto joined = join_cloud_store_with(*second_, {server.url(), created->store_code, "token-equivocado", "Caja 2"});
  ASSERT_FALSE(joined);
  // The failure surfaces as a sync error from the round, not as an input error.
  EXPECT_TRUE(joined.error().starts_with("Error de sincronización (")) << joined.error();
  EXPECT_EQ(joined.error().find("token-equivocado"), std::string::npos);  // the secret is never echoed
  // The link fields are written back as disabled and empty, not deleted. The typed terminal name
  // survives.
  EXPECT_EQ(meta(*second_, "cloud_enabled"), "0");
  EXPECT_EQ(meta(*second_, "cloud_url"), "");
  EXPECT_EQ(meta(*second_, "store_code"), "");
  EXPECT_EQ(meta(*second_, "sync_token"), "");
  EXPECT_EQ(meta(*second_, "terminal_name"), "Caja 2");
  EXPECT_EQ(meta(*second_, "last_pulled_seq"), "0");
  EXPECT_EQ(load_network_config().mode, NetworkMode::standalone);
  // A failed join leaves a fresh installation fresh.
  auto lock = second_->lock();
  ASSERT_TRUE(lock);
  // The rolled-back values must not count as data, or the installation would refuse a later join
  // without the owner.
  EXPECT_TRUE(is_fresh_installation(lock->conn()));
}

TEST_F(Provisioning, JoiningNeedsAddressCodeAndToken) {
  // Each input is blank, after trimming, in exactly one of address, code or token.
  for (const JoinCloudStoreInput& in : {JoinCloudStoreInput{" ", "STR-1", "t", ""},
                                        JoinCloudStoreInput{"http://h", "  ", "t", ""},
                                        JoinCloudStoreInput{"http://h", "STR-1", " ", ""}}) {
    auto joined = join_cloud_store_with(*second_, in);
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.error(), "Complete URL de la nube, Código de Tienda y Token de Sincronización.");
  }
  // The meta helper's "<missing>" differs from the "0" left by a failed round: validation stops
  // before any row is written.
  EXPECT_EQ(meta(*second_, "cloud_enabled"), "<missing>");
}

// Every way a provisioning answer can go wrong; the device stores nothing.
TEST_F(Provisioning, ServerFaultsAreReportedAndNothingIsStored) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    const char* error_start;
  };
  const Case kCases[] = {
      {"server error", 500, R"({"ok":false,"error":"disco lleno"})",
       R"(Error del servidor al crear tienda: {"ok":false,"error":"disco lleno"})"},
      {"not json", 200, "<html>", "Respuesta inválida del servidor Cloud Sync: "},
      {"no sequence", 200, R"({"ok":true,"store_code":"S","sync_token":"T","store_name":"N"})",
       "Respuesta inválida del servidor Cloud Sync: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The fake replies with the same status and body to every request.
    auto fake = HttpServer::start("127.0.0.1", 0, [&](const HttpRequest&) {
      HttpResponse r;
      r.status = c.status;
      r.body = c.body;
      return r;
    });
    ASSERT_TRUE(fake) << fake.error();
    // The address has no scheme, yet the fake is reached, so a missing scheme is filled in.
    auto created = request_store_provisioning(*first_, "127.0.0.1:" + std::to_string((*fake)->port()), "", clock_);
    ASSERT_FALSE(created);
    // A 500 reply quotes the server body. Both a non-JSON reply and a reply without server_seq are
    // reported as invalid.
    EXPECT_TRUE(created.error().starts_with(c.error_start)) << created.error();
  }

  // Nothing listens there.
  const std::uint16_t port = testing::closed_port();
  // The connection error names the address it tried, so the shop can see the target.
  auto refused = request_store_provisioning(*first_, "http://127.0.0.1:" + std::to_string(port), "", clock_);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("No se pudo conectar al servidor Cloud Sync (http://127.0.0.1:"))
      << refused.error();
  // None of the failures above wrote cloud_enabled.
  EXPECT_EQ(meta(*first_, "cloud_enabled"), "<missing>");

  // Spaces and slashes alone reduce to an empty address, which gets the prompt with examples.
  auto empty = request_store_provisioning(*first_, "  /// ", "", clock_);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().starts_with("Ingrese la URL del servidor Cloud Sync (ej: "));
  EXPECT_TRUE(empty.error().ends_with(" o http://127.0.0.1:8787)."));
}

// The ok flag is not consulted: a reply with every field is taken even when ok is false.
TEST_F(Provisioning, ACompleteReplyIsAcceptedWhateverItsOk) {
  auto fake = HttpServer::start("127.0.0.1", 0, [](const HttpRequest&) {
    HttpResponse r;
    r.body = R"({"ok":false,"store_code":"STR-9","sync_token":"T","store_name":"N","server_seq":-3})";
    return r;
  });
  ASSERT_TRUE(fake);
  auto created = request_store_provisioning(*first_, "127.0.0.1:" + std::to_string((*fake)->port()), "", clock_);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->store_code, "STR-9");
  // The sequence is stored verbatim, so -3 becomes "-3".
  EXPECT_EQ(meta(*first_, "last_pulled_seq"), "-3");
}

TEST(WifiHubAddress, HostsAndPortsBecomeOneAddress) {
  struct Case {
    const char* host;
    std::uint16_t port;
    const char* address;
  };
  const Case kCases[] = {
      {"192.168.1.105", 0, "http://192.168.1.105:8787"},
      {" 192.168.1.105 ", 9100, "http://192.168.1.105:9100"},
      {"192.168.1.105:9000", 8787, "http://192.168.1.105:9000"},
      {"https://192.168.1.105/", 8787, "https://192.168.1.105"},
      {"HTTP://192.168.1.105:9000", 8787, "http://192.168.1.105:9000"},  // never "http://HTTP://..."
      {"caja-principal.local", 0, "http://caja-principal.local:8787"},
  };
  for (const auto& c : kCases) {
    auto address = wifi_hub_address({c.host, c.port, "S", "T", ""});
    ASSERT_TRUE(address) << c.host;
    EXPECT_EQ(*address, c.address) << c.host;
  }
  auto empty = wifi_hub_address({"   ", 8787, "S", "T", ""});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "Ingrese la IP Wi-Fi de la Caja Principal (ej: 192.168.1.105).");
}

// Joining replaces what the installation holds: nobody may do it from the
// login screen of a register that already has a store of its own.
TEST_F(Provisioning, JoiningWithoutTheOwnerOnlyOnAFreshInstallation) {
  struct State {
    const char* name;
    const char* setup;  // SQL; empty for a fresh installation
  };
  const State kStates[] = {
      {"fresh", ""},
      {"has a sale",
       "INSERT INTO cash_registers (opened_by, opened_at, opening_usd, opening_bs, status) VALUES (1, 't', 0, 0, "
       "'open'); INSERT INTO sales (ticket_number, cash_register_id, cashier_id, customer_name, customer_doc, "
       "tariff_applied, bcv_rate_applied, subtotal_list1_usd, discount_usd, igtf_usd, total_usd, total_bs, "
       "change_given_usd, change_given_bs, change_method_bs, status, created_at) VALUES ('T-1', 1, 1, '', '', "
       "'list1_bcv', 40, 1, 0, 0, 1, 40, 0, 0, '', 'completed', 't')"},
      {"has a product", "INSERT INTO products (name, price_list1_usd, active, created_at) VALUES ('P', 1, 1, 't')"},
      {"cloud set up", "INSERT INTO sync_meta (key, value) VALUES ('store_code', 'STR-1')"},
      {"cloud address kept", "INSERT INTO sync_meta (key, value) VALUES ('cloud_url', 'http://h')"},
  };
  struct Who {
    const char* name;
    std::optional<UserRole> role;
  };
  const Who kWho[] = {{"nobody", std::nullopt}, {"cashier", UserRole::cashier}, {"owner", UserRole::owner}};
  const char* kLoginText = "Debe iniciar sesión con su PIN antes de realizar esta acción.";
  const char* kDeniedText = "Permiso denegado: su rol actual no tiene autorización para esta acción.";

  for (const auto& state : kStates) {
    TempDir dir;
    // Each state gets its own database so that one state's rows never leak into the next.
    auto db = testing::open_test_db(dir);
    ASSERT_NE(db, nullptr);
    if (*state.setup != '\0') {
      auto lock = db->lock();
      ASSERT_TRUE(lock);
      ASSERT_TRUE(lock->conn().exec(state.setup)) << state.name;
    }
    // Freshness is decided by the case name, matching the only state with empty setup.
    const bool fresh = std::string(state.name) == "fresh";
    for (const auto& who : kWho) {
      SCOPED_TRACE(std::string(state.name) + " / " + who.name);
      SessionState session;
      if (who.role) session.set_current_user(ActiveUser{1, "U", *who.role});
      auto allowed = check_join_allowed(*db, session);
      // Comparing an optional with a value is false for nullopt, so "nobody" is allowed only in
      // the fresh state.
      if (fresh || who.role == UserRole::owner) {
        EXPECT_TRUE(allowed) << allowed.error();
      } else {
        ASSERT_FALSE(allowed);
        EXPECT_EQ(allowed.error(), who.role ? kDeniedText : kLoginText);
      }
    }
  }
}

// A sync server run on the internet may ask for a provision key: the
// register sends it when the owner typed one, and without it nothing is made.
TEST_F(Provisioning, AServerThatAsksForAProvisionKeyGetsItFromTheRegister) {
  TempDir server_dir;
  auto store = cloud_sync::SqliteSyncStore::open(server_dir.path() / "server.db");
  ASSERT_TRUE(store) << store.error();
  cloud_sync::SyncServerPolicy policy;
  policy.provision_key = "clave-7731";
  // The service is built by hand so that its policy can demand a provision key.
  auto service = std::make_shared<cloud_sync::SyncService>(std::move(*store), system_clock(), policy);
  auto server = cloud_sync::SyncServer::start("127.0.0.1", 0, service);
  ASSERT_TRUE(server) << server.error();
  const std::string url = "http://127.0.0.1:" + std::to_string((*server)->port());

  // An empty key and a wrong key are both refused with the server's wording, and the device still
  // has no cloud_enabled row.
  for (const char* key : {"", "clave-0000"}) {
    SCOPED_TRACE(key);
    auto refused = request_store_provisioning(*first_, url, "", clock_, key);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(cloud_sync::kWrongProvisionKeyText), std::string::npos) << refused.error();
    EXPECT_EQ(meta(*first_, "cloud_enabled"), "<missing>");
  }
  // The key is accepted with surrounding blanks, so it is trimmed before sending.
  auto created = request_store_provisioning(*first_, url, "", clock_, " clave-7731 ");
  ASSERT_TRUE(created) << created.error();
  EXPECT_TRUE(created->store_code.starts_with("STR-"));
  EXPECT_EQ(meta(*first_, "cloud_enabled"), "1");
}

}  // namespace
}  // namespace carbunex

namespace carbunex {
namespace {

// A register holding a history of 120 sales and a sync server reached
// through a relay that counts the requests, each on its own temp folder.
struct UploadSetup {
  // Members are initialised in order: the folders first, then LOCALAPPDATA, then the server on its
  // database file.
  TempDir app_dir, server_dir, first_dir;
  testing::ScopedEnv env{"LOCALAPPDATA", app_dir.path().string()};
  testing::LocalSyncServer server{server_dir.path() / "cloud.db"};
  std::optional<testing::Relay> relay;
  std::unique_ptr<DbState> first;

  // The steps run in order: the server, then the relay forwarding to the server's port, then the
  // register database seeded with 120 sales. The first failure is returned.
  Done start() {
    if (auto started = server.start(); !started) return started;
    relay.emplace(server.port());
    if (auto started = relay->start(); !started) return started;
    first = testing::open_test_db(first_dir);
    auto lock = first->lock();
    return testing::seed_sales_history(lock->conn(), 120);
  }
};

// A store whose history does not fit in one request: the same store sent in
// one request and in batches leaves the server projecting each variant's
// stock as the device has it, and a register that joins pulls all of it.
TEST(ProvisioningInBatches, TheStoreArrivesWholeWhateverItsSize) {
  struct Case {
    const char* name;
    ProvisionLimits limits;
    bool in_batches;
  };
  // Limits of 16 KiB and 4 KiB are small enough to split the 120 sales into several requests; the
  // default limits send them in one.
  const Case cases[] = {
      {"one request", ProvisionLimits{}, false},
      {"batches", ProvisionLimits{16 * 1024, 4 * 1024}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UploadSetup setup;
    ASSERT_TRUE(setup.start());
    // std::tie binds references, so stopping the server through the name stops the setup's own
    // server.
    auto [server, relay, first] = std::tie(setup.server, *setup.relay, setup.first);
    TempDir second_dir;
    auto second = testing::open_test_db(second_dir);
    const auto stocks = testing::device_stocks(*first);
    // The seeded history leaves hist-v1 at 30, which the later comparisons depend on.
    ASSERT_EQ(stocks.at("hist-v1"), 30);

    auto created = request_store_provisioning(*first, relay.url(), "Caja 1", system_clock(), c.limits);
    ASSERT_TRUE(created) << created.error();
    // Only the batched case passes more than three requests through the relay.
    EXPECT_EQ(relay.requests() > 3, c.in_batches) << relay.requests();
    // The server's projection of each variant's stock must equal the device's, whichever way the
    // history was sent.
    EXPECT_EQ(testing::server_stocks(server.db_file(), created->store_code), stocks);

    auto joined = join_cloud_store_with(
        *second, JoinCloudStoreInput{server.url(), created->store_code, meta(*first, "sync_token"), "Caja 2"});
    ASSERT_TRUE(joined) << joined.error();
    // The joiner pulls up to the same sequence the creator ended at.
    EXPECT_EQ(joined->last_pulled_seq, created->last_pulled_seq);
    EXPECT_EQ(count(*second, "SELECT COUNT(*) FROM sales"), 120);
    // Twelve of the 120 seeded sales are voided, and the voided status must survive the round
    // trip.
    EXPECT_EQ(count(*second, "SELECT COUNT(*) FROM sales WHERE status = 'voided'"), 12);
    EXPECT_EQ(testing::device_stocks(*second), stocks);
  }
}

// The server goes away after a few batches: the device keeps no link, and
// the half store on the server refuses every sync until it is whole.
TEST(ProvisioningInBatches, AProvisioningCutShortLeavesNoStoreThatLooksWhole) {
  UploadSetup setup;
  ASSERT_TRUE(setup.start());
  auto [server, relay, first] = std::tie(setup.server, *setup.relay, setup.first);
  // The server is stopped right after the third forwarded request, leaving a store with only part
  // of its history.
  relay.after_forward = [&](int n) {
    if (n == 3) server.stop();
  };
  auto cut = request_store_provisioning(*first, relay.url(), "Caja 1", system_clock(), ProvisionLimits{16 * 1024, 4 * 1024});
  ASSERT_FALSE(cut);
  EXPECT_EQ(meta(*first, "cloud_enabled"), "<missing>");
  EXPECT_EQ(meta(*first, "store_code"), "<missing>");

  // The server restarts on the same database file, where the half-made store is still listed.
  ASSERT_TRUE(server.start());
  std::string code, token;
  {
    auto conn = Connection::open(server.db_file().string());
    ASSERT_TRUE(conn);
    // provisioning_stores holds the store still being made, and its token comes from stores.
    code = conn->query_text("SELECT store_code FROM provisioning_stores").value_or("");
    token = conn->query_text("SELECT sync_token FROM stores WHERE store_code = ?1", {code}).value_or("");
  }
  ASSERT_FALSE(code.empty());
  Json body = {{"device_id", "otra"}, {"terminal_name", "Caja 9"}, {"last_pulled_seq", 0}, {"events", Json::array()}};
  auto r = http_request("127.0.0.1", server.port(), "POST", "/api/v1/sync",
                        {{"X-Store-Code", code}, {"X-Sync-Token", token}}, body.dump());
  ASSERT_TRUE(r);
  // A sync against the half store is refused with 400 until the store is finished.
  EXPECT_EQ(r->status, 400);
  EXPECT_NE(r->body.find("todavía se está creando"), std::string::npos) << r->body;

  // Provisioning again makes a new store, whole this time.
  auto again = request_store_provisioning(*first, server.url(), "Caja 1", system_clock(), ProvisionLimits{16 * 1024, 4 * 1024});
  ASSERT_TRUE(again) << again.error();
  // A new attempt gets a fresh store code instead of resuming the half store.
  EXPECT_NE(again->store_code, code);

  // Only the store's own token adds to a store being made, and a whole
  // store takes no more first events.
  struct Late {
    const char* route;
    std::string code, token;
    int status;
    const char* text;
  };
  const std::string whole_token = meta(*first, "sync_token");
  // The cases are a wrong token on the half store, then finish and events on the store that is
  // already whole.
  const Late lates[] = {
      {"/api/v1/stores/provision/events", code, "otro", 401, "Token de sincronización incorrecto"},
      {"/api/v1/stores/provision/finish", again->store_code, whole_token, 400, "La tienda ya está creada"},
      {"/api/v1/stores/provision/events", again->store_code, whole_token, 400, "La tienda ya está creada"},
  };
  Json events_body = {{"device_id", "d"}, {"terminal_name", "t"}, {"store_name", "s"}, {"initial_events", Json::array()}};
  for (const auto& l : lates) {
    SCOPED_TRACE(l.route);
    auto reply = http_request("127.0.0.1", server.port(), "POST", l.route,
                              {{"X-Store-Code", l.code}, {"X-Sync-Token", l.token}}, events_body.dump());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, l.status);
    EXPECT_NE(reply->body.find(l.text), std::string::npos) << reply->body;
  }
}

// The counter keeps working while a large store's history is sent, with
// cloud sync still off: what it changes then is not in the snapshot, so it
// waits in the outbox and reaches the new store at the first round; a
// provisioning that fails keeps nothing of it.
TEST(ProvisioningInBatches, WhatTheCounterChangesDuringTheUploadReachesTheStore) {
  for (bool cut_short : {false, true}) {
    SCOPED_TRACE(cut_short ? "cut short" : "whole");
    UploadSetup setup;
    ASSERT_TRUE(setup.start());
    auto [server, relay, first] = std::tie(setup.server, *setup.relay, setup.first);
    // After the second forwarded request, the owner takes 2 off hist-v2 while the upload is still
    // under way. In the cut-short run the server is then stopped.
    relay.after_forward = [&](int n) {
      if (n != 2) return;
      auto lock = first->lock();
      ASSERT_TRUE(lock);
      const Connection& c = lock->conn();
      auto variant = c.query_int("SELECT id FROM product_variants WHERE sync_uuid = 'hist-v2'");
      ASSERT_TRUE(variant);
      auto adjusted = adjust_variant_stock(Store{c, system_clock()}, ActiveUser{1, "Dueña", UserRole::owner}, *variant,
                                           -2, "ajuste", "durante la creación");
      ASSERT_TRUE(adjusted) << adjusted.error();
      if (cut_short) server.stop();
    };
    auto created =
        request_store_provisioning(*first, relay.url(), "Caja 1", system_clock(), ProvisionLimits{16 * 1024, 4 * 1024});
    if (cut_short) {
      ASSERT_FALSE(created);
      // A failed provisioning drops the adjustment's outbox event and clears provision_recording.
      EXPECT_EQ(count(*first, "SELECT COUNT(*) FROM sync_outbox"), 0);
      EXPECT_EQ(meta(*first, "provision_recording"), "");
      continue;
    }
    ASSERT_TRUE(created) << created.error();
    // The adjustment happened after the snapshot, so exactly one stock_adjust waits for the first
    // round.
    EXPECT_EQ(count(*first, "SELECT COUNT(*) FROM sync_outbox WHERE event_type = 'stock_adjust'"), 1);
    auto round = run_sync_round(*first, false);
    ASSERT_TRUE(round) << round.error();
    const auto stocks = testing::device_stocks(*first);
    // After the round hist-v2 is 3, meaning it was 5 before the 2 taken off. The server now
    // agrees.
    EXPECT_EQ(stocks.at("hist-v2"), 3);
    EXPECT_EQ(testing::server_stocks(server.db_file(), created->store_code), stocks);
  }
}

// What a register says when a server refuses what it sends.
TEST(ProvisioningInBatches, RefusalsOfTheServerAreWordedForTheShop) {
  struct Case {
    const char* name;
    int begin_status;  // the reply to every request
    ProvisionLimits limits;
    const char* starts;
  };
  // A 413 with default limits means one request was too large. A 404 with batch limits means the
  // server lacks the batch routes.
  const Case cases[] = {
      {"body too large", 413, ProvisionLimits{},
       "El servidor de sincronización rechazó el envío por ser demasiado grande ("},
      {"an older server", 404, ProvisionLimits{16 * 1024, 4 * 1024},
       "El servidor de sincronización no admite crear una tienda de este tamaño"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir app_dir, first_dir;
    testing::ScopedEnv env("LOCALAPPDATA", app_dir.path().string());
    auto first = testing::open_test_db(first_dir);
    {
      auto lock = first->lock();
      ASSERT_TRUE(testing::seed_sales_history(lock->conn(), 120));
    }
    // The status is copied into the lambda so the handler does not refer to the loop variable.
    const int status = c.begin_status;
    auto fake = HttpServer::start("127.0.0.1", 0, [status](const HttpRequest&) {
      HttpResponse r;
      r.status = status;
      r.body = R"({"ok":false,"error":"no"})";
      return r;
    });
    ASSERT_TRUE(fake);
    const std::string url = "http://127.0.0.1:" + std::to_string((*fake)->port());
    auto r = request_store_provisioning(*first, url, "Caja 1", system_clock(), c.limits);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(c.starts)) << r.error();
    EXPECT_EQ(meta(*first, "cloud_enabled"), "<missing>");
    (*fake)->stop();
  }
}

}  // namespace
}  // namespace carbunex
