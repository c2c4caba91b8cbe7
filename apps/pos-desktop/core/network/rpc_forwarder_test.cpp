#include "network/rpc_forwarder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "auth/users.h"
#include "cash/cash_records.h"
#include "catalog/catalog_records.h"
#include "commands/dispatcher.h"
#include "db/test_support.h"
#include "documents/label_records.h"
#include "network/lan_rpc_methods.h"
#include "commands/rpc_client.h"
#include "commands/rpc_client_test_support.h"
#include "sales/sale_records.h"
#include "settings/store_settings.h"

namespace carbunex {
namespace {

using testing::http_reply;
using testing::RecordedRequest;
using testing::ScriptedServer;

const Json kOwner = {{"commission_pct", 0.0}, {"full_name", "Dueña"}, {"id", 1}, {"must_change_pin", false},
                     {"role", "owner"}};

// A main register that answers by method and remembers each envelope.
std::optional<std::string> main_register_reply(const RecordedRequest& req) {
  if (req.method_line().starts_with("GET /health")) {
    return http_reply("200 OK", R"({"ok":true,"store_name":"T","open_registers_count":0,"port":1})");
  }
  Json env = Json::parse(req.body);
  const std::string method = env["method"];
  auto ok = [](const Json& result) {
    return http_reply("200 OK", Json{{"ok", true}, {"result", result}, {"error", nullptr}}.dump());
  };
  if (method == "login_with_pin") return ok({{"token", "T-login"}, {"user", kOwner}});
  if (method == "resume_host_session") return ok({{"token", "T-resumed"}});
  if (method == "list_users_public") return ok(Json::array());
  if (method == "logout_user") return ok(nullptr);
  if (method == "list_layaways") return ok(Json::array());
  return http_reply("200 OK", R"({"ok":false,"result":null,"error":"Método RPC desconocido"})");
}

class RpcForwarderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.listening()) << server_.error();
    ASSERT_NE(db_, nullptr);
  }

  void use_role(NetworkMode mode) {
    LocalNetworkConfig cfg = default_network_config();
    cfg.mode = mode;
    cfg.server_host = "127.0.0.1";
    cfg.server_port = server_.port();
    cfg.listen_port = server_.port();
    cfg.pairing_key = "CBX-1234";
    ASSERT_TRUE(write_local_network_config_json(cfg));
  }

  // The envelopes the main register received, method and token.
  std::vector<std::pair<std::string, Json>> calls() const {
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& r : server_.requests()) {
      if (r.body.empty()) continue;  // a health probe
      Json env = Json::parse(r.body);
      out.emplace_back(env["method"].get<std::string>(), env["auth_token"]);
    }
    return out;
  }

  CommandReply invoke(std::string_view name, const Json& args = Json::object()) {
    return dispatcher_.invoke(name, args);
  }

  ScriptedServer server_{main_register_reply};
  testing::TempDir app_dir_;
  testing::ScopedEnv local_app_data_{"LOCALAPPDATA", app_dir_.path().string()};
  testing::TempDir db_dir_;
  // Opened before the dispatcher is built on it: commands that run here
  // use this machine's own database.
  std::unique_ptr<DbState> db_ = testing::open_test_db(db_dir_);
  SessionState session_;
  int starts_ = 0;
  RpcForwarder forwarder_{[this]() -> Done {
    ++starts_;
    return {};
  }};
  Dispatcher dispatcher_{CommandContext{*db_, session_, forwarder_}};
};

