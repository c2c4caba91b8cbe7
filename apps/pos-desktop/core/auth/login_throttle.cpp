/*
 * Counts wrong PINs per user behind one mutex. record_failure counts up to kMaxFailures, then
 * clears the count and sets a lockout deadline; check refuses until the clock reaches that
 * deadline and then lifts the lock itself. record_success drops the user's entry, and set_clock
 * and reset swap the clock or clear every entry.
 */
#include "auth/login_throttle.h"

namespace carbunex {

Done LoginThrottle::check(std::int64_t user_id) {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = entries_.find(user_id);
  if (it == entries_.end() || !it->second.locked) return {};
  // Example: if the fifth failure comes at t, the lock lasts until t+30s; a check at t+29s is
  // refused, and one at t+30s passes and clears the flag.
  if (now_() < it->second.locked_until) return fail(kTooManyAttemptsText);
  it->second.locked = false;  // the wait is over; the count already restarted
  return {};
}

void LoginThrottle::record_failure(std::int64_t user_id) {
  std::lock_guard<std::mutex> g(mutex_);
  // A user's first failure creates a zeroed entry here.
  Entry& e = entries_[user_id];
  if (++e.failures >= kMaxFailures) {
    e.failures = 0;
    e.locked = true;
    e.locked_until = now_() + kLockout;
  }
}

void LoginThrottle::record_success(std::int64_t user_id) {
  std::lock_guard<std::mutex> g(mutex_);
  // Erasing a user who has no entry does nothing.
  entries_.erase(user_id);
}

void LoginThrottle::set_clock(Clock now) {
  std::lock_guard<std::mutex> g(mutex_);
  now_ = std::move(now);
}

void LoginThrottle::reset() {
  std::lock_guard<std::mutex> g(mutex_);
  entries_.clear();
}

LoginThrottle& login_throttle() {
  static LoginThrottle throttle;
  return throttle;
}

}  // namespace carbunex
