// Settings and rate commands through the dispatcher on a real store
// database: reading before login, the save round trip and its refusals, the
// typed and fetched rate (the fetch against real servers on 127.0.0.1) and
// its upper bound, and
// a secondary register whose printer stays in its own configuration file
// while everything else lands on the main register.

#include "commands/settings_cmd.h"

#include <gtest/gtest.h>

#include <atomic>

#include "app/network_config.h"
#include "auth/login_throttle.h"
#include "auth/users.h"
#include "commands/dispatcher.h"
#include "db/test_support.h"
#include "platform/net/http_server.h"
#include "platform/net/port_test_support.h"
#include "settings/bcv_rate.h"
#include "settings/store_settings.h"

namespace carbunex {
namespace {

// The text the guard gives when a command needing a session is called with nobody logged in.
constexpr const char* kLoginFirst = "Debe iniciar sesión con su PIN antes de realizar esta acción.";

// A rule function run on `db` under its lock, with the machine's clock.
template <class Fn>
auto on_store(DbState& db, Fn fn) {
  // The lock is held for the whole call, and the Store is built around the locked connection.
  auto lock = db.lock();
  return fn(Store{lock->conn(), system_clock()});
}

StoreSettingsDto settings_of(DbState& db) {
  // On failure the test is marked failed and default settings are returned, so the caller can keep
  // running.
  auto s = on_store(db, [](const Store& st) { return read_store_settings(st.conn); });
  EXPECT_TRUE(s) << s.error();
  return s.value_or(StoreSettingsDto{});
}

// The owner of a fresh database, past the first-login PIN change.
void owner_ready(DbState& db) {
  // Clears the PIN-change flag so that login_with_pin can succeed without a PIN change first.
  auto lock = db.lock();
  ASSERT_TRUE(lock->conn().execute("UPDATE users SET must_change_pin = 0 WHERE role = 'owner'"));
}

// Each test gets a fresh temporary directory, database, session and dispatcher. The forwarder is
// UnavailableForwarder, so anything routed to a main register fails.
class SettingsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The throttle is reset first so that failed logins from an earlier test cannot block this
    // test's logins.
    login_throttle().reset();
    db_ = testing::open_test_db(dir_);
    ASSERT_TRUE(db_);
    owner_ready(*db_);
    // Built last, because the context refers to db_, session_ and forwarder_, which must already
    // exist.
    dispatcher_.emplace(CommandContext{*db_, session_, forwarder_});
  }

