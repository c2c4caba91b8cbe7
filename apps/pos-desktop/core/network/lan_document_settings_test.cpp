// The store settings a document is made with, fetched by the main
// register's own window from its register service: a real LAN server on
// 127.0.0.1 over the store database, and a window with a database of its own
// that it must not read.
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "network/lan_test_support.h"
#include "network/rpc_forwarder.h"

namespace carbunex {
namespace {

class LanDocumentSettingsTest : public testing::LanServerTest {
 protected:
  void SetUp() override {
    LanServerTest::SetUp();
    window_db_ = testing::open_test_db(window_dir_);
    ASSERT_NE(window_db_, nullptr);
    auto lock = db_->lock();
    ASSERT_TRUE(lock->conn().execute("UPDATE store_settings SET store_name = 'Tienda Central'", {}));
  }

  void use_server_host() {
    LocalNetworkConfig cfg = default_network_config();
    cfg.mode = NetworkMode::server_host;
    cfg.listen_port = port();
    cfg.pairing_key = testing::kTestPairingKey;
    ASSERT_TRUE(write_local_network_config_json(cfg));
  }

  CommandReply invoke(std::string_view name, const Json& args = Json::object()) {
    return Dispatcher(CommandContext{*window_db_, session_, forwarder_}).invoke(name, args);
  }

  testing::TempDir window_dir_;
  std::unique_ptr<DbState> window_db_;
  testing::ScopedEnv home_{"HOME", (dir_.path() / "home").string()};
  testing::ScopedEnv xdg_{"XDG_CONFIG_HOME", (dir_.path() / "home" / ".config").string()};
  testing::ScopedEnv downloads_{"XDG_DOWNLOAD_DIR", std::nullopt};
  testing::ScopedEnv no_open_{"CARBUNEX_NO_OPEN", "1"};
  SessionState session_;
  int starts_ = 0;
  RpcForwarder forwarder_{[this]() -> Done {
    ++starts_;
    return fail("este proceso no inicia servicios");
  }};
};

TEST_F(LanDocumentSettingsTest, MainRegisterWindowMakesTheTestPageFromItsServicesSettings) {
  use_server_host();
  (void)owner_token();  // past the first-run PIN change
  session_.set_current_user(ActiveUser{owner_id(), "Dueño", UserRole::owner, false, 0.0});

  auto page = invoke("export_test_pdf_data");
  ASSERT_TRUE(page.ok) << page.error;
  EXPECT_TRUE(Json::parse(page.result_json)["esc_pos_text"].get<std::string>().starts_with("TIENDA CENTRAL\n"))
      << page.result_json;
  // The session the window resumed on its service is the one kept.
  ASSERT_TRUE(session_.auth_token().has_value());
  EXPECT_TRUE(ok("list_layaways", Json::object(), *session_.auth_token()).is_array());
  EXPECT_EQ(starts_, 0);
}

TEST_F(LanDocumentSettingsTest, NobodyLoggedInGetsTheLoginTextBeforeAnyCall) {
  use_server_host();
  auto page = invoke("export_test_pdf_data");
  EXPECT_FALSE(page.ok);
  EXPECT_EQ(page.error, "Debe iniciar sesión con su PIN antes de realizar esta acción.");
  EXPECT_EQ(session_.auth_token(), std::nullopt);
}

}  // namespace
}  // namespace carbunex
