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
constexpr const char* kChangePinMethod = "change_my_pin";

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
Outcome<std::string> run_login_with_pin(CommandCall& call) {
  auto args = command_detail::decode_page_args<LoginWithPinArgs>(call);
  if (!args) return fail(args.error());
  if (auto g = call.guard(); !g) return fail(g.error());

  LocalNetworkConfig cfg = load_network_config();
  ActiveUser user;
  std::optional<std::string> token;
  if (runs_locally(cfg.mode)) {
    auto lock = call.db().lock();
    if (!lock) return fail(lock.error());
    Store store{lock->conn(), call.ctx().clock};
    auto logged = login_with_pin(store, args->user_id, args->pin, cfg.terminal_name);
    if (!logged) return fail(logged.error());
    user = std::move(*logged);
  } else {
    // The main register checks the PIN and issues the session token.
    auto reply = call.ctx().forwarder.forward(cfg, call.session(), kLoginMethod,
                                              command_detail::rpc_params(*args), /*needs_session=*/false);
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
  return command_detail::page_text(to_json(user));
}

// Ending the remote session is a courtesy: the local one ends regardless.
Outcome<std::string> run_logout_user(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  LocalNetworkConfig cfg = load_network_config();
  if (!runs_locally(cfg.mode) && call.session().auth_token()) {
    (void)call.ctx().forwarder.forward(cfg, call.session(), kLogoutMethod, Json::object(), true);
  }
  call.session().set_current_user(std::nullopt);
  call.session().set_auth_token(std::nullopt);
  return std::string("null");
}

// Routed like any command, but the session takes the returned user on either
// path, so the cleared must-change flag shows at once.
Outcome<std::string> run_change_my_pin(CommandCall& call) {
  auto args = command_detail::decode_page_args<ChangeMyPinArgs>(call);
  if (!args) return fail(args.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());

  auto remote = call.forwarded(kChangePinMethod, command_detail::rpc_params(*args), true);
  if (!remote) return fail(remote.error());
  Outcome<ActiveUser> updated;
  if (*remote) {
    ActiveUser user;
    if (auto err = decode_field(**remote, user); !err.empty()) {
      return fail(command_detail::rpc_format_error(kChangePinMethod, err));
    }
    call.session().replace_user_if(actor->id, user);
    updated = std::move(user);
  } else {
    updated = command_detail::run_body<ActiveUser, ChangeMyPinArgs, change_my_pin_body, DbUse::locked>(
        call, *actor, *args, /*owns_users=*/true);
  }
  if (!updated) return fail(updated.error());
  return command_detail::page_text(to_json(*updated));
}

constexpr std::array kSessionCommands = {
    command<NoArgs, std::vector<PublicUserSummary>, list_users_body>("list_users_public", kNoGuard,
                                                                      {.rpc_needs_session = false}),
    custom_command("login_with_pin", kNoGuard, run_login_with_pin, {.rpc_needs_session = false}),
    custom_command("logout_user", kNoGuard, run_logout_user),
    command<NoArgs, std::optional<ActiveUser>, current_user_body, DbUse::none>("get_current_user", kNoGuard,
                                                                               {.rpc = Rpc::local}),
    CommandDescriptor{"change_my_pin", kLoggedIn, {.allowed_before_pin_change = true}, run_change_my_pin,
                      command_detail::serve<ChangeMyPinArgs, ActiveUser, change_my_pin_body, DbUse::locked>},
    command<SaveUserArgs, std::int64_t, save_user_body>("save_user", kAdmin),
};

}  // namespace

std::span<const CommandDescriptor> session_commands() { return kSessionCommands; }

}  // namespace carbunex
