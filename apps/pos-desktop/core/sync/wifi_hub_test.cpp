// The Wi-Fi hub on one installation and a second one joining it, with the
// real sync server library on 127.0.0.1 and two data folders. The hub's
// starters are the test's own: a test never starts its own binary, and the
// process-wide in-process hub is left to the program.
#include "sync/wifi_hub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/network_config.h"
#include "cloud_sync/sync_http.h"
#include "cloud_sync/wifi_hub.h"
#include "db/sync_meta.h"
#include "db/test_support.h"
#include "platform/net/port_test_support.h"
#include "sync/sync_test_support.h"
#include "platform/autostart.h"
#include "sync/provisioning.h"

namespace carbunex {
namespace {

using testing::TempDir;

using testing::count;
using testing::meta;

// The hub as the program runs it: the sync server on "local_wifi_hub.db" of
// the data folder, at `port` of this machine.
std::unique_ptr<cloud_sync::SyncServer> serve_hub(const std::filesystem::path& data_dir, std::uint16_t port) {
  auto service = cloud_sync::open_sync_db(data_dir / cloud_sync::kHubDatabaseFile);
  EXPECT_TRUE(service) << (service ? "" : service.error());
  if (!service) return nullptr;
  auto server = cloud_sync::SyncServer::start("127.0.0.1", port, *service);
  EXPECT_TRUE(server) << (server ? "" : server.error());
  return server ? std::move(*server) : nullptr;
}

class WifiHub : public ::testing::Test {
 protected:
  void SetUp() override {
    principal_ = testing::open_test_db(principal_dir_);
    phone_ = testing::open_test_db(phone_dir_);
    ASSERT_NE(principal_, nullptr);
    ASSERT_NE(phone_, nullptr);
    owner_.set_current_user(ActiveUser{1, "Dueña", UserRole::owner});
    auto lock = principal_->lock();
    ASSERT_TRUE(lock);
    ASSERT_TRUE(lock->conn().exec(
        "INSERT INTO products (sync_uuid, name, category, price_list1_usd, active, created_at) "
        "VALUES ('prod-1', 'Jean', 'Jeans', 25, 1, 't');"
        "INSERT INTO product_variants (sync_uuid, product_id, sku, size, color, stock) "
        "VALUES ('var-30', 1, 'JN-30', '30', 'Azul', 3)"));
  }
  void use_hub_port(std::uint16_t port) {
    LocalNetworkConfig cfg = load_network_config();
    cfg.mode = NetworkMode::server_host;  // a PC that was the LAN main register
    cfg.wifi_sync_port = port;
    ASSERT_TRUE(write_local_network_config_json(cfg));
  }
  // A port of the test's own: nothing listens on it until the test's hub
  // does, and nobody else takes it meanwhile.
  static testing::HeldPort held_port() {
    auto held = testing::HeldPort::take();
    EXPECT_TRUE(held) << held.error();
    return std::move(held.value());
  }

  TempDir app_dir_;
  testing::ScopedEnv app_env_{"LOCALAPPDATA", app_dir_.path().string()};
  testing::ScopedEnv home_env_{"HOME", app_dir_.path().string()};
  testing::ScopedEnv xdg_env_{"XDG_CONFIG_HOME", (app_dir_.path() / ".config").string()};
  TempDir principal_dir_, phone_dir_;
  std::unique_ptr<DbState> principal_, phone_;
  SessionState owner_;
  FixedClock clock_{std::chrono::sys_days{std::chrono::year{2026} / 6 / 1}};
  std::atomic<int> spawned_{0}, threads_{0};
};

TEST_F(WifiHub, ThePrincipalHostsTheStoreAndAPhoneJoinsIt) {
  auto hub = serve_hub(principal_dir_.path(), 0);  // already answering, as the logon copy would
  ASSERT_NE(hub, nullptr);
  use_hub_port(hub->port());
  HubStarters counting{[this] { ++spawned_; return Done{}; },
                       [this](const std::filesystem::path&, std::uint16_t) { ++threads_; return Done{}; }};

  auto set_up = enable_wifi_hub_principal(*principal_, owner_, "   ", false, clock_, counting);
  ASSERT_TRUE(set_up) << set_up.error();
  EXPECT_EQ(spawned_, 0);
  EXPECT_EQ(threads_, 0);
  EXPECT_EQ(set_up->wifi_port, hub->port());
  EXPECT_FALSE(set_up->store_code.empty());
  EXPECT_EQ(set_up->store_code, set_up->status.store_code);
  EXPECT_EQ(set_up->sync_token, meta(*principal_, "sync_token"));
  EXPECT_EQ(set_up->status.cloud_url, local_hub_address(hub->port()));
  EXPECT_EQ(set_up->status.terminal_name, "Caja #1 (Principal)");
  LocalNetworkConfig cfg = load_network_config();
  EXPECT_EQ(cfg.mode, NetworkMode::cloud_sync);
  EXPECT_TRUE(cfg.host_wifi_hub);
  EXPECT_FALSE(cfg.auto_start_server);
  EXPECT_EQ(cfg.terminal_name, "Caja #1 (Principal)");
  EXPECT_FALSE(platform::server_autostart_installed());

  // Asked again: the same store, brought up to date, not a second one.
  auto again = enable_wifi_hub_principal(*principal_, owner_, "Caja Principal", false, clock_, counting);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->store_code, set_up->store_code);
  EXPECT_EQ(again->sync_token, set_up->sync_token);

