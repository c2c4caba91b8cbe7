// The commands that link this machine to a store's sync server: creating a
// store from this database, joining one in the cloud or on a main
// register's Wi-Fi hub, and making this PC that hub. They always run on the
// machine that receives the call (never forwarded to a main register), wait
// on the network (hosts run them off the UI thread), and check their own
// users: joining is open at the login screen of a fresh installation only.
#include <array>

#include "cloud_sync/wifi_hub.h"
#include "commands/command_groups.h"
#include "sync/provisioning.h"
#include "sync/wifi_hub.h"

namespace carbunex {

namespace {

struct ProvisionArgs {
  std::string cloud_url;
  std::string terminal_name;
  std::optional<std::string> provision_key;  // only a server that asks for one needs it
};
constexpr auto fields(const ProvisionArgs*) {
  return record("ProvisionArgs", field("cloud_url", &ProvisionArgs::cloud_url),
                field("terminal_name", &ProvisionArgs::terminal_name),
                field("provision_key", &ProvisionArgs::provision_key));
}

struct JoinCloudArgs {
  JoinCloudStoreInput input;
};
constexpr auto fields(const JoinCloudArgs*) { return record("JoinCloudArgs", field("input", &JoinCloudArgs::input)); }

struct JoinWifiArgs {
  JoinWifiClientInput input;
};
constexpr auto fields(const JoinWifiArgs*) { return record("JoinWifiArgs", field("input", &JoinWifiArgs::input)); }

struct EnableHubArgs {
  std::string terminal_name;
  bool auto_start = false;
};
constexpr auto fields(const EnableHubArgs*) {
  return record("EnableHubArgs", field("terminal_name", &EnableHubArgs::terminal_name),
                field("auto_start", &EnableHubArgs::auto_start));
}

Outcome<std::string> read_token(DbState& db) {
  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  return sync_meta_get(lock->conn(), "sync_token").value_or("");
}

// The bodies check their own users (the table's guard lets everybody in):
// creating a store is the owner's; joining is open at the login screen of a
// fresh installation only.
Outcome<ProvisionResultDto> provision_cloud_store_body(const CommandScope& s, const ProvisionArgs& a) {
  if (auto owner = require_role(s.call().session(), kOwnerOnly); !owner) return fail(owner.error());
  auto status = request_store_provisioning(s.call().db(), a.cloud_url, a.terminal_name, s.clock(),
                                           a.provision_key.value_or(""));
  if (!status) return fail(status.error());
  auto token = read_token(s.call().db());
  if (!token) return fail(token.error());
  return ProvisionResultDto{*status, status->store_code, std::move(*token)};
}

Outcome<CloudSyncStatusDto> join_cloud_store_body(const CommandScope& s, const JoinCloudArgs& a) {
  if (auto allowed = check_join_allowed(s.call().db(), s.call().session()); !allowed) return fail(allowed.error());
  return join_cloud_store_with(s.call().db(), s.clock(), a.input);
}

Outcome<CloudSyncStatusDto> join_wifi_hub_client_body(const CommandScope& s, const JoinWifiArgs& a) {
  auto address = wifi_hub_address(a.input);
  if (!address) return fail(address.error());
  if (auto allowed = check_join_allowed(s.call().db(), s.call().session()); !allowed) return fail(allowed.error());
  const JoinWifiClientInput& in = a.input;
  return join_cloud_store_with(s.call().db(), s.clock(), {*address, in.store_code, in.sync_token, in.terminal_name});
}

Outcome<WifiHubSetupResultDto> enable_wifi_hub_principal_body(const CommandScope& s, const EnableHubArgs& a) {
  CommandCall& call = s.call();
  HubStarters starters{[&call] { return call.ctx().forwarder.start_local_service(); },
                       cloud_sync::start_wifi_hub_thread};
  return enable_wifi_hub_principal(call.db(), call.session(), a.terminal_name, a.auto_start, s.clock(), starters);
}

constexpr CommandOptions kLocalAsync{.rpc = Rpc::local, .async = true};
constexpr std::array kCloudJoinCommands = {
    command<ProvisionArgs, ProvisionResultDto, provision_cloud_store_body, DbUse::none>("provision_cloud_store",
                                                                                        kNoGuard, kLocalAsync),
    command<JoinCloudArgs, CloudSyncStatusDto, join_cloud_store_body, DbUse::none>("join_cloud_store", kNoGuard,
                                                                                   kLocalAsync),
    command<JoinWifiArgs, CloudSyncStatusDto, join_wifi_hub_client_body, DbUse::none>("join_wifi_hub_client",
                                                                                      kNoGuard, kLocalAsync),
    command<EnableHubArgs, WifiHubSetupResultDto, enable_wifi_hub_principal_body, DbUse::none>(
        "enable_wifi_hub_principal", kNoGuard, kLocalAsync),
};

}  // namespace

std::span<const CommandDescriptor> cloud_join_commands() { return kCloudJoinCommands; }

}  // namespace carbunex
