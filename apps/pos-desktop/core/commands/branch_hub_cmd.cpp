// The commands of the branch hub: connecting a branch to its head office's
// store on a sync server, and sending the catalogue to every branch from
// the head office. Both wait on the network, so they are asynchronous and
// always run on the machine that receives the call; the database lock is
// taken only in the short steps of the hub itself.
#include <array>

#include "commands/command_groups.h"
#include "sync/branch_hub.h"

namespace carbunex {

namespace {

constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);

struct ConnectBranchCloudArgs {
  ConnectBranchCloudInput input;
};
constexpr auto fields(const ConnectBranchCloudArgs*) {
  return record("ConnectBranchCloudArgs", field("input", &ConnectBranchCloudArgs::input));
}

Outcome<std::string> run_connect_branch_cloud(CommandCall& call) {
  auto args = command_detail::decode_page_args<ConnectBranchCloudArgs>(call);
  if (!args) return fail(args.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  auto status = connect_branch_cloud(call.db(), call.ctx().clock, args->input);
  if (!status) return fail(status.error());
  return command_detail::page_text(page_value(*status));
}

Outcome<std::string> run_push_branches_catalog_cloud(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  auto sent = push_branches_catalog_cloud(call.db(), call.ctx().clock);
  if (!sent) return fail(sent.error());
  return command_detail::page_text(OrderedJson(*sent));
}

constexpr CommandOptions kLocalAsync{.rpc = Rpc::local, .async = true};
constexpr std::array kBranchHubCommands = {
    custom_command("connect_branch_cloud", kAdmin, run_connect_branch_cloud, kLocalAsync),
    custom_command("push_branches_catalog_cloud", kAdmin, run_push_branches_catalog_cloud, kLocalAsync),
};

}  // namespace

std::span<const CommandDescriptor> branch_hub_commands() { return kBranchHubCommands; }

}  // namespace carbunex
