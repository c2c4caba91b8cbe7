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

template <class T>
Outcome<std::string> page_reply(const Outcome<T>& value) {
  if (!value) return fail(value.error());
  return command_detail::page_text(page_value(*value));
}

Outcome<std::string> read_token(DbState& db) {
  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  return sync_meta_get(lock->conn(), "sync_token").value_or("");
}

Outcome<std::string> run_provision_cloud_store(CommandCall& call) {
  auto args = command_detail::decode_page_args<ProvisionArgs>(call);
  if (!args) return fail(args.error());
  (void)call.guard();
  if (auto owner = require_role(call.session(), kOwnerOnly); !owner) return fail(owner.error());
  auto status = request_store_provisioning(call.db(), args->cloud_url, args->terminal_name, call.ctx().clock,
                                           args->provision_key.value_or(""));
  if (!status) return fail(status.error());
  auto token = read_token(call.db());
  if (!token) return fail(token.error());
  ProvisionResultDto out{*status, status->store_code, std::move(*token)};
  return page_reply(Outcome<ProvisionResultDto>(std::move(out)));
}

Outcome<std::string> run_join_cloud_store(CommandCall& call) {
  auto args = command_detail::decode_page_args<JoinCloudArgs>(call);
  if (!args) return fail(args.error());
  (void)call.guard();
  if (auto allowed = check_join_allowed(call.db(), call.session()); !allowed) return fail(allowed.error());
  return page_reply(join_cloud_store_with(call.db(), call.ctx().clock, args->input));
}

Outcome<std::string> run_join_wifi_hub_client(CommandCall& call) {
  auto args = command_detail::decode_page_args<JoinWifiArgs>(call);
  if (!args) return fail(args.error());
  (void)call.guard();
  auto address = wifi_hub_address(args->input);
  if (!address) return fail(address.error());
  if (auto allowed = check_join_allowed(call.db(), call.session()); !allowed) return fail(allowed.error());
  const JoinWifiClientInput& in = args->input;
  return page_reply(join_cloud_store_with(call.db(), call.ctx().clock, {*address, in.store_code, in.sync_token, in.terminal_name}));
}

Outcome<std::string> run_enable_wifi_hub_principal(CommandCall& call) {
  auto args = command_detail::decode_page_args<EnableHubArgs>(call);
  if (!args) return fail(args.error());
  (void)call.guard();
  HubStarters starters{[&call] { return call.ctx().forwarder.start_local_service(); },
                       cloud_sync::start_wifi_hub_thread};
  return page_reply(enable_wifi_hub_principal(call.db(), call.session(), args->terminal_name, args->auto_start,
                                              call.ctx().clock, starters));
}

constexpr CommandOptions kLocalAsync{.rpc = Rpc::local, .async = true};
constexpr std::array kCloudJoinCommands = {
    custom_command("provision_cloud_store", kNoGuard, run_provision_cloud_store, kLocalAsync),
    custom_command("join_cloud_store", kNoGuard, run_join_cloud_store, kLocalAsync),
    custom_command("join_wifi_hub_client", kNoGuard, run_join_wifi_hub_client, kLocalAsync),
    custom_command("enable_wifi_hub_principal", kNoGuard, run_enable_wifi_hub_principal, kLocalAsync),
};

}  // namespace

std::span<const CommandDescriptor> cloud_join_commands() { return kCloudJoinCommands; }

}  // namespace carbunex