  SessionState nobody;  // the phone's login screen: a fresh installation may join
  JoinWifiClientInput join{"127.0.0.1", hub->port(), set_up->store_code, set_up->sync_token, "Teléfono"};
  ASSERT_TRUE(check_join_allowed(*phone_, nobody));
  auto address = wifi_hub_address(join);
  ASSERT_TRUE(address);
  auto joined = join_cloud_store_with(*phone_, {*address, join.store_code, join.sync_token, join.terminal_name});
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_EQ(joined->store_code, set_up->store_code);
  EXPECT_EQ(count(*phone_, "SELECT stock FROM product_variants WHERE sync_uuid = 'var-30'"), 3);
  EXPECT_EQ(count(*phone_, "SELECT COUNT(*) FROM products WHERE sync_uuid = 'prod-1'"), 1);
}

// The hub's database was lost: the store it knew is gone, the round with it
// fails, and a new store replaces the old code and token.
TEST_F(WifiHub, AHubThatLostItsDatabaseGetsANewStore) {
  HubStarters none{[] { return Done{}; }, [](const std::filesystem::path&, std::uint16_t) { return Done{}; }};
  // Held, so that the hub started again below finds its port free.
  const testing::HeldPort held = held_port();
  const std::uint16_t port = held.port();
  auto hub = serve_hub(principal_dir_.path(), port);
  ASSERT_NE(hub, nullptr);
  use_hub_port(port);
  auto first = enable_wifi_hub_principal(*principal_, owner_, "Caja 1", false, clock_, none);
  ASSERT_TRUE(first) << first.error();

  hub.reset();
  TempDir blank;
  hub = serve_hub(blank.path(), port);
  ASSERT_NE(hub, nullptr);
  auto second = enable_wifi_hub_principal(*principal_, owner_, "Caja 1", false, clock_, none);
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(second->store_code, first->store_code);
  EXPECT_NE(second->sync_token, first->sync_token);
  EXPECT_EQ(meta(*principal_, "store_code"), second->store_code);
}

// Nothing answers and no background copy can be had: the hub runs in this
// process, and the store is provisioned on it.
TEST_F(WifiHub, WithoutABackgroundCopyTheHubRunsInThisProcess) {
  const testing::HeldPort held = held_port();
  const std::uint16_t port = held.port();
  use_hub_port(port);
  std::unique_ptr<cloud_sync::SyncServer> in_process;
  HubStarters starters{[this] {
                         ++spawned_;
                         return Done(fail("No se pudo iniciar el servidor en segundo plano: prueba"));
                       },
                       [&](const std::filesystem::path& data_dir, std::uint16_t p) {
                         ++threads_;
                         in_process = serve_hub(data_dir, p);
                         return Done{};
                       }};
  auto set_up = enable_wifi_hub_principal(*principal_, owner_, "Caja 1", true, clock_, starters);
  ASSERT_TRUE(set_up) << set_up.error();
  EXPECT_EQ(spawned_, 1);
  EXPECT_EQ(threads_, 1);
  EXPECT_TRUE(std::filesystem::exists(principal_dir_.path() / "local_wifi_hub.db"));
  EXPECT_TRUE(platform::server_autostart_installed());
  EXPECT_EQ(meta(*principal_, "cloud_url"), "http://127.0.0.1:" + std::to_string(port));
}

TEST_F(WifiHub, OnlyAnOwnerOrSupervisorMakesThisPcTheHub) {
  HubStarters none{[] { return Done{}; }, [](const std::filesystem::path&, std::uint16_t) { return Done{}; }};
  SessionState nobody, cashier;
  cashier.set_current_user(ActiveUser{2, "Carla", UserRole::cashier});
  auto refused = enable_wifi_hub_principal(*principal_, nobody, "", false, clock_, none);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Debe iniciar sesión con su PIN antes de realizar esta acción.");
  refused = enable_wifi_hub_principal(*principal_, cashier, "", false, clock_, none);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Permiso denegado: su rol actual no tiene autorización para esta acción.");
  EXPECT_FALSE(load_network_config().host_wifi_hub);
}

}  // namespace
}  // namespace carbunex
