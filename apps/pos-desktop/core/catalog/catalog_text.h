// Small text and number rules shared by the catalogue bodies: trimming of
// typed texts, the generated SKU forms ("SKU-0007", "SKU-0007-3") and the
// rounding of amounts to cents. Pure functions, safe from any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace carbunex {

// Surrounding ASCII white space removed.
inline std::string trim_text(std::string_view s) {
  constexpr std::string_view ws = " \t\n\v\f\r";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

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

// Cents, halves away from zero.
inline double round2(double x) { return std::round(x * 100.0) / 100.0; }

}  // namespace carbunex
