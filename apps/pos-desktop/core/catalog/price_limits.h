// The upper bound on the catalogue's prices and costs: the shared bound on
// typed amounts (base/amount_limits.h), so that a price of 1e308 can never
// be stored and make a sale's, an entry's or a report's totals overflow.
// Negative costs and zero prices are not this check's concern: each body
// keeps its own rules for those. Pure functions, safe from any thread.
#pragma once

#include <optional>

#include "base/amount_limits.h"
#include "base/outcome.h"

namespace carbunex {

inline constexpr const char* kPriceTooLargeText = "El precio es demasiado grande.";
inline constexpr const char* kCostTooLargeText = "El costo es demasiado grande.";

// Refuses a value above the bound (an infinity too) with `message`; an
// absent value passes.
inline Done check_amount_bound(std::optional<double> value, const char* message) {
  if (value && exceeds_amount_limit(*value)) return fail(message);
  return {};
}

}  // namespace carbunex
