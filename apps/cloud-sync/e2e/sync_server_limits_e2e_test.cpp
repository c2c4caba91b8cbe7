// What keeps strangers from filling a sync server's disk, against the real
// `carbunex --server` serving the hub alone with its settings in the
// environment: the optional provision key, the stores one address may
// create per hour (from a peer in a network namespace the test makes; this
// machine's loopback is not counted), and the ceiling on what one store keeps.
#include <gtest/gtest.h>

#include <string>

#include "cloud_sync/test_support.h"
#include "hub_process.h"
#include "support/netns_peer.h"

namespace carbunex::cloud_sync::testing {
namespace {

constexpr const char* kProvisionRoute = "/api/v1/stores/provision";
constexpr const char* kWrongKeyText =
    "Clave de aprovisionamiento incorrecta: este servidor de sincronización pide su clave para crear tiendas.";
constexpr const char* kTooManyText =
    "Demasiadas tiendas creadas desde esta dirección en la última hora. Intente de nuevo más tarde.";
constexpr const char* kQuotaText =
    "La tienda alcanzó su espacio máximo en el servidor de sincronización (1 MB): no se guardaron más "
    "movimientos. Consulte al administrador del servidor.";

const Json kNewStore = {{"store_name", "Tienda Norte"}, {"device_id", "dev-1"}, {"terminal_name", "Caja 1"}};

HubProcess start_hub(const TempDir& dir, std::vector<std::pair<std::string, std::optional<std::string>>> env) {
  std::string error;
  auto hub = HubProcess::start_on_free_port(dir.path(), &error, env);
  if (!hub) throw std::runtime_error(error);
  return std::move(*hub);
}

TEST(SyncServerLimits, AConfiguredProvisionKeyIsNeededToCreateAStore) {
  TempDir dir;
  HubProcess hub = start_hub(dir, {{"CARBUNEX_SYNC_PROVISION_KEY", "clave-7731"}});
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  };
  const Case cases[] = {
      {"no key", {}, 401},
      {"wrong key", {{"X-Provision-Key", "clave-7732"}}, 401},
      {"the key's prefix", {{"X-Provision-Key", "clave-773"}}, 401},
      {"the key", {{"X-Provision-Key", "clave-7731"}}, 200},
      {"the key with blanks around it", {{"x-provision-key", "  clave-7731 "}}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = hub.client().post(kProvisionRoute, kNewStore, c.headers);
    EXPECT_EQ(r.status, c.status) << r.text;
    if (c.status == 401) {
      EXPECT_EQ(r.body.value("error", ""), kWrongKeyText);
    }
    if (c.status == 200) {
      EXPECT_TRUE(r.body.value("store_code", "").starts_with("STR-"));
    }
  }
  // The key guards only the creation of stores: a store syncs with its token.
  auto made = hub.client().post(kProvisionRoute, kNewStore, {{"X-Provision-Key", "clave-7731"}});
  auto synced = hub.client().post_as("/api/v1/sync", sync_body(0), made.body.value("store_code", ""),
                                     made.body.value("sync_token", ""));
  EXPECT_EQ(synced.status, 200) << synced.text;
}

TEST(SyncServerLimits, OneAddressCreatesTenStoresAnHourButThisMachineIsNotCounted) {
  TempDir dir;
  HubProcess hub = start_hub(dir, {});
  CARBUNEX_NETNS_PEER_OR_SKIP(peer);
  auto provision_from_peer = [&] {
    return peer.run_inside([&] { return HubClient(hub.port(), peer.host_address()).post(kProvisionRoute, kNewStore); });
  };
  for (int i = 0; i < 10; ++i) EXPECT_EQ(provision_from_peer().status, 200) << i;
  auto refused = provision_from_peer();
  EXPECT_EQ(refused.status, 429) << refused.text;
  EXPECT_EQ(refused.body.value("error", ""), kTooManyText);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(hub.client().post(kProvisionRoute, kNewStore).status, 200) << i;
}

// A push of `n` events of about 100 KB each.
Json big_events(const std::string& prefix, int n) {
  Json events = Json::array();
  for (int i = 0; i < n; ++i) {
    events.push_back(wire_event(prefix + std::to_string(i), "expense_upsert",
                                {{"description", std::string(100 * 1024, 'x')}}));
  }
  return events;
}

TEST(SyncServerLimits, AStoreAtItsQuotaIsRefusedWithAClearTextAndStillPulls) {
  TempDir dir;
  HubProcess hub = start_hub(dir, {{"CARBUNEX_SYNC_STORE_QUOTA_MB", "1"}});
  auto made = hub.client().post(kProvisionRoute, kNewStore);
  ASSERT_EQ(made.status, 200) << made.text;
  const std::string code = made.body.value("store_code", ""), token = made.body.value("sync_token", "");

  auto first = hub.client().post_as("/api/v1/sync", sync_body(0, big_events("a-", 6)), code, token);
  ASSERT_EQ(first.status, 200) << first.text.substr(0, 300);
  EXPECT_EQ(first.body["server_seq"], 6);

  auto full = hub.client().post_as("/api/v1/sync", sync_body(6, big_events("b-", 6)), code, token);
  EXPECT_EQ(full.status, 507) << full.text.substr(0, 300);
  EXPECT_EQ(full.body.value("error", ""), kQuotaText);
  auto package = hub.client().post_as(
      "/api/v1/branches/push",
      {{"branch_code", "SUC-02"}, {"package_kind", "branch_report"}, {"payload_b64", std::string(600 * 1024, 'A')}},
      code, token);
  EXPECT_EQ(package.status, 507) << package.text.substr(0, 300);

  // Nothing of the refused push was kept, and the store still serves its events.
  auto pulled = hub.client().post_as("/api/v1/sync", sync_body(0), code, token);
  ASSERT_EQ(pulled.status, 200) << pulled.text.substr(0, 300);
  EXPECT_EQ(pulled.body["server_seq"], 6);
  EXPECT_EQ(pulled.body["events"].size(), 6u);
  // A push that still fits is taken; a resent batch adds nothing.
  auto small = hub.client().post_as("/api/v1/sync", sync_body(6, big_events("a-", 2)), code, token);
  EXPECT_EQ(small.status, 200) << small.text.substr(0, 300);
  EXPECT_EQ(small.body["server_seq"], 6);

  // The quota is per store: another store starts empty.
  auto other = hub.client().post(kProvisionRoute, kNewStore);
  auto other_push = hub.client().post_as("/api/v1/sync", sync_body(0, big_events("c-", 6)),
                                         other.body.value("store_code", ""), other.body.value("sync_token", ""));
  EXPECT_EQ(other_push.status, 200) << other_push.text.substr(0, 300);
}

}  // namespace
}  // namespace carbunex::cloud_sync::testing
