// Waiting in tests for what another thread or process brings about. A wait
// is bounded by a time on the steady clock, never by a number of tries: on
// a busy machine one try can take any time, and a count of them lasts for
// seconds or for minutes. The condition is checked again until it holds,
// and once more after the time is up, so a slow last check still counts.
// Test-only; any thread.
#pragma once

#include <chrono>
#include <thread>

namespace carbunex::testing {

// Whether `holds()` came true within `within`, checking it every `every`.
template <class Condition>
bool wait_until(Condition holds, std::chrono::milliseconds within,
                std::chrono::milliseconds every = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    if (holds()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(every);
  }
}

}  // namespace carbunex::testing