TEST_F(RpcForwarderTest, ClientRegisterCarriesTheTokenOfItsLogin) {
  use_role(NetworkMode::client_terminal);
  ASSERT_TRUE(invoke("list_users_public").ok);
  auto login = invoke("login_with_pin", {{"userId", 1}, {"pin", "1234"}});
  ASSERT_TRUE(login.ok) << login.error;
  EXPECT_EQ(session_.auth_token(), "T-login");
  EXPECT_EQ(Json::parse(invoke("get_current_user").result_json)["full_name"], "Dueña");
  ASSERT_TRUE(invoke("list_layaways").ok);
  ASSERT_TRUE(invoke("list_users_public").ok);
  ASSERT_TRUE(invoke("logout_user").ok);
  EXPECT_EQ(session_.auth_token(), std::nullopt);
  // With nobody logged in there is no session to end on the main register.
  ASSERT_TRUE(invoke("logout_user").ok);

  using C = std::pair<std::string, Json>;
  EXPECT_EQ(calls(), (std::vector<C>{{"list_users_public", nullptr},
                                     {"login_with_pin", nullptr},
                                     {"list_layaways", "T-login"},
                                     {"list_users_public", nullptr},
                                     {"logout_user", "T-login"}}));
  EXPECT_EQ(starts_, 0);
}

TEST_F(RpcForwarderTest, MainRegisterWindowResumesItsSessionOnceOnItsOwnService) {
  use_role(NetworkMode::server_host);
  session_.set_current_user(ActiveUser{1, "Dueña", UserRole::owner, false, 0.0});
  ASSERT_TRUE(invoke("list_layaways").ok);
  ASSERT_TRUE(invoke("list_layaways").ok);
  EXPECT_EQ(session_.auth_token(), "T-resumed");

  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 5u);  // a health probe before each command, one resume
  EXPECT_EQ(seen[0].method_line(), "GET /health HTTP/1.1");
  Json resume = Json::parse(seen[1].body);
  EXPECT_EQ(resume["method"], "resume_host_session");
  EXPECT_EQ(resume["params"], (Json{{"user_id", 1}}));
  EXPECT_EQ(resume["auth_token"], nullptr);
  EXPECT_EQ(Json::parse(seen[2].body)["auth_token"], "T-resumed");
  EXPECT_EQ(Json::parse(seen[4].body)["auth_token"], "T-resumed");
}

TEST_F(RpcForwarderTest, MainRegisterWindowNeedsALoginForATokenButNotForTheUserList) {
  use_role(NetworkMode::server_host);
  EXPECT_EQ(ensure_host_session_token(session_, load_network_config()), fail(std::string("Debe iniciar sesión con su PIN.")));
  ASSERT_TRUE(invoke("list_users_public").ok);
  for (const auto& [method, token] : calls()) EXPECT_EQ(token, nullptr) << method;
}

// The health probe of this test's main register fails (it answers no
// /health), so the service counts as stopped: the window starts it, waits,
// and says which port never answered. A login skips all of that.
TEST_F(RpcForwarderTest, MainRegisterWindowStartsItsServiceExceptForTheLogin) {
  use_role(NetworkMode::server_host);
  ScriptedServer no_health([](const RecordedRequest& r) -> std::optional<std::string> {
    if (r.method_line().starts_with("GET /health")) return http_reply("404 Not Found", "{}");
    return main_register_reply(r);
  });
  LocalNetworkConfig cfg = load_network_config();
  cfg.listen_port = no_health.port();
  ASSERT_TRUE(write_local_network_config_json(cfg));

  auto login = invoke("login_with_pin", {{"userId", 1}, {"pin", "1234"}});
  ASSERT_TRUE(login.ok) << login.error;
  EXPECT_EQ(starts_, 0);

  auto users = invoke("list_users_public");
  EXPECT_EQ(users.error, "El servicio local de Caja Principal no respondió en el puerto " +
                             std::to_string(no_health.port()) + ".");
  EXPECT_EQ(starts_, 1);
}

