// The desktop window's session: who is logged in and the token of its
// session on the main register, each behind its own lock. Guards copy the
// user out under the lock and never hold it while a body runs.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "auth/roles.h"

namespace carbunex {

inline constexpr const char* kMustChangePinText = "Debe cambiar su PIN antes de continuar.";

class SessionState {
 public:
  std::optional<ActiveUser> current_user() const {
    std::lock_guard<std::mutex> g(user_mutex_);
    return current_user_;
  }
  void set_current_user(std::optional<ActiveUser> u) {
    std::lock_guard<std::mutex> g(user_mutex_);
    current_user_ = std::move(u);
  }
  // Replaces the logged-in user only while it is still the user `id`, so a
  // check made for one login never overwrites a later one; ending the
  // session (none) also drops its token. Whether it replaced anything.
  bool replace_user_if(std::int64_t id, std::optional<ActiveUser> u) {
    {
      std::lock_guard<std::mutex> g(user_mutex_);
      if (!current_user_ || current_user_->id != id) return false;
      current_user_ = u;
    }
    if (!u) set_auth_token(std::nullopt);
    return true;
  }
  std::optional<std::string> auth_token() const {
    std::lock_guard<std::mutex> g(token_mutex_);
    return auth_token_;
  }
  void set_auth_token(std::optional<std::string> t) {
    std::lock_guard<std::mutex> g(token_mutex_);
    auth_token_ = std::move(t);
  }

 private:
  mutable std::mutex user_mutex_;
  std::optional<ActiveUser> current_user_;
  mutable std::mutex token_mutex_;
  std::optional<std::string> auth_token_;
};

// A copy of the logged-in user, or the login-required text.
Outcome<ActiveUser> require_session_user(const SessionState& session);
// The same, and the user's role must be in the list.
Outcome<ActiveUser> require_role(const SessionState& session, RoleList allowed);

}  // namespace carbunex
