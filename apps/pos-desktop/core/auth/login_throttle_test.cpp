// The attempt limit on its own, with a clock the test moves by hand.

#include "auth/login_throttle.h"

#include <gtest/gtest.h>

namespace carbunex {
namespace {

using namespace std::chrono_literals;

// A clock that moves only when a test adds to `t`, so a lockout's edge can be hit exactly without
// sleeping.
struct FakeClock {
  std::chrono::steady_clock::time_point t{};
  LoginThrottle::Clock fn() {
    // The lambda holds a pointer to this clock, so the clock must outlive the throttle, and each
    // later change to `t` is seen on the next check.
    return [this] { return t; };
  }
};

TEST(LoginThrottle, FifthFailureLocksThatUserForThirtySeconds) {
  FakeClock clock;
  LoginThrottle th(clock.fn());
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(th.check(7)) << i;
    th.record_failure(7);
  }
  ASSERT_TRUE(th.check(7));
  th.record_failure(7);  // fifth

  auto refused = th.check(7);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Demasiados intentos fallidos. Espere 30 segundos e intente de nuevo.");
  EXPECT_TRUE(th.check(8)) << "other users are not affected";

  // The lock starts at the fifth failure's time: at 29 s it still refuses, and at 30 s check
  // passes again.
  clock.t += 29s;
  EXPECT_FALSE(th.check(7));
  clock.t += 1s;
  EXPECT_TRUE(th.check(7));

  // After the wait the count starts again from zero.
  for (int i = 0; i < 4; ++i) th.record_failure(7);
  // After the wait, four new failures still pass; the fifth locks again, which shows the earlier
  // failures were not carried over.
  EXPECT_TRUE(th.check(7));
  th.record_failure(7);
  EXPECT_FALSE(th.check(7));
}

TEST(LoginThrottle, SuccessClearsTheCount) {
  FakeClock clock;
  LoginThrottle th(clock.fn());
  for (int i = 0; i < 4; ++i) th.record_failure(3);
  th.record_success(3);
  for (int i = 0; i < 4; ++i) th.record_failure(3);
  // Without the reset by success, these would be eight failures and the check would refuse.
  EXPECT_TRUE(th.check(3));
}

TEST(LoginThrottle, ResetForgetsLockouts) {
  FakeClock clock;
  LoginThrottle th(clock.fn());
  for (int i = 0; i < 5; ++i) th.record_failure(1);
  ASSERT_FALSE(th.check(1));
  // reset lifts the lock without the clock moving.
  th.reset();
  EXPECT_TRUE(th.check(1));
}

}  // namespace
}  // namespace carbunex
