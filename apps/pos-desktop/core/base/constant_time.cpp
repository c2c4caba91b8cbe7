/*
 * Compares two texts over the full length of the longer one, so the loop's length depends only on
 * the sizes and never on where they first differ.
 */
#include "base/constant_time.h"

#include <cstddef>

namespace carbunex {

bool constant_time_equals(std::string_view a, std::string_view b) {
  std::size_t n = a.size() > b.size() ? a.size() : b.size();
  // A length mismatch alone sets diff, so texts that differ only by padding zero bytes still
  // compare unequal.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

}  // namespace carbunex
