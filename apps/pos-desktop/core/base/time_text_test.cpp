/*
 * Tests the timestamp functions on fixed instants built from chrono calendar dates, so only the
 * now checks depend on when the tests run. Formatting is checked for each fraction length and for
 * a time before 1970. Parsing is checked against texts that each name one instant and a list of
 * near misses. Zone-dependent cases set TZ with ScopedEnv before splitting stored stamps.
 */
#include "base/time_text.h"

#include <gtest/gtest.h>

#include <regex>

#include "db/test_support.h"

namespace carbunex {
namespace {

using namespace std::chrono;
using testing::ScopedEnv;

// The result has system_clock's own duration, the same type parse_rfc3339 returns, so the
// comparisons are between like values.
system_clock::time_point at(sys_days d, nanoseconds since_midnight) {
  return time_point_cast<system_clock::duration>(d + since_midnight);
}

TEST(TimeText, FormatsUtcWithTheFewestFractionDigits) {
  const sys_days d = 2025y / March / 1d;
  const auto base = hours{14} + minutes{5} + seconds{9};
  struct Case {
    nanoseconds frac;
    const char* text;
  };
  const Case cases[] = {
      {nanoseconds{0}, "2025-03-01T14:05:09+00:00"},
      {milliseconds{5}, "2025-03-01T14:05:09.005+00:00"},
      {milliseconds{500}, "2025-03-01T14:05:09.500+00:00"},
      {microseconds{867530}, "2025-03-01T14:05:09.867530+00:00"},
      {nanoseconds{867530900}, "2025-03-01T14:05:09.867530900+00:00"},
      {nanoseconds{1}, "2025-03-01T14:05:09.000000001+00:00"},
  };
  // Each case adds a fraction to 14:05:09 and expects the shortest group of 3, 6 or 9 digits; 1 ns
  // needs all nine.
  for (const auto& c : cases) EXPECT_EQ(format_rfc3339_utc(at(d, base + c.frac)), c.text);
  EXPECT_EQ(format_rfc3339_utc(at(1969y / December / 31d, hours{23} + minutes{59} + seconds{59})),
            "1969-12-31T23:59:59+00:00");
}

TEST(TimeText, NowIsUtcRfc3339) {
  const std::regex form(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$)");
  std::string now = now_rfc3339();
  EXPECT_TRUE(std::regex_match(now, form)) << now;
  auto parsed = parse_rfc3339(now);
  ASSERT_TRUE(parsed);
  // The round trip holds only if the parser keeps every fraction digit the formatter wrote.
  EXPECT_EQ(format_rfc3339_utc(*parsed), now);
}

TEST(TimeText, ParsesOffsetsAndRefusesNearMisses) {
  // Every good text names the same instant. For example, 01:30 at +13:30 on February 1 is 12:00
  // UTC on January 31.
  const auto noon_utc = at(2025y / January / 31d, hours{12});
  const std::pair<const char*, system_clock::time_point> good[] = {
      {"2025-01-31T12:00:00+00:00", noon_utc},
      {"2025-01-31T12:00:00Z", noon_utc},
      {"2025-01-31 12:00:00z", noon_utc},
      {"2025-01-31T08:00:00-04:00", noon_utc},
      {"2025-02-01T01:30:00+13:30", noon_utc},
      {"2025-01-31T12:00:00.25+00:00", noon_utc + milliseconds{250}},
  };
  for (const auto& [text, expected] : good) {
    auto got = parse_rfc3339(text);
    ASSERT_TRUE(got) << text;
    EXPECT_EQ(*got, expected) << text;
  }
  // In order these are: no zone, a date only, February 30, hour 24, an offset without a colon, a
  // dot with no digits, a one-digit month, a trailing space, a wrong separator, and empty text.
  const char* bad[] = {
      "2025-01-31T12:00:00",       "2025-01-31",          "2025-02-30T12:00:00Z", "2025-01-31T24:00:00Z",
      "2025-01-31T12:00:00+0400",  "2025-01-31T12:00:00.Z", "2025-1-31T12:00:00Z", "2025-01-31T12:00:00Z ",
      "2025-01-31X12:00:00Z",      "",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_rfc3339(text)) << text;
}

TEST(TimeText, StrictLocalDates) {
  EXPECT_EQ(parse_local_date("2024-02-29"), (LocalDate{2024, 2, 29}));
  for (const char* text : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-1-01", "24-01-01", "2024-01-01 ",
                           "01/02/2025", "2024/01/01", ""}) {
    EXPECT_FALSE(parse_local_date(text)) << text;
  }
  EXPECT_EQ((LocalDate{2025, 3, 7}).to_text(), "2025-03-07");
}

TEST(TimeText, SplitsStoredStampsIntoLocalDateAndClock) {
  ScopedEnv tz("TZ", "<-04>4");  // four hours behind UTC, no daylight saving
  struct Case {
    const char* stored;
    std::optional<LocalDateTime> expected;
  };
  // 02:15:59.123 UTC is 22:15 of the day before. "8h15" is only 15 bytes long, so its clock is
  // "00:00". "xx:yy tail" shows that the clock bytes are copied unchecked. "2025-02-30 10:00"
  // fails the strict date parse.
  const Case cases[] = {
      {"2025-01-31T23:30:00+00:00", LocalDateTime{{2025, 1, 31}, "19:30"}},
      {"2025-02-01T02:15:59.123+00:00", LocalDateTime{{2025, 1, 31}, "22:15"}},
      {"2025-02-01 08:15:00", LocalDateTime{{2025, 2, 1}, "08:15"}},
      {"2025-02-01 8h15", LocalDateTime{{2025, 2, 1}, "00:00"}},
      {"2025-02-01 xx:yy tail", LocalDateTime{{2025, 2, 1}, "xx:yy"}},
      {"2025-02-01", LocalDateTime{{2025, 2, 1}, "00:00"}},
      {"2025-02-01 08:1\xc3\xa9", LocalDateTime{{2025, 2, 1}, "00:00"}},
      {"01/02/2025", std::nullopt},
      {"2025-02-30 10:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(split_local_date_time(c.stored), c.expected) << c.stored;
}

TEST(TimeText, FollowsTheMachinesZone) {
  {
    ScopedEnv tz("TZ", "America/Caracas");
    // 03:00 UTC goes back four hours to 23:00 on May 31.
    EXPECT_EQ(split_local_date_time("2025-06-01T03:00:00+00:00"), (LocalDateTime{{2025, 5, 31}, "23:00"}));
  }
  ScopedEnv tz("TZ", "UTC0");
  EXPECT_EQ(split_local_date_time("2025-06-01T03:00:00+00:00"), (LocalDateTime{{2025, 6, 1}, "03:00"}));
  // Under UTC0 the local date must equal the UTC calendar date taken from system_clock.
  auto today = local_today();
  auto now = floor<days>(system_clock::now());
  year_month_day ymd{now};
  EXPECT_EQ(today, (LocalDate{static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                              static_cast<unsigned>(ymd.day())}));
}

}  // namespace
}  // namespace carbunex