  // Returns the command's result JSON text and marks the test failed if the command was refused.
  std::string ok(std::string_view name, const Json& args = Json::object()) {
    auto r = dispatcher_->invoke(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.result_json;
  }
  // Returns the refusal text and marks the test failed if the command succeeded.
  std::string err(std::string_view name, const Json& args = Json::object()) {
    auto r = dispatcher_->invoke(name, args);
    EXPECT_FALSE(r.ok) << name << " answered " << r.result_json;
    return r.error;
  }
  // The owner logs in with the seeded PIN. Any other role first gets a new account saved as user 1
  // acting as owner, with PIN 4321.
  void login_as(const std::string& role) {
    std::int64_t id = 0;
    if (role == "owner") {
      {
        auto lock = db_->lock();
        id = lock->conn().query_int("SELECT id FROM users WHERE role = 'owner'").value_or(-1);
      }
      ok("login_with_pin", {{"userId", id}, {"pin", kSeedOwnerPin}});
      return;
    }
    auto made = on_store(*db_, [&](const Store& st) {
      return save_user(st, 1, UserRole::owner, {std::nullopt, role, role, "4321", 0.0, true});
    });
    ASSERT_TRUE(made) << made.error();
    ok("login_with_pin", {{"userId", *made}, {"pin", "4321"}});
  }
  double stored_rate() { return settings_of(*db_).bcv_rate; }

  testing::TempDir dir_;
  // Declared after dir_ so the directory exists first; LOCALAPPDATA points into it for the whole
  // test.
  testing::ScopedEnv env_{"LOCALAPPDATA", dir_.path().string()};
  std::unique_ptr<DbState> db_;
  SessionState session_;
  UnavailableForwarder forwarder_;
  std::optional<Dispatcher> dispatcher_;
};

// Works with no session. The keys follow the declared field order, store_name first, with 18
// fields in all and a default rate of 45.
TEST_F(SettingsCommandsTest, SettingsReadBeforeLoginInDeclaredOrder) {
  auto text = ok("get_store_settings");
  EXPECT_EQ(text.rfind(R"({"store_name":"Mi Tienda CARBUNEX","rif":"","phone":"",)", 0), 0u) << text;
  auto j = Json::parse(text);
  EXPECT_EQ(j.size(), 18u);
  EXPECT_EQ(j["bcv_rate"], 45.0);
}

TEST_F(SettingsCommandsTest, SaveRoundTrip) {
  login_as("supervisor");
  Json input = Json::parse(ok("get_store_settings"));
  input["store_name"] = "  Moda Llanera ";
  input["enable_igtf"] = true;
  input["paper_width_mm"] = 58;
  // The field may be left out; it then reads as false.
  input.erase("auto_show_receipt");  // may be left out: reads as false

  Json saved = Json::parse(ok("update_store_settings", {{"input", input}}));
  EXPECT_EQ(saved["store_name"], "Moda Llanera");
  EXPECT_EQ(saved["enable_igtf"], true);
  EXPECT_EQ(saved["paper_width_mm"], 58);
  EXPECT_EQ(saved["auto_show_receipt"], false);
  // Saving replaces updated_at, so the returned stamp differs from the one that was sent.
  EXPECT_NE(saved["updated_at"], input["updated_at"]);
  EXPECT_EQ(Json::parse(ok("get_store_settings")), saved);

  Json zero = input;
  // A zero rate is refused by the rule itself, after the arguments decode.
  zero["bcv_rate"] = 0;
  EXPECT_EQ(err("update_store_settings", {{"input", zero}}), "La tasa BCV debe ser mayor a cero.");
  Json no_stamp = input;
  // Without updated_at the decoder refuses before the body runs, and the error names both the
  // field and the command.
  no_stamp.erase("updated_at");
  EXPECT_EQ(err("update_store_settings", {{"input", no_stamp}}),
            "invalid args `input` for command `update_store_settings`: missing field `updated_at`");
  EXPECT_EQ(Json::parse(ok("get_store_settings")), saved);
}

TEST_F(SettingsCommandsTest, TypedRate) {
  login_as("cashier");
  EXPECT_EQ(err("set_bcv_rate_manual", {{"rate", 0}}), "La tasa BCV debe ser mayor a cero.");
  EXPECT_EQ(err("set_bcv_rate_manual", {{"rate", -5.5}}), "La tasa BCV debe ser mayor a cero.");
  // A numeric string fails decoding rather than being converted.
  EXPECT_EQ(err("set_bcv_rate_manual", {{"rate", "36.5"}}).rfind("invalid args `rate`", 0), 0u);
  EXPECT_DOUBLE_EQ(stored_rate(), 45.0);
  // The reply is the stored rate as JSON text.
  EXPECT_EQ(ok("set_bcv_rate_manual", {{"rate", 36.5}}), "36.5");
  EXPECT_DOUBLE_EQ(stored_rate(), 36.5);
}

// A rate so large that the next sale's bolivar total would be infinite is
// refused, typed or saved with the settings, and nothing changes.
TEST_F(SettingsCommandsTest, RateAboveTheBoundIsRefused) {
  login_as("owner");
  // Both values lie above the bound, whether typed or saved with the settings. The largest
  // accepted value is 1e12 itself, since 1.0000001e12 is refused.
  for (double rate : {1e308, 1.0000001e12}) {
    EXPECT_EQ(err("set_bcv_rate_manual", {{"rate", rate}}), kRateTooHighText) << rate;
    Json input = Json::parse(ok("get_store_settings"));
    input["bcv_rate"] = rate;
    EXPECT_EQ(err("update_store_settings", {{"input", input}}), kRateTooHighText) << rate;
  }
  EXPECT_DOUBLE_EQ(stored_rate(), 45.0);
  // The bound value is accepted and echoed as 1000000000000.0.
  EXPECT_EQ(ok("set_bcv_rate_manual", {{"rate", 1e12}}), "1000000000000.0");
}

// The rate source is a local page reached through CARBUNEX_BCV_URL. Its comma-decimal figure
// 39,4567 should be stored as 39.4567.
TEST_F(SettingsCommandsTest, FetchedRateIsStored) {
  std::atomic<int> hits{0};
  HttpResponse page;
  page.content_type = "text/html";
  page.body = R"(<div id="dolar"><strong> 39,4567 </strong></div>)";
  auto bank = HttpServer::start("127.0.0.1", 0, [&](const HttpRequest&) {
    ++hits;
    return page;
  });
  ASSERT_TRUE(bank) << bank.error();
  testing::ScopedEnv bank_url("CARBUNEX_BCV_URL", "http://127.0.0.1:" + std::to_string((*bank)->port()) + "/");

  // The guard refuses before any request leaves, so the page counts no hits.
  EXPECT_EQ(err("fetch_bcv_rate_online"), kLoginFirst);
  EXPECT_EQ(hits.load(), 0) << "nothing leaves the PC before the guard";

  login_as("owner");
  EXPECT_EQ(ok("fetch_bcv_rate_online"), "39.4567");
  EXPECT_DOUBLE_EQ(stored_rate(), 39.4567);
}

// Both sources give values above the bound, so the fetch is refused and the stored rate stays at
// 45.
TEST_F(SettingsCommandsTest, FetchedRateAboveTheBoundIsNotStored) {
  HttpResponse page;
  page.content_type = "text/html";
  page.body = R"(<div id="dolar"><strong> 5000000000000,00 </strong></div>)";
  HttpResponse api;
  api.body = R"({"promedio": 1e300})";
  auto bank = HttpServer::start("127.0.0.1", 0, [&](const HttpRequest&) { return page; });
  auto service = HttpServer::start("127.0.0.1", 0, [&](const HttpRequest&) { return api; });
  ASSERT_TRUE(bank && service);
  testing::ScopedEnv bank_url("CARBUNEX_BCV_URL", "http://127.0.0.1:" + std::to_string((*bank)->port()) + "/");
  testing::ScopedEnv api_url("CARBUNEX_RATE_API_URL", "http://127.0.0.1:" + std::to_string((*service)->port()) + "/");
  login_as("cashier");
  EXPECT_EQ(err("fetch_bcv_rate_online"), kRateTooHighText);
  EXPECT_DOUBLE_EQ(stored_rate(), 45.0);
}

TEST_F(SettingsCommandsTest, OfflineFetchKeepsTheStoredRate) {
  // Both sources point at a port with no listener, so the fetch fails and nothing is stored.
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/";
  testing::ScopedEnv bank_url("CARBUNEX_BCV_URL", url);
  testing::ScopedEnv api_url("CARBUNEX_RATE_API_URL", url);
  login_as("owner");
  EXPECT_EQ(err("fetch_bcv_rate_online"),
            "No hay conexión a internet o el portal BCV no respondió. Puede editarla manualmente.");
  EXPECT_DOUBLE_EQ(stored_rate(), 45.0);
}

// Stands in for the main register's LAN server: it answers the methods a
// secondary register sends by running the same bodies on the main
// register's own database, for the user of the session it issued.
class LoopbackMainRegister : public Forwarder {
 public:
  explicit LoopbackMainRegister(DbState& main) : main_(main) {}

