#include "commands/command_call.h"

namespace carbunex {

Outcome<ActiveUser> CommandCall::guard() {
  guard_ran_ = true;
  Outcome<ActiveUser> user;
  switch (guard_.kind) {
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

Outcome<OrderedJson> CommandCall::route(std::string_view method, const Json& params, const Body& local,
                                        const RemoteDecoder& remote, bool needs_session) {
  LocalNetworkConfig cfg = load_network_config();
  if (runs_locally(cfg.mode)) return local();
  auto result = ctx_.forwarder.forward(cfg, ctx_.session, method, params, needs_session);
  if (!result) return fail(result.error());
  if (remote) return remote(*result);
  return OrderedJson::parse(result->dump());
}

}  // namespace carbunex
