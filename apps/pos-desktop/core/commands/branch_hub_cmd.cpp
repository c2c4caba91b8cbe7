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

Outcome<CloudSyncStatusDto> connect_branch_cloud_body(const CommandScope& s, const ConnectBranchCloudArgs& a) {
  return connect_branch_cloud(s.call().db(), s.clock(), a.input);
}

Outcome<std::int64_t> push_branches_catalog_cloud_body(const CommandScope& s, const NoArgs&) {
  return push_branches_catalog_cloud(s.call().db(), s.clock());
}

constexpr CommandOptions kLocalAsync{.rpc = Rpc::local, .async = true};
constexpr std::array kBranchHubCommands = {
    command<ConnectBranchCloudArgs, CloudSyncStatusDto, connect_branch_cloud_body, DbUse::none>(
        "connect_branch_cloud", kAdmin, kLocalAsync),
    command<NoArgs, std::int64_t, push_branches_catalog_cloud_body, DbUse::none>("push_branches_catalog_cloud", kAdmin,
                                                                                 kLocalAsync),
};

}  // namespace

std::span<const CommandDescriptor> branch_hub_commands() { return kBranchHubCommands; }

}  // namespace carbunex
