// Comparing secrets (tokens, pairing keys) without stopping at the first
// difference, so the time taken does not tell how much of a guess was right.
#pragma once

#include <string_view>

namespace carbunex {

bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace carbunex
