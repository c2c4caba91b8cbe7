/*
 * Scores how far a sending step trails the pace its own deadline needs, and orders those scores so
 * the step furthest behind gives way first.
 */
#include "platform/net/http_server_lag.h"

#include <algorithm>

namespace carbunex {

std::optional<Lag> lag_of(const SendingStep& step, std::chrono::steady_clock::time_point now,
                          std::chrono::milliseconds grace) {
  if (now - step.started < grace) return std::nullopt;
  const auto allowed = step.deadline - step.started;
  // A step allowed no time at all counts as fully used; otherwise elapsed over allowed time,
  // clamped so a step past its deadline reads 1.
  const double time_used =
      allowed.count() <= 0 ? 1.0
                           : std::clamp(std::chrono::duration<double>(now - step.started).count() /
                                            std::chrono::duration<double>(allowed).count(),
                                        0.0, 1.0);
  double progress = 0;
  if (step.expected > 0 && step.received > 0) {
    const double share = static_cast<double>(std::min(step.received, step.expected)) /
                         static_cast<double>(step.expected);
    // With 10 of 1000 bytes sent at half the time, progress is 0.01 / 0.5 = 0.02.
    progress = time_used > 0 ? share / time_used : 1.0;
  }
  if (progress >= 1.0) return std::nullopt;
  return Lag{progress, time_used};
}

bool gives_way_before(const Lag& a, const Lag& b) {
  if (a.progress != b.progress) return a.progress < b.progress;
  return a.time_used > b.time_used;
}

}  // namespace carbunex
