#include "network/rpc_forwarder.h"

#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "db/test_support.h"
#include "network/rpc_client.h"
#include "network/rpc_client_test_support.h"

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
    db_ = testing::open_test_db(db_dir_);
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
  std::unique_ptr<DbState> db_;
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

}  // namespace
}  // namespace carbunex