  // Records every method it gets. login_with_pin and get_store_settings are served without a
  // session, while the others require the token this class issued at login.
  Outcome<Json> forward(const LocalNetworkConfig&, SessionState& session, std::string_view method, const Json& params,
                        bool needs_session) override {
    methods.emplace_back(method);
    if (method == "login_with_pin") {
      auto u = on_store(main_, [&](const Store& st) {
        return login_with_pin(st, params.at("user_id").get<std::int64_t>(), params.at("pin").get<std::string>(),
                              "Caja 2");
      });
      if (!u) return fail(u.error());
      // Remembers the logged-in user; the later updates act as this user on the main database.
      user_ = *u;
      return Json{{"token", "tok-caja-2"}, {"user", to_rpc_json(*u)}};
    }
    if (method == "get_store_settings") {
      return to_rpc_json(settings_of(main_));
    }
    // Any method that arrives without needing a session, without the issued token, or before a
    // login gets the expired-session text.
    if (!needs_session || session.auth_token() != "tok-caja-2" || !user_) {
      return fail("Sesión expirada o servidor reiniciado. Ingrese su PIN nuevamente.");
    }
    if (method == "logout_user") return Json(nullptr);
    if (method == "update_store_settings") {
      StoreSettingsDto in;
      if (auto e = decode_field(params.at("input"), in); !e.empty()) return fail(e);
      auto s = on_store(main_, [&](const Store& st) { return update_store_settings(st, user_->id, user_->role, in); });
      if (!s) return fail(s.error());
      return to_rpc_json(*s);
    }
    if (method == "update_bcv_rate") {
      auto r = on_store(main_, [&](const Store& st) {
        return update_bcv_rate(st, user_->id, user_->role, params.at("rate").get<double>());
      });
      if (!r) return fail(r.error());
      return Json(*r);
    }
    return fail("Método desconocido");
  }

  // The methods in the order they arrived, read by the test to check what was forwarded.
  std::vector<std::string> methods;

