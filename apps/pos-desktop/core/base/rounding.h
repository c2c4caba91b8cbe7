// Rounding of money to cents: x × 100 rounded half away from zero, divided
// by 100. Reports call it a dozen times per sale over a year of sales, so it
// is inline and avoids the library call of std::round while giving exactly
// its result. Pure; any thread.
#pragma once

#include <cmath>
#include <cstdint>

namespace carbunex {

inline double round2(double x) {
  const double scaled = x * 100.0;
  // Below 2^52 a double still has a fraction bit; adding the largest double
  // under one half and truncating rounds halves away from zero (the sum
  // rounds up to the next whole number exactly when the fraction is at
  // least one half). Larger values, infinities and NaN take the library.
  if (!(std::fabs(scaled) < 4503599627370496.0)) return std::round(scaled) / 100.0;
  const double shifted = scaled + std::copysign(0.49999999999999994, scaled);
  // copysign keeps the library's -0 for small negative amounts.
  return std::copysign(static_cast<double>(static_cast<std::int64_t>(shifted)) / 100.0, scaled);
}

}  // namespace carbunex