TEST_F(RpcForwarderTest, TheSaleKeepsItsRequestIdOnTheWire) {
  use_role(NetworkMode::client_terminal);
  ASSERT_TRUE(invoke("login_with_pin", {{"userId", 1}, {"pin", "1234"}}).ok);
  Json sale = {{"items", {{{"variant_id", 5}, {"qty", 1}}}},
               {"payments", Json::array()},
               {"requested_change_usd", 0},
               {"change_method_bs", "efectivo_bs"},
               {"customer_name", ""},
               {"customer_doc", ""},
               {"request_uuid", "cart-7f3a"}};
  // The same cart sent twice (a retry after a lost reply) carries the same id.
  (void)invoke("create_sale", {{"req", sale}});
  (void)invoke("create_sale", {{"req", sale}});
  std::vector<std::string> ids;
  for (const auto& r : server_.requests()) {
    Json env = Json::parse(r.body);
    if (env["method"] == "create_sale") ids.push_back(env["params"]["req"]["request_uuid"]);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"cart-7f3a", "cart-7f3a"}));
}

// A record as the page sends it: every field, defaults and nulls.
template <class T>
Json page_form(const T& value = T{}) {
  return Json::parse(command_detail::page_text(page_value(value)));
}

// Where each command of the page does its work, by the routing table of the
// network roles: forwarded to the main register as the method of its own
// name; run here on data fetched from the main register; or run here with
// nothing sent. `serves` is the method the main register answers through
// this command's descriptor ("" when none: a command that never reaches the
// main register, or a session method the LAN server answers itself);
// `sends` the methods a secondary register sends for one call when the main
// register refuses every data method (so a document stops at its first
// fetch), or none when the call cannot run in a test (it asks the internet
// for the rate first). A command declared forwarded sends its own name with
// its declared arguments and is served under it; one declared local sends
// nothing. The commands listed here are the ones that do otherwise, so a new
// command that fetches or routes itself must be listed.
TEST_F(RpcForwarderTest, EveryCommandTakesTheRoadOfTheRoutingTable) {
  enum class Road { forwarded, fetched, here };
  using Methods = std::optional<std::vector<std::string>>;
  struct Case {
    std::string command;
    Road road;
    std::string serves;
    Methods sends;
    Json args = Json::object();
  };
  using V = std::vector<std::string>;
  const Json label_req = page_form<LabelPrintRequest>();
  const Json analytics = {{"query", page_form<SalesAnalyticsQuery>()}};
  const Case kOwnRoads[] = {
      // sessions: the LAN server answers login and logout itself
      {"login_with_pin", Road::forwarded, "", V{"login_with_pin"}, {{"userId", 1}, {"pin", "1234"}}},
      {"logout_user", Road::forwarded, "", V{"logout_user"}},
      // settings and the rate
      {"update_store_settings", Road::forwarded, "update_store_settings",
       V{"get_store_settings", "update_store_settings"}, {{"input", page_form<StoreSettingsDto>()}}},
      {"set_bcv_rate_manual", Road::fetched, "update_bcv_rate", V{"update_bcv_rate"}, {{"rate", 40.5}}},
      {"fetch_bcv_rate_online", Road::fetched, "", std::nullopt},
      // documents: made here from the main register's data
      {"format_ticket_preview", Road::fetched, "get_sale_ticket_bundle", V{"get_sale_ticket_bundle"}, {{"saleId", 9}}},
      {"export_sale_ticket_pdf", Road::fetched, "", V{"get_sale_ticket_bundle"}, {{"saleId", 9}}},
      {"export_sale_ticket_pdf_data", Road::fetched, "", V{"get_sale_ticket_bundle"}, {{"saleId", 9}}},
      {"print_sale_ticket", Road::fetched, "", V{"get_store_settings"}, {{"saleId", 9}}},
      {"export_test_pdf", Road::fetched, "", V{"get_store_settings"}},
      {"export_test_pdf_data", Road::fetched, "", V{"get_store_settings"}},
      {"print_test_ticket", Road::fetched, "", V{"get_store_settings"}, {{"printerName", "Termica"}}},
      {"export_cash_audit_pdf", Road::fetched, "get_cash_audit_bundle", V{"get_cash_audit_bundle"},
       {{"registerId", 17}}},
      {"export_cash_audit_pdf_data", Road::fetched, "", V{"get_cash_audit_bundle"}, {{"registerId", 17}}},
      {"export_sales_analytics_pdf_data", Road::fetched, "", V{"get_store_settings"}, analytics},
      {"export_barcode_labels_pdf_data", Road::fetched, "get_label_print_bundle", V{"get_label_print_bundle"},
       {{"req", label_req}}},
      {"export_barcode_labels_escpos_b64", Road::fetched, "", V{"get_label_print_bundle"}, {{"req", label_req}}},
      {"print_barcode_labels_thermal", Road::fetched, "", V{"get_store_settings"}, {{"req", label_req}}},
  };

  std::map<std::string, Case> own;
  for (const auto& c : kOwnRoads) {
    EXPECT_NE(find_command(c.command), nullptr) << c.command << " is not in the table";
    EXPECT_TRUE(own.emplace(c.command, c).second) << c.command << " listed twice";
  }
  // Every command of the table with the road its declaration gives, unless
  // listed above. A local command goes without arguments, so nothing of
  // this machine's settings is saved or started here.
  std::vector<Case> cases;
  for (const auto& d : command_table()) {
    std::string name(d.name);
    if (auto it = own.find(name); it != own.end()) {
      cases.push_back(it->second);
    } else if (d.forwardable()) {
      cases.push_back({name, Road::forwarded, name, V{name}, d.page_signature(d).example_args});
    } else {
      cases.push_back({name, Road::here, "", V{}});
    }
  }

  // The main register serves the two public methods and the 42 token
  // methods; login, host-session resume and logout are the server's own.
  EXPECT_EQ(rpc_methods().size(), 44u);

  testing::TempDir home;
  testing::ScopedEnv home_env{"HOME", home.path().string()};
  testing::ScopedEnv xdg_env{"XDG_CONFIG_HOME", (home.path() / ".config").string()};
  testing::ScopedEnv no_open{"CARBUNEX_NO_OPEN", "1"};
  use_role(NetworkMode::client_terminal);
  const ActiveUser owner{1, "Dueña", UserRole::owner, false, 0.0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const CommandDescriptor* d = find_command(c.command);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->forwardable(), c.road == Road::forwarded);
    EXPECT_EQ(rpc_method_of(*d), c.serves);
    if (!c.serves.empty()) {
      const RpcMethod* served = find_rpc_method(c.serves);
      ASSERT_NE(served, nullptr);
      EXPECT_EQ(served->descriptor, d);
    }
    if (!c.sends) continue;

    session_.set_current_user(owner);
    session_.set_auth_token("T-login");
    const std::size_t before = calls().size();
    (void)invoke(c.command, c.args);
    auto all = calls();
    std::vector<std::string> sent;
    for (std::size_t i = before; i < all.size(); ++i) sent.push_back(all[i].first);
    EXPECT_EQ(sent, *c.sends);
  }
  EXPECT_EQ(starts_, 0);
}

// The main register's own window fetches a document's store settings from
// its service with its resumed session, like every other data of the
// document; the page's own settings command goes without one.
TEST_F(RpcForwarderTest, MainRegisterWindowFetchesDocumentSettingsWithItsSession) {
  use_role(NetworkMode::server_host);
  testing::TempDir home;
  testing::ScopedEnv home_env{"HOME", home.path().string()};
  testing::ScopedEnv xdg_env{"XDG_CONFIG_HOME", (home.path() / ".config").string()};
  testing::ScopedEnv no_open{"CARBUNEX_NO_OPEN", "1"};
  session_.set_current_user(ActiveUser{1, "Dueña", UserRole::owner, false, 0.0});
  (void)invoke("get_store_settings");
  (void)invoke("export_test_pdf_data");
  using C = std::pair<std::string, Json>;
  EXPECT_EQ(calls(), (std::vector<C>{{"get_store_settings", nullptr},
                                     {"resume_host_session", nullptr},
                                     {"get_store_settings", "T-resumed"}}));
}

}  // namespace
}  // namespace carbunex
