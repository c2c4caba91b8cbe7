#include "commands/auth_cmd.h"

#include <array>
#include <optional>

#include "app/network_config.h"
#include "commands/command_groups.h"

namespace carbunex {

namespace {

constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);
constexpr const char* kLoginMethod = "login_with_pin";
constexpr const char* kLogoutMethod = "logout_user";

Outcome<std::vector<PublicUserSummary>> list_users_body(const CommandScope& s, const NoArgs&) {
  return list_users_public(s.store().conn);
}

Outcome<std::optional<ActiveUser>> current_user_body(const CommandScope& s, const NoArgs&) {
  return s.call().session().current_user();
}

// Also the main register's method for a secondary register's session, whose
// session record then shows the cleared must-change flag as well.
Outcome<ActiveUser> change_my_pin_body(const CommandScope& s, const ChangeMyPinArgs& a) {
  auto updated = change_my_pin(s.store(), s.user(), a.current_pin, a.new_pin);
  if (!updated) return updated;
  s.call().session().replace_user_if(updated->id, *updated);
  return updated;
}

Outcome<std::int64_t> save_user_body(const CommandScope& s, const SaveUserArgs& a) {
  auto id = save_user(s.store(), s.user().id, s.user().role, a.input);
  if (!id) return id;
  // Editing one's own account shows at once in one's own session: a new
  // role or name, or the end of the session when the account may no longer
  // log in. Other sessions of the account meet the change at their next
  // request (CommandCall::confirm_account).
  if (*id == s.user().id) {
    auto now = session_account(s.store().conn, *id);
    s.call().session().replace_user_if(*id, now ? std::optional<ActiveUser>(*now) : std::nullopt);
  }
  return id;
}

// The user first, then the token; a local login also drops a token left by
// an earlier session on a main register. A failed login changes neither.
Outcome<ActiveUser> login_with_pin_body(const CommandScope& s, const LoginWithPinArgs& a) {
  CommandCall& call = s.call();
  LocalNetworkConfig cfg = load_network_config();
  ActiveUser user;
  std::optional<std::string> token;
  if (runs_locally(cfg.mode)) {
    auto logged = s.with_store([&](const Store& store) { return login_with_pin(store, a.user_id, a.pin, cfg.terminal_name); });
    if (!logged) return fail(logged.error());
    user = std::move(*logged);
  } else {
    // The main register checks the PIN and issues the session token.
    auto reply = call.ctx().forwarder.forward(cfg, call.session(), kLoginMethod, command_detail::rpc_params(a),
                                              /*needs_session=*/false);
    if (!reply) return fail(reply.error());
    RemoteLoginResp remote;
    if (auto err = decode_field(*reply, remote); !err.empty()) {
      return fail(command_detail::rpc_format_error(kLoginMethod, err));
    }
    user = std::move(remote.user);
    token = std::move(remote.token);
  }
  call.session().set_current_user(user);
  call.session().set_auth_token(std::move(token));
  return user;
}

// Ending the remote session is a courtesy: the local one ends regardless.
Outcome<Unit> logout_user_body(const CommandScope& s, const NoArgs&) {
  CommandCall& call = s.call();
  LocalNetworkConfig cfg = load_network_config();
  if (!runs_locally(cfg.mode) && call.session().auth_token()) {
    (void)call.ctx().forwarder.forward(cfg, call.session(), kLogoutMethod, Json::object(), true);
  }
  call.session().set_current_user(std::nullopt);
  call.session().set_auth_token(std::nullopt);
  return Unit{};
}

// A PIN changed on the main register: this machine's session takes the
// returned user too, so the cleared must-change flag shows at once.
void adopt_changed_user(CommandCall& call, const ActiveUser& actor, ActiveUser& updated) {
  call.session().replace_user_if(actor.id, updated);
}

// Sent by the bodies themselves; the LAN server answers both (its sessions).
constexpr CommandOptions kSessionMethod{.rpc = Rpc::by_body, .served_by_lan_server = true};

constexpr std::array kSessionCommands = {
    command<NoArgs, std::vector<PublicUserSummary>, list_users_body>("list_users_public", kNoGuard,
                                                                      {.rpc_needs_session = false}),
    command<LoginWithPinArgs, ActiveUser, login_with_pin_body, DbUse::none>("login_with_pin", kNoGuard,
                                                                            kSessionMethod),
    command<NoArgs, Unit, logout_user_body, DbUse::none>("logout_user", kNoGuard, kSessionMethod),
    command<NoArgs, std::optional<ActiveUser>, current_user_body, DbUse::none>("get_current_user", kNoGuard,
                                                                               {.rpc = Rpc::local}),
    command<ChangeMyPinArgs, ActiveUser, change_my_pin_body, DbUse::locked, ActiveUser, adopt_changed_user>(
        "change_my_pin", kLoggedIn, {.allowed_before_pin_change = true}),
    command<SaveUserArgs, std::int64_t, save_user_body>("save_user", kAdmin),
};

}  // namespace

std::span<const CommandDescriptor> session_commands() { return kSessionCommands; }

}  // namespace carbunex