 private:
  DbState& main_;
  std::optional<ActiveUser> user_;
};

TEST_F(SettingsCommandsTest, SecondaryRegisterKeepsItsOwnPrinter) {
  testing::TempDir main_dir;
  auto main_db = testing::open_test_db(main_dir);
  ASSERT_TRUE(main_db);
  owner_ready(*main_db);
  LoopbackMainRegister main_register(*main_db);
  // The terminal uses the fixture's database and session, but every forwarded method lands on
  // main_db, a separate database.
  Dispatcher terminal(CommandContext{*db_, session_, main_register});
  auto run = [&](std::string_view name, const Json& args = Json::object()) {
    auto r = terminal.invoke(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.ok ? Json::parse(r.result_json) : Json();
  };

  LocalNetworkConfig cfg = default_network_config();
  cfg.mode = NetworkMode::client_terminal;
  cfg.server_host = "192.168.1.20";
  // The configuration file is what turns this dispatcher into a secondary register.
  ASSERT_TRUE(write_local_network_config_json(cfg));

  // Before anybody logs in, and before this register saved a printer, the
  // main register's printer shows.
  Json settings = run("get_store_settings");
  // No local printer has been saved yet, so the main register's defaults show.
  EXPECT_EQ(settings["printer_name"], "");
  EXPECT_EQ(settings["paper_width_mm"], 80);

  Json user = run("login_with_pin", {{"userId", 1}, {"pin", kSeedOwnerPin}});
  EXPECT_EQ(user["role"], "owner");
  // The session now holds the token issued by the main register.
  EXPECT_EQ(session_.auth_token(), "tok-caja-2");

  settings["store_name"] = "Tienda Central";
  settings["printer_name"] = "Termica Caja 2";
  settings["paper_width_mm"] = 58;
  Json saved = run("update_store_settings", {{"input", settings}});
  EXPECT_EQ(saved["store_name"], "Tienda Central");
  EXPECT_EQ(saved["printer_name"], "Termica Caja 2");
  EXPECT_EQ(saved["paper_width_mm"], 58);

  // The main register took the store name but kept its own printer fields.
  StoreSettingsDto on_main = settings_of(*main_db);
  EXPECT_EQ(on_main.store_name, "Tienda Central");
  EXPECT_EQ(on_main.printer_name, "");
  EXPECT_EQ(on_main.paper_width_mm, 80);
  // The printer fields live only in this register's configuration file.
  LocalNetworkConfig local = load_network_config();
  EXPECT_EQ(local.local_printer_name, "Termica Caja 2");
  EXPECT_EQ(local.local_paper_width_mm, 58);

  Json again = run("get_store_settings");
  EXPECT_EQ(again["printer_name"], "Termica Caja 2");
  EXPECT_EQ(again["paper_width_mm"], 58);

  // The typed rate goes to the main database, while this register's own database keeps 45.
  EXPECT_EQ(run("set_bcv_rate_manual", {{"rate", 37.25}}), 37.25);
  EXPECT_DOUBLE_EQ(settings_of(*main_db).bcv_rate, 37.25);
  EXPECT_DOUBLE_EQ(stored_rate(), 45.0) << "the secondary register's own file is not the store's";

  // Logout is forwarded, and the local session loses both the user and the token.
  run("logout_user");
  EXPECT_EQ(main_register.methods.back(), "logout_user");
  EXPECT_FALSE(session_.current_user());
  EXPECT_FALSE(session_.auth_token());
}

// The main register is unreachable because the fixture's forwarder is UnavailableForwarder.
TEST_F(SettingsCommandsTest, SecondaryRegisterSavesItsPrinterEvenWhenTheMainRegisterIsDown) {
  LocalNetworkConfig cfg = default_network_config();
  cfg.mode = NetworkMode::client_terminal;
  cfg.server_host = "192.168.1.20";
  ASSERT_TRUE(write_local_network_config_json(cfg));
  // A user is set directly, with no token, which is enough to pass the admin guard.
  session_.set_current_user(ActiveUser{1, "Dueño", UserRole::owner, false, 0});

  StoreSettingsDto input = settings_of(*db_);
  input.printer_name = "EPSON TM-T20";
  input.paper_width_mm = 58;
  // The forwarded update fails, but the printer fields were written to the file before forwarding.
  auto r = dispatcher_->invoke("update_store_settings", {{"input", to_rpc_json(input)}});
  ASSERT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  LocalNetworkConfig local = load_network_config();
  EXPECT_EQ(local.local_printer_name, "EPSON TM-T20");
  EXPECT_EQ(local.local_paper_width_mm, 58);
}

}  // namespace
}  // namespace carbunex
