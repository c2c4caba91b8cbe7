// The PIN attempt limit: after five wrong PINs for one user, every further
// attempt for that user is refused for thirty seconds. A correct PIN clears
// the count. Held in memory for the whole process (the window's logins and,
// on the main register, the logins of every secondary register), behind its
// own mutex, so it may be used from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "base/outcome.h"

namespace carbunex {

inline constexpr const char* kTooManyAttemptsText =
    "Demasiados intentos fallidos. Espere 30 segundos e intente de nuevo.";

class LoginThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr int kMaxFailures = 5;
  static constexpr std::chrono::seconds kLockout{30};

  explicit LoginThrottle(Clock now = [] { return std::chrono::steady_clock::now(); }) : now_(std::move(now)) {}
  LoginThrottle(const LoginThrottle&) = delete;
  LoginThrottle& operator=(const LoginThrottle&) = delete;

  // Refuses with kTooManyAttemptsText while the user is locked out.
  Done check(std::int64_t user_id);
  // A wrong PIN; the fifth in a row starts the lockout and clears the count.
  void record_failure(std::int64_t user_id);
  // A correct PIN: the user starts afresh.
  void record_success(std::int64_t user_id);

  // Tests: replace the clock, forget every count and lockout.
  void set_clock(Clock now);
  void reset();

 private:
  struct Entry {
    int failures = 0;
    std::chrono::steady_clock::time_point locked_until{};
    bool locked = false;
  };
  std::mutex mutex_;
  Clock now_;
  // Only users that failed since their last success have an entry, so the
  // map never outgrows the users table.
  std::unordered_map<std::int64_t, Entry> entries_;
};

// The one throttle of the process, used by the PIN login body.
LoginThrottle& login_throttle();

}  // namespace carbunex
