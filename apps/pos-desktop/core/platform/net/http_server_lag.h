// Who gives way when an HTTP server has no room left: the connection that
// has made the least progress toward its own deadline.
//
// A connection still sending its request is in one step with a start and a
// deadline (its head, its body, or a wait the server put it in). Its
// progress is the share of the step's bytes it has sent divided by the share
// of the step's time it has used: at 1 it will be done just in time at the
// pace it kept, below 1 it will not. A head, or a wait, has no known length
// until it is over, so its progress is 0. The one that gives way is the one
// with the least progress, and among equals the one that has used the most
// of its time. A connection on pace (progress 1 or more) never gives way,
// and neither does one in the first moments of its step, which has not had
// the time to show its pace (a newcomer above all).
//
// Pure: safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace carbunex {

struct SendingStep {
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point deadline;
  std::uint64_t received = 0;
  std::uint64_t expected = 0;  // 0: not known until the step is over
};

struct Lag {
  double progress = 0;   // share sent / share of time used, below 1
  double time_used = 0;  // share of the step's time used, 0 to 1
};

// How far behind a step is at `now`; none when it may not give way.
std::optional<Lag> lag_of(const SendingStep& step, std::chrono::steady_clock::time_point now,
                          std::chrono::milliseconds grace);

// True when `a` gives way before `b`.
bool gives_way_before(const Lag& a, const Lag& b);

}  // namespace carbunex
