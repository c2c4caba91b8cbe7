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

Outcome<CloudSyncStatusDto> get_cloud_status_body(const CommandScope& s, const NoArgs&) {
  return read_cloud_sync_status(s.call().db());
}

Outcome<CloudSyncStatusDto> disable_cloud_sync_body(const CommandScope& s, const NoArgs&) {
  return switch_off_cloud_sync(s.call().db());
}

Outcome<CloudSyncStatusDto> disconnect_branch_cloud_body(const CommandScope& s, const NoArgs&) {
  return switch_off_branch_hub(s.call().db());
}

Outcome<CloudSyncStatusDto> sync_cloud_now_body(const CommandScope& s, const NoArgs&) {
  const Clock& clock = s.clock();
  return sync_now(s.call().db(), clock, [&clock](DbState& db) { return run_branch_hub_round(db, clock); });
}

Outcome<std::string> test_cloud_connection_body(const CommandScope&, const CloudUrlArgs& a) {
  return test_cloud_connection(a.cloud_url);
}

constexpr CommandOptions kLocal{.rpc = Rpc::local};
constexpr CommandOptions kLocalAsync{.rpc = Rpc::local, .async = true};
constexpr CommandOptions kSharedRound{.rpc = Rpc::local, .async = true, .shares_call_in_flight = true};
constexpr std::array kSyncCommands = {
    command<NoArgs, CloudSyncStatusDto, get_cloud_status_body, DbUse::none>("get_cloud_status", kNoGuard, kLocal),
    command<CloudUrlArgs, std::string, test_cloud_connection_body, DbUse::none>("test_cloud_connection", kNoGuard,
                                                                                kLocalAsync),
    command<NoArgs, CloudSyncStatusDto, sync_cloud_now_body, DbUse::none>("sync_cloud_now", kNoGuard, kSharedRound),
    command<NoArgs, CloudSyncStatusDto, disable_cloud_sync_body, DbUse::none>("disable_cloud_sync", kOwner, kLocal),
    command<NoArgs, CloudSyncStatusDto, disconnect_branch_cloud_body, DbUse::none>("disconnect_branch_cloud", kOwner,
                                                                                   kLocal),
};

}  // namespace

std::span<const CommandDescriptor> sync_commands() { return kSyncCommands; }

}  // namespace carbunex
