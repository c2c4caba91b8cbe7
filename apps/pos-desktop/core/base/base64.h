// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"

namespace carbunex {

std::string base64_encode(std::string_view bytes);
inline std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  return base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
// Drops ASCII white space (space, tab, LF, FF, CR); fails with
// "Formato Base64 inválido." or "Carácter Base64 inválido".
Outcome<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace carbunex
