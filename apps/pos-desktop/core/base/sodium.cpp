#include "base/sodium.h"

#include <sodium.h>

#include <cstdlib>

namespace carbunex {

bool ensure_sodium() {
  // sodium_init() returns 1 when it was already initialised, which is fine too.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

void require_sodium() {
  if (!ensure_sodium()) std::abort();
}

}  // namespace carbunex
