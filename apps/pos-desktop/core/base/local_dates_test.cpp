#include "base/local_dates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "db/test_support.h"

namespace carbunex {
namespace {

using testing::ScopedEnv;

// Stored texts every 37 minutes over four days around a date, in both
// offsets the program meets (its own +00:00 and a register's -04:00).
std::vector<std::string> texts_around(const std::string& day) {
  std::vector<std::string> out;
  auto start = parse_rfc3339(day + "T00:00:00+00:00");
  for (int i = 0; i < 4 * 24 * 60 / 37; ++i) {
    auto t = *start + std::chrono::minutes(37 * i - 2 * 24 * 60);
    std::string utc = format_rfc3339_utc(t);
    out.push_back(utc);
    // The same instant written four hours behind.
    auto behind = format_rfc3339_utc(t - std::chrono::hours(4));
    out.push_back(behind.substr(0, behind.size() - 6) + "-04:00");
  }
  return out;
}

// The lookup answers what a conversion of each time would, in zones with
// and without daylight saving (a half-hour shift included), whether the
// times come in order or shuffled, and for texts that are not RFC 3339.
TEST(LocalDateLookup, AgreesWithConvertingEachTime) {
  struct Case {
    const char* zone;
    const char* around;
  };
  const Case kCases[] = {
      {"America/Caracas", "2025-01-31"},    {"UTC0", "2024-12-31"},
      {"America/New_York", "2025-03-09"},   {"America/New_York", "2025-11-02"},
      {"Australia/Lord_Howe", "2025-04-06"}, {"<-04>4", "2024-02-29"},
  };
  for (const Case& c : kCases) {
    ScopedEnv tz("TZ", c.zone);
    std::vector<std::string> texts = texts_around(c.around);
    texts.push_back("2025-02-01 09:15");  // plain local texts keep their own date
    texts.push_back("2025-02-30T10:00:00+00:00");
    texts.push_back("sin fecha");
    for (bool shuffled : {false, true}) {
      if (shuffled) std::shuffle(texts.begin(), texts.end(), std::mt19937(7));
      LocalDateLookup lookup;
      for (const std::string& text : texts) {
        auto expected = split_local_date_time(text);
        auto got = lookup.date_of(text);
        ASSERT_EQ(got.has_value(), expected.has_value()) << c.zone << " " << text;
        if (expected) {
          EXPECT_EQ(*got, expected->date) << c.zone << " " << text << (shuffled ? " shuffled" : "");
        }
      }
    }
  }
}

TEST(LocalDateLookup, DaySpanCoversTheLocalDay) {
  ScopedEnv tz("TZ", "America/New_York");
  // The spring-forward day has 23 hours, the fall-back day 25.
  auto spring = local_day_span(LocalDate{2025, 3, 9});
  auto fall = local_day_span(LocalDate{2025, 11, 2});
  ASSERT_TRUE(spring && fall);
  EXPECT_EQ(spring->end - spring->begin, std::chrono::hours(23));
  EXPECT_EQ(fall->end - fall->begin, std::chrono::hours(25));
  EXPECT_EQ(format_rfc3339_utc(spring->begin), "2025-03-09T05:00:00+00:00");
  EXPECT_EQ(shift_local_date(LocalDate{2024, 2, 28}, 1), (LocalDate{2024, 2, 29}));
  EXPECT_EQ(shift_local_date(LocalDate{2025, 1, 1}, -1), (LocalDate{2024, 12, 31}));
}

}  // namespace
}  // namespace carbunex
