/*
 * Carries out CommandCall's checks and routing: guard() tests the session against the table's
 * guard and the PIN-change rule, confirm_account() tests that user again against the stored
 * account, and the two forwarding calls either answer with nothing, meaning the body runs here, or
 * hand the call to the forwarder with the network settings this call already read.
 */
#include "commands/command_call.h"

#include "auth/users.h"

namespace carbunex {

Outcome<ActiveUser> CommandCall::guard() {
  // Set before any refusal, so the dispatcher counts a refused guard as run too.
  guard_ran_ = true;
  Outcome<ActiveUser> user;
  switch (guard_.kind) {
    // An unguarded command returns here, so the PIN-change rule below never refuses it.
    case GuardKind::none: {
      auto u = ctx_.session.current_user();
      return u ? *u : ActiveUser{};
    }
    case GuardKind::logged_in: user = require_session_user(ctx_.session); break;
    case GuardKind::roles: user = require_role(ctx_.session, guard_.roles); break;
  }
  if (!user) return user;
  // A user still on the seeded or reset PIN must choose a new one first.
  if (user->must_change_pin && !allowed_before_pin_change_) return fail(kMustChangePinText);
  return user;
}

Outcome<ActiveUser> CommandCall::confirm_account(const Connection& conn, const ActiveUser& user) {
  if (guard_.kind == GuardKind::none) return user;
  auto stored = session_account(conn, user.id);
  if (!stored) {
    // Only a session still holding this same user is cleared.
    ctx_.session.replace_user_if(user.id, std::nullopt);
    return fail(stored.error());
  }
  if (guard_.kind == GuardKind::roles) {
    if (auto ok = check_role_allowed(stored->role, guard_.roles); !ok) return fail(ok.error());
  }
  ActiveUser acting = user;
  // The stored role replaces the session's, so a demotion applies to this very call.
  acting.role = stored->role;
  return acting;
}

Outcome<std::optional<Json>> CommandCall::forwarded(std::string_view method, const Json& params,
                                                    bool needs_session) {
  const LocalNetworkConfig& cfg = network_config();
  // An empty optional tells the body to do the work on this machine.
  if (runs_locally(cfg.mode)) return std::optional<Json>{};
  auto result = ctx_.forwarder.forward(cfg, ctx_.session, method, params, needs_session);
  if (!result) return fail(result.error());
  return std::optional<Json>{std::move(*result)};
}

Outcome<std::optional<RemoteResult>> CommandCall::forwarded_text(std::string_view method, const Json& params,
                                                                 bool needs_session, const AcceptsText& accepts) {
  const LocalNetworkConfig& cfg = network_config();
  if (runs_locally(cfg.mode)) return std::optional<RemoteResult>{};
  auto result = ctx_.forwarder.forward_text(cfg, ctx_.session, method, params, needs_session, accepts);
  if (!result) return fail(result.error());
  return std::optional<RemoteResult>{std::move(*result)};
}

}  // namespace carbunex
