// The page's road to provisioning, joining and the Wi-Fi hub: argument
// keys, who may call, and the records that come back, through the
// dispatcher with the real sync server on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/network_config.h"
#include "cloud_sync/sync_http.h"
#include "cloud_sync/wifi_hub.h"
#include "commands/dispatcher.h"
#include "db/sync_meta.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

// The members of a reply in the order the page receives them.
std::vector<std::string> keys_in_order(const std::string& reply) {
  std::vector<std::string> out;
  // OrderedJson keeps the members in the order the text wrote them, so the result shows the order
  // the page sees rather than a sorted one.
  const auto object = OrderedJson::parse(reply);
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

// Two databases, one for the main register and one for a phone, plus a live sync server on
// loopback that the network settings file points at.
class CloudJoinCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    principal_ = testing::open_test_db(principal_dir_);
    phone_ = testing::open_test_db(phone_dir_);
    ASSERT_NE(principal_, nullptr);
    ASSERT_NE(phone_, nullptr);
    // The hub already answers, as the copy started at logon would: the
    // command starts nothing.
    auto service = cloud_sync::open_sync_db(principal_dir_.path() / cloud_sync::kHubDatabaseFile);
    ASSERT_TRUE(service) << service.error();
    // Port 0 lets the system pick a free port; the real one is read back from hub_->port() for the
    // settings and the join arguments.
    auto hub = cloud_sync::SyncServer::start("127.0.0.1", 0, *service);
    ASSERT_TRUE(hub) << hub.error();
    hub_ = std::move(*hub);
    LocalNetworkConfig cfg = default_network_config();
    cfg.wifi_sync_port = hub_->port();
    // The settings file lands under app_dir_, because the environment members below already point
    // the config paths there.
    ASSERT_TRUE(write_local_network_config_json(cfg));
    {
      auto lock = principal_->lock();
      ASSERT_TRUE(lock);
      // A product only the principal has, so the phone's join can be checked by that product
      // arriving.
      ASSERT_TRUE(lock->conn().exec("INSERT INTO products (sync_uuid, name, price_list1_usd, active, created_at) "
                                    "VALUES ('prod-1', 'Falda', 18, 1, 't')"));
    }
  }
  // A new dispatcher for each call, over the given database and session, with a forwarder that
  // reaches no other machine.
  CommandReply on(DbState& db, SessionState& session, std::string_view name, const Json& args) {
    Dispatcher d(CommandContext{db, session, forwarder_});
    return d.invoke(name, args);
  }

  testing::TempDir app_dir_;
  // Environment overrides are members declared before the databases, so they are in place before
  // SetUp writes the settings file.
  testing::ScopedEnv app_env_{"LOCALAPPDATA", app_dir_.path().string()};
  testing::ScopedEnv home_env_{"HOME", app_dir_.path().string()};
  testing::ScopedEnv xdg_env_{"XDG_CONFIG_HOME", (app_dir_.path() / ".config").string()};
  testing::TempDir principal_dir_, phone_dir_;
  std::unique_ptr<DbState> principal_, phone_;
  std::unique_ptr<cloud_sync::SyncServer> hub_;
  UnavailableForwarder forwarder_;
  // Both sessions start with no user; owner_ gets one only when a test sets it.
  SessionState owner_, nobody_;
};

