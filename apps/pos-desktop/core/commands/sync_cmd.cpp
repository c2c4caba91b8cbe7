// The commands that read and drive this installation's cloud sync: its
// status, switching cloud sync or the branch hub off, testing a server
// address and synchronising now. They always run on the machine that
// receives the call (never forwarded to a main register). The two that
// wait on the network are asynchronous and take the database lock only in
// short steps, never while a request is under way.
#include <array>

#include "commands/command_groups.h"
#include "sync/branch_hub.h"
#include "sync/sync_now.h"

namespace carbunex {

namespace {

constexpr Guard kOwner = guard_roles(kOwnerOnly);

struct CloudUrlArgs {
  std::string cloud_url;
};
constexpr auto fields(const CloudUrlArgs*) { return record("CloudUrlArgs", field("cloud_url", &CloudUrlArgs::cloud_url)); }

Outcome<std::string> status_reply(const Outcome<CloudSyncStatusDto>& status) {
  if (!status) return fail(status.error());
  return command_detail::page_text(page_value(*status));
}

Outcome<std::string> run_get_cloud_status(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return status_reply(read_cloud_sync_status(call.db()));
}

Outcome<std::string> run_disable_cloud_sync(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return status_reply(switch_off_cloud_sync(call.db()));
}

Outcome<std::string> run_disconnect_branch_cloud(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return status_reply(switch_off_branch_hub(call.db()));
}

Outcome<std::string> run_sync_cloud_now(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  const Clock& clock = call.ctx().clock;
  return status_reply(sync_now(call.db(), clock, [&clock](DbState& db) { return run_branch_hub_round(db, clock); }));
}

Outcome<std::string> run_test_cloud_connection(CommandCall& call) {
  auto args = command_detail::decode_page_args<CloudUrlArgs>(call);
  if (!args) return fail(args.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  auto text = test_cloud_connection(args->cloud_url);
  if (!text) return fail(text.error());
  return command_detail::page_text(OrderedJson(*text));
}

constexpr CommandOptions kLocal{.rpc = Rpc::local};
constexpr CommandOptions kLocalAsync{.rpc = Rpc::local, .async = true};
constexpr std::array kSyncCommands = {
    custom_command("get_cloud_status", kNoGuard, run_get_cloud_status, kLocal),
    custom_command("test_cloud_connection", kNoGuard, run_test_cloud_connection, kLocalAsync),
    custom_command("sync_cloud_now", kNoGuard, run_sync_cloud_now, kLocalAsync),
    custom_command("disable_cloud_sync", kOwner, run_disable_cloud_sync, kLocal),
    custom_command("disconnect_branch_cloud", kOwner, run_disconnect_branch_cloud, kLocal),
};

}  // namespace

std::span<const CommandDescriptor> sync_commands() { return kSyncCommands; }

}  // namespace carbunex
