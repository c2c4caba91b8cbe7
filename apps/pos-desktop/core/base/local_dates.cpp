#include "base/local_dates.h"

#include <algorithm>
#include <ctime>

namespace carbunex {

namespace {

using std::chrono::system_clock;

std::optional<system_clock::time_point> local_midnight(const LocalDate& day) {
  std::tm tm{};
  tm.tm_year = day.year - 1900;
  tm.tm_mon = static_cast<int>(day.month) - 1;
  tm.tm_mday = static_cast<int>(day.day);
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return system_clock::from_time_t(t);
}

std::optional<std::tm> local_tm(std::time_t t) {
  std::tm out{};
  if (localtime_r(&t, &out) == nullptr) return std::nullopt;
  return out;
}

LocalDate date_of_tm(const std::tm& tm) {
  return LocalDate{tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)};
}

// Whether `t` is the first second of the local day `d`.
bool starts_local_day(std::time_t t, const LocalDate& d) {
  auto at = local_tm(t);
  auto before = local_tm(t - 1);
  return at && before && at->tm_hour == 0 && at->tm_min == 0 && at->tm_sec == 0 && date_of_tm(*at) == d &&
         date_of_tm(*before) != d;
}

}  // namespace

LocalDate shift_local_date(const LocalDate& d, int days) {
  namespace c = std::chrono;
  const c::sys_days moved =
      c::sys_days{c::year_month_day{c::year{d.year}, c::month{d.month}, c::day{d.day}}} + c::days{days};
  const c::year_month_day ymd{moved};
  return LocalDate{static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

std::optional<LocalDaySpan> local_day_span(const LocalDate& d) {
  auto begin = local_midnight(d);
  auto end = local_midnight(shift_local_date(d, 1));
  if (!begin || !end) return std::nullopt;
  return LocalDaySpan{*begin, *end};
}

std::optional<LocalDate> LocalDateLookup::date_of(std::string_view stored) {
  if (auto t = parse_rfc3339(stored)) return date_of(*t);
  auto split = split_local_date_time(stored);
  if (!split) return std::nullopt;
  return split->date;
}

std::optional<LocalDate> LocalDateLookup::date_of(system_clock::time_point t) {
  auto holds = [&t](const Day& d) { return d.begin <= t && t < d.end; };
  if (last_ < days_.size() && holds(days_[last_])) return days_[last_].date;
  auto after = std::upper_bound(days_.begin(), days_.end(), t,
                                [](const system_clock::time_point& v, const Day& d) { return v < d.begin; });
  if (after != days_.begin() && holds(*std::prev(after))) {
    last_ = static_cast<std::size_t>(std::prev(after) - days_.begin());
    return days_[last_].date;
  }

  // A day not met yet: one conversion, and its bounds for the next times.
  // mktime reads the zone file again on every call, so the bounds are first
  // guessed from the time of day (the day starts that long before and lasts
  // 24 hours) and checked with localtime; a day with a clock change fails
  // the check and asks mktime.
  const std::time_t secs = system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  auto local = local_tm(secs);
  if (!local) return std::nullopt;
  const LocalDate date = date_of_tm(*local);
  const std::time_t begin = secs - (local->tm_hour * 3600 + local->tm_min * 60 + local->tm_sec);
  std::optional<LocalDaySpan> span;
  if (starts_local_day(begin, date) && starts_local_day(begin + 86400, shift_local_date(date, 1))) {
    span = LocalDaySpan{system_clock::from_time_t(begin), system_clock::from_time_t(begin + 86400)};
  } else {
    span = local_day_span(date);
  }
  // A zone whose day does not hold the time it was computed from (a bound
  // mktime cannot give) answers without keeping the day.
  if (!span || !(span->begin <= t && t < span->end)) return date;
  after = days_.insert(after, Day{span->begin, span->end, date});
  last_ = static_cast<std::size_t>(after - days_.begin());
  return date;
}

}  // namespace carbunex
