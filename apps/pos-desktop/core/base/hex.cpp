/*
 * Converts bytes to lower-case hexadecimal and back, reading digits of either case.
 */
#include "base/hex.h"

namespace carbunex {

namespace {

// -1 marks any character that is not a hex digit.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void append_hex(std::string& out, std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0F]);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) append_hex(out, b);
  return out;
}

bool hex_to_bytes(std::string_view hex, std::span<std::uint8_t> out) {
  // The length is checked first, so a wrong-sized text changes nothing in out.
  if (hex.size() != 2 * out.size()) return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = digit_value(hex[2 * i]);
    const int lo = digit_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // Example: "a5" gives hi 10 and lo 5, so 10 * 16 + 5 = 165.
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return true;
}

}  // namespace carbunex
