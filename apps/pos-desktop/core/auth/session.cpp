/*
 * Turns a session into a copy of its user, refusing with the login-required text when no one is
 * logged in, or with the permission-denied text when the role is outside the list.
 */
#include "auth/session.h"

namespace carbunex {

Outcome<ActiveUser> require_session_user(const SessionState& session) {
  auto u = session.current_user();
  if (!u) return fail(kLoginRequiredText);
  return *u;
}

Outcome<ActiveUser> require_role(const SessionState& session, RoleList allowed) {
  auto u = require_session_user(session);
  if (!u) return u;
  if (auto ok = check_role_allowed(u->role, allowed); !ok) return fail(ok.error());
  return u;
}

}  // namespace carbunex