TEST_F(CloudJoinCommands, HubOnThePrincipalThenAPhoneJoinsFromItsLoginScreen) {
  const Json hub_args = {{"terminalName", "Caja 1"}, {"autoStart", false}};
  // With no user logged in, the body's own check refuses even though the table's guard lets
  // everybody in.
  auto refused = on(*principal_, nobody_, "enable_wifi_hub_principal", hub_args);
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Debe iniciar sesión con su PIN antes de realizar esta acción.");

  owner_.set_current_user(ActiveUser{1, "Dueña", UserRole::owner});
  auto hub = on(*principal_, owner_, "enable_wifi_hub_principal", hub_args);
  ASSERT_TRUE(hub.ok) << hub.error;
  Json setup = Json::parse(hub.result_json);
  EXPECT_EQ(keys_in_order(hub.result_json),
            (std::vector<std::string>{"status", "detected_lan_ips", "wifi_port", "store_code", "sync_token"}));
  EXPECT_EQ(setup["wifi_port"], hub_->port());

  const Json join = {{"input",
                      {{"host_ip", "127.0.0.1"},
                       {"port", hub_->port()},
                       {"store_code", setup["store_code"]},
                       {"sync_token", setup["sync_token"]},
                       {"terminal_name", "Teléfono"}}}};
  // The principal has a store of its own: nobody joins it elsewhere from its login screen.
  auto hijack = on(*principal_, nobody_, "join_wifi_hub_client", join);
  ASSERT_FALSE(hijack.ok);
  EXPECT_EQ(hijack.error, "Debe iniciar sesión con su PIN antes de realizar esta acción.");

  // The phone is a fresh installation, so the same arguments are accepted from its login screen.
  auto joined = on(*phone_, nobody_, "join_wifi_hub_client", join);
  ASSERT_TRUE(joined.ok) << joined.error;
  Json status = Json::parse(joined.result_json);
  EXPECT_EQ(status["store_code"], setup["store_code"]);
  EXPECT_EQ(status["terminal_name"], "Teléfono");
  auto lock = phone_->lock();
  ASSERT_TRUE(lock);
  // One row means the product from SetUp came over through the hub during the join.
  EXPECT_EQ(lock->conn().query_int("SELECT COUNT(*) FROM products WHERE sync_uuid = 'prod-1'").value_or(-1), 1);
}

TEST_F(CloudJoinCommands, ProvisioningIsTheOwnersAndArgumentsAreStrict) {
  // The URL has no scheme and the terminal name is empty, and the owner's call below still
  // succeeds with them.
  const Json args = {{"cloudUrl", "127.0.0.1:" + std::to_string(hub_->port())}, {"terminalName", ""}};
  SessionState cashier;
  cashier.set_current_user(ActiveUser{2, "Carla", UserRole::cashier});
  auto refused = on(*principal_, cashier, "provision_cloud_store", args);
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Permiso denegado: su rol actual no tiene autorización para esta acción.");

  owner_.set_current_user(ActiveUser{1, "Dueña", UserRole::owner});
  auto created = on(*principal_, owner_, "provision_cloud_store", args);
  ASSERT_TRUE(created.ok) << created.error;
  EXPECT_EQ(keys_in_order(created.result_json),
            (std::vector<std::string>{"status", "store_code", "sync_token"}));
  Json result = Json::parse(created.result_json);
  {
    auto lock = principal_->lock();
    ASSERT_TRUE(lock);
    // The token in the reply is the one the command read back from sync_meta after provisioning.
    EXPECT_EQ(result["sync_token"], sync_meta_get(lock->conn(), "sync_token").value_or("?"));
  }
  // The store code appears twice: at the top level and inside the status record.
  EXPECT_EQ(result["store_code"], result["status"]["store_code"]);

  auto null_port = on(*phone_, nobody_, "join_wifi_hub_client",
                      {{"input",
                        {{"host_ip", "127.0.0.1"},
                         {"port", nullptr},
                         {"store_code", "S"},
                         {"sync_token", "T"},
                         {"terminal_name", ""}}}});
  ASSERT_FALSE(null_port.ok);
  // A null port fails when the arguments are decoded, so only the start of the message is fixed.
  EXPECT_TRUE(null_port.error.starts_with("invalid args `input` for command `join_wifi_hub_client`")) << null_port.error;
  auto missing = on(*phone_, nobody_, "join_cloud_store", Json::object());
  ASSERT_FALSE(missing.ok);
  // An absent required key is named in the message before any body runs.
  EXPECT_EQ(missing.error, "command join_cloud_store missing required key input");
}

}  // namespace
}  // namespace carbunex
