#include "commands/settings_cmd.h"

#include <array>

#include "app/network_config.h"
#include "commands/command_groups.h"
#include "settings/bcv_rate.h"

namespace carbunex {

namespace {

constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);
constexpr Guard kCounter = guard_roles(kCounterRoles);
constexpr const char* kGetSettingsMethod = "get_store_settings";
constexpr const char* kUpdateSettingsMethod = "update_store_settings";
// Both rate commands store through this one method of the main register.
constexpr const char* kUpdateRateMethod = "update_bcv_rate";

Outcome<StoreSettingsDto> settings_from_reply(std::string_view method, const Json& result) {
  StoreSettingsDto s;
  if (auto err = decode_field(result, s); !err.empty()) return fail(command_detail::rpc_format_error(method, err));
  return s;
}

// A secondary register prints on its own printer: the printer fields of its
// network configuration, when set, stand in for the store-wide ones.
void apply_local_printer(const LocalNetworkConfig& cfg, StoreSettingsDto& s) {
  if (cfg.mode != NetworkMode::client_terminal) return;
  if (cfg.local_printer_name) s.printer_name = *cfg.local_printer_name;
  if (cfg.local_paper_width_mm) s.paper_width_mm = *cfg.local_paper_width_mm;
}

Outcome<StoreSettingsDto> get_settings_body(const CommandScope& s, const NoArgs&) {
  return read_store_settings(s.store().conn);
}

Outcome<StoreSettingsDto> update_settings_body(const CommandScope& s, const StoreSettingsArgs& a) {
  return update_store_settings(s.store(), s.user().id, s.user().role, a.input);
}

// The main register's side of a rate stored from a secondary register.
Outcome<double> update_rate_body(const CommandScope& s, const BcvRateArgs& a) {
  return update_bcv_rate(s.store(), s.user().id, s.user().role, a.rate);
}

// Stores a rate where the store database lives: here in the local modes, on
// the main register otherwise. The lock is taken only for the store step.
Outcome<double> store_rate(const CommandScope& s, double rate) {
  auto remote = s.call().forwarded(kUpdateRateMethod, to_rpc_json(BcvRateArgs{rate}), true);
  if (!remote) return fail(remote.error());
  if (*remote) {
    double stored = 0.0;
    if (auto err = decode_field(**remote, stored); !err.empty()) {
      return fail(command_detail::rpc_format_error(kUpdateRateMethod, err));
    }
    return stored;
  }
  return s.with_store([&](const Store& store) -> Outcome<double> {
    auto acting = s.call().confirm_account(store.conn, s.user());
    if (!acting) return fail(acting.error());
    return update_bcv_rate(store, acting->id, acting->role, rate);
  });
}

Outcome<double> set_rate_body(const CommandScope& s, const BcvRateArgs& a) { return store_rate(s, a.rate); }

// The fetch runs on this machine whatever its role, holding no lock while it
// waits on the network; only the storing goes where the database is.
Outcome<double> fetch_rate_body(const CommandScope& s, const NoArgs&) {
  auto rate = fetch_official_rate();
  if (!rate) return fail(rate.error());
  return store_rate(s, *rate);
}

// Sent without a session, so the settings show before anybody logs in; a
// secondary register shows its own printer in place of the store's.
void keep_local_printer(CommandCall& call, const ActiveUser&, StoreSettingsDto& s) {
  apply_local_printer(call.network_config(), s);
}

// client_terminal: the printer fields stay on this register, in its network
// configuration; everything else goes to the main register, which keeps its
// own printer fields.
Outcome<StoreSettingsDto> update_settings_from_terminal(CommandCall& call, LocalNetworkConfig cfg,
                                                        const StoreSettingsDto& input) {
  cfg.local_printer_name = input.printer_name;
  cfg.local_paper_width_mm = input.paper_width_mm;
  if (auto saved = write_local_network_config_json(cfg); !saved) return fail(saved.error());

  StoreSettingsArgs copy{input};
  // Asked with the login's token, like the update that follows.
  auto current = call.ctx().forwarder.forward(cfg, call.session(), kGetSettingsMethod, Json::object(), true);
  if (current) {
    if (auto main = settings_from_reply(kGetSettingsMethod, *current)) {
      copy.input.printer_name = main->printer_name;
      copy.input.paper_width_mm = main->paper_width_mm;
    }
  }
  auto reply =
      call.ctx().forwarder.forward(cfg, call.session(), kUpdateSettingsMethod, to_rpc_json(copy), /*needs_session=*/true);
  if (!reply) return fail(reply.error());
  auto saved = settings_from_reply(kUpdateSettingsMethod, *reply);
  if (!saved) return fail(saved.error());
  saved->printer_name = input.printer_name;
  saved->paper_width_mm = input.paper_width_mm;
  return saved;
}

// Routes itself: a secondary register keeps its printer fields.
Outcome<StoreSettingsDto> update_settings_page_body(const CommandScope& s, const StoreSettingsArgs& a) {
  CommandCall& call = s.call();
  LocalNetworkConfig cfg = call.network_config();
  if (cfg.mode == NetworkMode::client_terminal) return update_settings_from_terminal(call, std::move(cfg), a.input);
  auto remote = call.forwarded(kUpdateSettingsMethod, to_rpc_json(a), true);
  if (!remote) return fail(remote.error());
  if (*remote) return settings_from_reply(kUpdateSettingsMethod, **remote);
  return s.with_store([&](const Store& store) -> Outcome<StoreSettingsDto> {
    auto acting = call.confirm_account(store.conn, s.user());
    if (!acting) return fail(acting.error());
    return update_store_settings(store, acting->id, acting->role, a.input);
  });
}

constexpr CommandOptions kPublic{.rpc_needs_session = false};
constexpr CommandOptions kFetchOptions{.rpc = Rpc::local, .async = true};

constexpr std::array kSettingsCommands = {
    command<NoArgs, StoreSettingsDto, get_settings_body, DbUse::locked, StoreSettingsDto, keep_local_printer>(
        "get_store_settings", kNoGuard, kPublic),
    command<StoreSettingsArgs, StoreSettingsDto, update_settings_page_body, DbUse::none>("update_store_settings",
                                                                                         kAdmin, {.rpc = Rpc::by_body})
        .serving<StoreSettingsArgs, StoreSettingsDto, update_settings_body>(kUpdateSettingsMethod),
    command<NoArgs, double, fetch_rate_body, DbUse::none>("fetch_bcv_rate_online", kCounter, kFetchOptions),
    // Both rate commands store through the main register's "update_bcv_rate",
    // which this descriptor serves.
    command<BcvRateArgs, double, set_rate_body, DbUse::none>("set_bcv_rate_manual", kCounter, {.rpc = Rpc::local})
        .serving<BcvRateArgs, double, update_rate_body>(kUpdateRateMethod),
};

}  // namespace

std::span<const CommandDescriptor> settings_commands() { return kSettingsCommands; }

}  // namespace carbunex
