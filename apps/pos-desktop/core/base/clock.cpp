/*
 * Gives the local date of a clock's current instant, and one shared system clock for the whole
 * process.
 */
#include "base/clock.h"

namespace carbunex {

LocalDate Clock::today() const {
  auto local = local_date_time_of(now());
  // When the instant has no local date, today reads as 1970-01-01 rather than failing.
  return local ? local->date : LocalDate{1970, 1, 1};
}

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace carbunex
