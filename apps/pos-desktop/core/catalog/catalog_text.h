// The generated SKU forms of the catalogue ("SKU-0007", "SKU-0007-3").
// Trimming and rounding to cents come from the base library, so every body
// of the program reads a typed text and rounds an amount the same way.
// Pure functions, safe from any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/rounding.h"
#include "base/text.h"

namespace carbunex {

// "SKU-" and the number zero-padded to at least four digits.
inline std::string sku_for_number(std::int64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "SKU-%04lld", static_cast<long long>(n));
  return buf;
}

// The SKU a variant gets when its own is blank: the product's form alone for
// a product of one variant, else followed by the 1-based position k.
inline std::string generated_variant_sku(std::int64_t product_id, std::size_t k, std::size_t n) {
  std::string sku = sku_for_number(product_id);
  if (n >= 2) sku += "-" + std::to_string(k);
  return sku;
}

}  // namespace carbunex
