#include "base/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace carbunex {
namespace {

double library_round2(double x) { return std::round(x * 100.0) / 100.0; }

// Exactly the library's result, bit for bit: halves (which binary fractions
// rarely hit), the doubles next to them, negatives, huge values and the
// values that are not numbers.
TEST(Round2, MatchesTheLibraryRounding) {
  const double kEdges[] = {0.0,   -0.0,    0.005,   -0.005,  0.015,  1.005,   2.675,   0.125,  -0.125,
                           0.495, 1e-300,  -1e-300, 12.345,  99.995, 1e13,    4.5e13,  2.5e13, 4503599627370.495,
                           1e20,  -1e20,   0.49999999999999994 / 100.0, 0.5 / 100.0, 1.5 / 100.0, 2.5 / 100.0,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()};
  for (double x : kEdges) {
    for (double v : {x, std::nextafter(x, 1e300), std::nextafter(x, -1e300)}) {
      EXPECT_EQ(round2(v), library_round2(v)) << v;
      EXPECT_EQ(std::signbit(round2(v)), std::signbit(library_round2(v))) << v;
    }
  }
  EXPECT_TRUE(std::isnan(round2(std::numeric_limits<double>::quiet_NaN())));

  // Amounts as the shop has them: cents and half-cents of every size, and
  // arbitrary doubles.
  std::mt19937_64 rng(2026);
  std::uniform_int_distribution<std::int64_t> halves(-2'000'000'000'000, 2'000'000'000'000);
  std::uniform_real_distribution<double> any(-1e7, 1e7);
  for (int i = 0; i < 200'000; ++i) {
    const double half = static_cast<double>(halves(rng)) / 200.0;
    const double v = any(rng);
    ASSERT_EQ(round2(half), library_round2(half)) << half;
    ASSERT_EQ(round2(v), library_round2(v)) << v;
  }
}

}  // namespace
}  // namespace carbunex
