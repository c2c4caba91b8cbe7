/*
 * Base64 encoding takes the input three bytes at a time and emits four alphabet characters per
 * group, padding a short last group with '='. Decoding first strips ASCII white space and then
 * requires a multiple of four characters. It maps each character through a 256-entry reverse table
 * built at compile time, and stops at the first bad group with an error.
 */
#include "base/base64.h"

#include <array>

namespace carbunex {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr const char* kBadLength = "Formato Base64 inválido.";
constexpr const char* kBadChar = "Carácter Base64 inválido";

// -1 for a byte outside the alphabet.
constexpr std::array<int, 256> make_values() {
  std::array<int, 256> v{};
  for (int& x : v) x = -1;
  for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = i;
  return v;
}
constexpr std::array<int, 256> kValues = make_values();

// Vertical tab is not in this set, so it stays in the text and fails either the length check or
// the character lookup.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Every started group of three bytes becomes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8
  // characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    unsigned b0 = static_cast<unsigned char>(bytes[i]);
    unsigned b1 = n > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    unsigned b2 = n > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0u;
    // For example, "a" is byte 97. 97 >> 2 = 24 gives 'Y', and (97 << 4) & 63 = 1552 & 63 = 16
    // gives 'Q'. With n = 1 the last two places are '=', so the result is "YQ==".
    out.push_back(kAlphabet[b0 >> 2]);
    out.push_back(kAlphabet[((b0 << 4) | (b1 >> 4)) & 63]);
    out.push_back(n > 1 ? kAlphabet[((b1 << 2) | (b2 >> 6)) & 63] : '=');
    out.push_back(n > 2 ? kAlphabet[b2 & 63] : '=');
  }
  return out;
}

// Lenient on purpose where existing exports rely on it: padding may appear
// in any group and the spare bits of a padded group are not checked.
Outcome<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (!is_space(c)) clean.push_back(c);
  }
  // The length is checked only after white space is dropped, so "YW Jj" counts as four characters.
  if (clean.size() % 4 != 0) return fail(kBadLength);

  std::vector<std::uint8_t> out;
  out.reserve(clean.size() / 4 * 3);
  for (std::size_t i = 0; i < clean.size(); i += 4) {
    int c0 = kValues[static_cast<unsigned char>(clean[i])];
    int c1 = kValues[static_cast<unsigned char>(clean[i + 1])];
    // '=' is only recognised in the last two places. In the first two it goes through kValues and
    // comes back -1, which gives the character error.
    bool pad2 = clean[i + 2] == '=';
    bool pad3 = clean[i + 3] == '=';
    int c2 = pad2 ? 0 : kValues[static_cast<unsigned char>(clean[i + 2])];
    int c3 = pad3 ? 0 : kValues[static_cast<unsigned char>(clean[i + 3])];
    if (c0 < 0 || c1 < 0 || c2 < 0 || c3 < 0) return fail(kBadChar);
    std::uint32_t v = (static_cast<std::uint32_t>(c0) << 18) | (static_cast<std::uint32_t>(c1) << 12) |
                      (static_cast<std::uint32_t>(c2) << 6) | static_cast<std::uint32_t>(c3);
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    // A padded place adds no byte, so each group yields one, two or three bytes depending on its
    // padding.
    if (!pad2) out.push_back(static_cast<std::uint8_t>((v >> 8) & 255));
    if (!pad3) out.push_back(static_cast<std::uint8_t>(v & 255));
  }
  return out;
}

}  // namespace carbunex
