// Timestamps as the core writes them: the current UTC time in RFC 3339 with
// the offset written +00:00 (never Z) and a fraction only when the clock gives
// one (3, 6 or 9 digits, the fewest that show every non-zero digit). Also the
// split of a stored timestamp into a local date and an HH:MM clock text.
#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace carbunex {

std::string now_rfc3339();
std::string format_rfc3339_utc(std::chrono::system_clock::time_point t);
// Parses "YYYY-MM-DDTHH:MM:SS[.frac](Z|±HH:MM)" (T or space, Z case-insensitive).
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text);

struct LocalDate {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  bool operator==(const LocalDate&) const = default;
  auto operator<=>(const LocalDate&) const = default;  // calendar order
  std::string to_text() const;  // YYYY-MM-DD
};

struct LocalDateTime {
  LocalDate date;
  std::string clock;  // HH:MM
  bool operator==(const LocalDateTime&) const = default;
};

// The machine's time zone (TZ) is used for RFC 3339 texts; other texts are
// read as "YYYY-MM-DD" plus the bytes at positions 11-15 as the clock.
std::optional<LocalDateTime> split_local_date_time(std::string_view stored);
// An instant in the machine's time zone.
std::optional<LocalDateTime> local_date_time_of(std::chrono::system_clock::time_point t);
// Today's date in the machine's time zone.
LocalDate local_today();
// Strict YYYY-MM-DD parse of a real calendar date.
std::optional<LocalDate> parse_local_date(std::string_view text);

}  // namespace carbunex
