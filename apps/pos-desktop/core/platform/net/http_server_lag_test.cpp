// The rule that picks who gives way: progress is the share sent over the
// share of time used, a step of unknown length has none, a step on pace or
// in its first moments never gives way, and among equals the one with the
// least time left goes first.
#include "platform/net/http_server_lag.h"

#include <gtest/gtest.h>

namespace carbunex {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(HttpServerLag, ProgressIsTheShareSentOverTheShareOfTimeUsed) {
  const auto t0 = std::chrono::steady_clock::time_point{} + seconds(1000);
  struct Case {
    const char* name;
    SendingStep step;
    std::chrono::steady_clock::duration elapsed;
    bool gives_way;
    double progress;
    double time_used;
  };
  const Case cases[] = {
      {"a head, in its first moments", {t0, t0 + seconds(10), 0, 0}, milliseconds(499), false, 0, 0},
      {"a head, after them", {t0, t0 + seconds(10), 0, 0}, seconds(1), true, 0, 0.1},
      {"a wait, half over", {t0, t0 + seconds(4), 0, 0}, seconds(2), true, 0, 0.5},
      {"a body with nothing sent", {t0, t0 + seconds(10), 0, 1000}, seconds(5), true, 0, 0.5},
      {"a body far behind", {t0, t0 + seconds(10), 10, 1000}, seconds(5), true, 0.02, 0.5},
      {"a body just behind", {t0, t0 + seconds(10), 490, 1000}, seconds(5), true, 0.98, 0.5},
      {"a body exactly on pace", {t0, t0 + seconds(10), 500, 1000}, seconds(5), false, 0, 0},
      {"a body ahead", {t0, t0 + seconds(10), 600, 1000}, seconds(1), false, 0, 0},
      {"a body past its deadline", {t0, t0 + seconds(10), 500, 1000}, seconds(20), true, 0.5, 1.0},
      {"a step with no time at all", {t0, t0, 0, 0}, seconds(1), true, 0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lag = lag_of(c.step, t0 + c.elapsed, milliseconds(500));
    ASSERT_EQ(lag.has_value(), c.gives_way);
    if (!lag) continue;
    EXPECT_NEAR(lag->progress, c.progress, 1e-9);
    EXPECT_NEAR(lag->time_used, c.time_used, 1e-9);
  }
}

TEST(HttpServerLag, TheLeastProgressGoesFirstAndAmongEqualsTheLeastTimeLeft) {
  EXPECT_TRUE(gives_way_before(Lag{0.0, 0.1}, Lag{0.02, 0.9}));
  EXPECT_FALSE(gives_way_before(Lag{0.02, 0.9}, Lag{0.0, 0.1}));
  EXPECT_TRUE(gives_way_before(Lag{0.0, 0.7}, Lag{0.0, 0.2}));
  EXPECT_FALSE(gives_way_before(Lag{0.0, 0.2}, Lag{0.0, 0.7}));
  EXPECT_FALSE(gives_way_before(Lag{0.3, 0.5}, Lag{0.3, 0.5}));
}

}  // namespace
}  // namespace carbunex
