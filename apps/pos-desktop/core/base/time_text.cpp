/*
 * Writes and reads RFC 3339 timestamps with the std::chrono calendar types. It also turns stored
 * stamps into a local date and an HH:MM clock text through localtime_r, which follows the
 * process's TZ. Parsing goes by fixed byte positions: the date and time take bytes 0-18, then come
 * an optional fraction and a required zone. split_local_date_time tries the strict parser first
 * and falls back to a bare date plus raw clock bytes only when that fails.
 */
#include "base/time_text.h"

#include <time.h>

#include <cstdint>
#include <cstdio>

namespace carbunex {

namespace {

using namespace std::chrono;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `n` decimal digits at `pos`.
std::optional<int> read_digits(std::string_view s, std::size_t pos, std::size_t n) {
  if (pos + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string two(unsigned v) {
  char buf[4];
  // v % 100 keeps the output to two digits, so the four-byte buffer always holds them and the
  // terminator.
  std::snprintf(buf, sizeof buf, "%02u", v % 100);
  return buf;
}

// Whether byte `i` starts a character (or is the end) of a UTF-8 text.
bool is_char_boundary(std::string_view s, std::size_t i) {
  // Positions 0 and the end count as boundaries and anything past the end does not; any other byte
  // is a boundary unless it has the 10xxxxxx continuation form.
  if (i == 0 || i >= s.size()) return i <= s.size();
  return (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

}  // namespace

std::string format_rfc3339_utc(system_clock::time_point t) {
  auto ns_total = time_point_cast<nanoseconds>(t);
  // floor rather than truncation puts an instant before 1970 on the previous day with a positive
  // time of day, so 23:59:59 on 1969-12-31 prints as such.
  auto day = floor<days>(ns_total);
  year_month_day ymd{day};
  hh_mm_ss<nanoseconds> hms{ns_total - day};

  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  std::string out = buf;

  // The fewest of 3, 6 or 9 digits that show every non-zero digit.
  auto frac = static_cast<std::uint32_t>(hms.subseconds().count());
  if (frac != 0) {
    char f[16];
    // 500 ms is 500000000 ns, which divides by 1000000 and gives ".500"; 867530000 ns divides only
    // by 1000 and gives ".867530".
    if (frac % 1'000'000 == 0) std::snprintf(f, sizeof f, ".%03u", frac / 1'000'000);
    else if (frac % 1'000 == 0) std::snprintf(f, sizeof f, ".%06u", frac / 1'000);
    else std::snprintf(f, sizeof f, ".%09u", frac);
    out += f;
  }
  out += "+00:00";
  return out;
}

std::string now_rfc3339() { return format_rfc3339_utc(system_clock::now()); }

std::optional<system_clock::time_point> parse_rfc3339(std::string_view s) {
  auto year = read_digits(s, 0, 4);
  // Requiring at least 20 bytes, 19 for the date and time plus one for the zone, keeps the fixed
  // indexes below in range.
  if (!year || s.size() < 20 || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto month = read_digits(s, 5, 2);
  auto dayn = read_digits(s, 8, 2);
  if (!month || !dayn) return std::nullopt;
  if (s[10] != 'T' && s[10] != ' ') return std::nullopt;
  auto hour = read_digits(s, 11, 2);
  auto minute = read_digits(s, 14, 2);
  auto second = read_digits(s, 17, 2);
  if (!hour || !minute || !second || s[13] != ':' || s[16] != ':') return std::nullopt;
  // A second of 60 passes this check; the chrono addition below carries it into the next minute.
  if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

  year_month_day ymd{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                     std::chrono::day{static_cast<unsigned>(*dayn)}};
  // ok() refuses impossible dates such as February 30 and months 0 or 13.
  if (!ymd.ok()) return std::nullopt;

  std::size_t pos = 19;
  std::int64_t frac_ns = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    std::int64_t scale = 100'000'000;
    while (pos < s.size() && is_digit(s[pos])) {
      // scale reaches 0 after the ninth digit. For ".25" this gives 2 × 100000000 + 5 × 10000000 =
      // 250000000 ns.
      frac_ns += (s[pos] - '0') * scale;  // digits past the ninth add nothing
      scale /= 10;
      ++pos;
    }
    // A dot with no digits after it is refused.
    if (pos == start) return std::nullopt;
  }

  // The zone is required, so text that ends after the seconds or the fraction is refused.
  if (pos >= s.size()) return std::nullopt;
  minutes offset{0};
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int sign = s[pos] == '-' ? -1 : 1;
    auto oh = read_digits(s, pos + 1, 2);
    auto om = read_digits(s, pos + 4, 2);
    // Both read_digits checks run first, so s[pos + 3] is only read once it is known to be in
    // range; "+0400" fails here for lack of a colon.
    if (!oh || !om || s[pos + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    offset = minutes{sign * (*oh * 60 + *om)};
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;

  // Subtracting the offset gives UTC. For example, 08:00 with -04:00 becomes 12:00.
  auto t = sys_days{ymd} + hours{*hour} + minutes{*minute} + seconds{*second} + nanoseconds{frac_ns} - offset;
  // The cast truncates any nanoseconds that the system clock's duration cannot hold.
  return time_point_cast<system_clock::duration>(t);
}

std::string LocalDate::to_text() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", year, month, day);
  return buf;
}

std::optional<LocalDate> parse_local_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto y = read_digits(s, 0, 4);
  auto m = read_digits(s, 5, 2);
  auto d = read_digits(s, 8, 2);
  if (!y || !m || !d) return std::nullopt;
  year_month_day ymd{std::chrono::year{*y}, std::chrono::month{static_cast<unsigned>(*m)},
                     std::chrono::day{static_cast<unsigned>(*d)}};
  if (!ymd.ok()) return std::nullopt;
  return LocalDate{*y, static_cast<unsigned>(*m), static_cast<unsigned>(*d)};
}

namespace {

std::optional<struct tm> to_local_tm(system_clock::time_point t) {
  // Whole seconds are enough because the clock text only goes down to minutes.
  std::time_t secs = system_clock::to_time_t(time_point_cast<seconds>(floor<seconds>(t)));
  struct tm out {};
  if (localtime_r(&secs, &out) == nullptr) return std::nullopt;
  return out;
}

}  // namespace

LocalDate local_today() {
  auto tm = to_local_tm(system_clock::now());
  // If the local conversion fails, the date falls back to 1970-01-01.
  if (!tm) return LocalDate{1970, 1, 1};
  return LocalDate{tm->tm_year + 1900, static_cast<unsigned>(tm->tm_mon + 1), static_cast<unsigned>(tm->tm_mday)};
}

std::optional<LocalDateTime> local_date_time_of(system_clock::time_point t) {
  auto tm = to_local_tm(t);
  if (!tm) return std::nullopt;
  LocalDateTime out;
  out.date =
      LocalDate{tm->tm_year + 1900, static_cast<unsigned>(tm->tm_mon + 1), static_cast<unsigned>(tm->tm_mday)};
  out.clock = two(static_cast<unsigned>(tm->tm_hour)) + ":" + two(static_cast<unsigned>(tm->tm_min));
  return out;
}

std::optional<LocalDateTime> split_local_date_time(std::string_view stored) {
  if (auto t = parse_rfc3339(stored)) return local_date_time_of(*t);

  // The cut at byte 10 must fall on a character start, and then the first ten bytes must pass the
  // strict date parse.
  if (stored.size() < 10 || !is_char_boundary(stored, 10)) return std::nullopt;
  auto date = parse_local_date(stored.substr(0, 10));
  if (!date) return std::nullopt;

  LocalDateTime out;
  out.date = *date;
  // The clock of a non-RFC 3339 text is copied as it stands, unchecked.
  if (stored.size() >= 16 && is_char_boundary(stored, 11) && is_char_boundary(stored, 16)) {
    out.clock = std::string(stored.substr(11, 5));
  } else {
    out.clock = "00:00";
  }
  return out;
}

}  // namespace carbunex
