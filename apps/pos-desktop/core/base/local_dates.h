// Local calendar dates of many stored timestamps. A report reads thousands
// of sales whose times cluster on few days; converting each time to the
// machine's zone costs a localtime call, while testing it against the bounds
// of a local day already met costs two comparisons. So each local day is
// converted once: its first and next midnights (mktime settles
// daylight-saving shifts) are kept, and a time inside them takes that day.
//
// Reads the zone (TZ) when a day is first met. One lookup per report, on
// the report's thread; not shared between threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/time_text.h"

namespace carbunex {

class LocalDateLookup {
 public:
  // The local date of a stored timestamp, as split_local_date_time gives it
  // (RFC 3339 in the machine's zone, other texts by their first ten bytes);
  // nullopt for a text that gives no date.
  std::optional<LocalDate> date_of(std::string_view stored);
  std::optional<LocalDate> date_of(std::chrono::system_clock::time_point t);

 private:
  struct Day {
    std::chrono::system_clock::time_point begin;
    std::chrono::system_clock::time_point end;
    LocalDate date;
  };
  std::vector<Day> days_;  // ascending, disjoint
  std::size_t last_ = 0;   // the day of the previous hit: reports read in time order
};

// The instants of the local day `d`, from its local midnight to the next.
struct LocalDaySpan {
  std::chrono::system_clock::time_point begin;
  std::chrono::system_clock::time_point end;
};
std::optional<LocalDaySpan> local_day_span(const LocalDate& d);

// `d` moved by a number of days (negative moves back).
LocalDate shift_local_date(const LocalDate& d, int days);

}  // namespace carbunex
