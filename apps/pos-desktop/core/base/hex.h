// Bytes as lower-case hexadecimal text and back (keys, nonces, tokens), and
// a text's bytes as a byte span. Pure: safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace carbunex {

// Two digits per byte, lower case.
void append_hex(std::string& out, std::uint8_t byte);
std::string to_hex(std::span<const std::uint8_t> bytes);

// Fills `out` from exactly 2 * out.size() hexadecimal digits of either case;
// false (and `out` unspecified) for any other length or a non-digit.
bool hex_to_bytes(std::string_view hex, std::span<std::uint8_t> out);

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace carbunex
