// The one clock of a command. Every body reads the current time from the
// clock of its command, never from the system directly, so a test can fix
// the time a sale, a close or an expense is stamped with, and a command
// stamps every row it writes with one instant.
//
// Implementations are immutable or internally synchronised: any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "base/time_text.h"

namespace carbunex {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;

  // RFC 3339 in UTC with the +00:00 offset, as the store writes it.
  std::string now_rfc3339() const { return format_rfc3339_utc(now()); }
  // Today's date in the machine's time zone.
  LocalDate today() const;
};

// The machine's clock.
class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

// A clock that says what it is told: tests set the day and the hour.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(std::chrono::system_clock::time_point t) : t_(t.time_since_epoch().count()) {}
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(t_.load()));
  }
  void set(std::chrono::system_clock::time_point t) { t_.store(t.time_since_epoch().count()); }
  void advance(std::chrono::system_clock::duration d) { t_.fetch_add(d.count()); }

 private:
  std::atomic<std::chrono::system_clock::duration::rep> t_;
};

// The process's system clock (stateless, so sharing it is safe).
const Clock& system_clock();

}  // namespace carbunex
