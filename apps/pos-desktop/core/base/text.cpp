/*
 * Formats money and works on UTF-8 text through one decoder, decode_one. The conversion functions
 * turn text into code points, the work happens on a u32string, and the result is encoded back, so
 * widths and cuts fall on characters rather than bytes. trim_text uses the same decoder but cuts
 * the original bytes. A malformed byte becomes U+FFFD and counts as one character. Upper-casing
 * comes from a fixed set of ranges, not from a locale.
 */
#include "base/text.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace carbunex {

namespace {

// Covers the ASCII control spaces tab through carriage return, space, and the Unicode space
// separators; wrapping and trimming both use it.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point that starts at byte i and how many bytes it takes; a
// malformed byte reads as U+FFFD and takes one byte.
std::pair<char32_t, std::size_t> decode_one(std::string_view s, std::size_t i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  char32_t cp = 0;
  std::size_t len = 0;
  // The lead byte gives the length; a continuation byte or a byte of 0xF8 or more in lead position
  // leaves len at 0 and is therefore malformed. For example, C3 B1 starts cp at 0x03, then (0x03
  // << 6) | 0x31 gives 0xF1, which is ñ, with a length of 2.
  if (b < 0x80) { cp = b; len = 1; }
  else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; }
  else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; }
  else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; len = 4; }
  // A sequence that runs past the end also counts as malformed, so a lone trailing 0xC2 reads as
  // U+FFFD and takes one byte.
  bool ok = len > 0 && i + len <= s.size();
  for (std::size_t k = 1; ok && k < len; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) ok = false;
    else cp = (cp << 6) | (c & 0x3F);
  }
  if (!ok) return {0xFFFD, 1};
  return {cp, len};
}

void append_upper(char32_t c, std::u32string& out) {
  if (c >= U'a' && c <= U'z') return out.push_back(c - 0x20);
  if (c == 0xDF) {
    out.append(U"SS");
    return;
  }
  if (c == 0xB5) return out.push_back(0x39C);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return out.push_back(c - 0x20);
  if (c == 0xFF) return out.push_back(0x178);
  // In these Latin Extended-A blocks each capital is followed by its small letter. In 0x100-0x137
  // and 0x14A-0x177 the small letters are odd, and in 0x139-0x148 they are even. For example,
  // 0x101 becomes 0x100.
  if (c >= 0x100 && c <= 0x137 && (c & 1)) return out.push_back(c - 1);
  if (c >= 0x139 && c <= 0x148 && !(c & 1)) return out.push_back(c - 1);
  if (c >= 0x14A && c <= 0x177 && (c & 1)) return out.push_back(c - 1);
  if (c == 0x17A || c == 0x17C || c == 0x17E) return out.push_back(c - 1);
  // Final sigma is left out here because subtracting 0x20 from it would not give Σ; the next line
  // maps it to 0x3A3.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return out.push_back(c - 0x20);
  if (c == 0x3C2) return out.push_back(0x3A3);
  if (c >= 0x430 && c <= 0x44F) return out.push_back(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return out.push_back(c - 0x50);
  out.push_back(c);
}

}  // namespace

std::string format_money(double x) {
  if (!std::isfinite(x)) return "0,00";
  // Works in whole cents of the magnitude, rounded half away from zero, and adds the sign
  // separately. For example, 2345.5 becomes 234550, which splits into the digits "2345" and 50
  // cents.
  double scaled = std::round(std::fabs(x) * 100.0);
  // At or above 2^64 cents the value is held at the largest uint64, so the conversion never goes
  // out of range.
  std::uint64_t n = scaled >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                     : static_cast<std::uint64_t>(scaled);
  std::string digits = std::to_string(n / 100);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Puts a dot wherever a multiple of three digits remains. With "2345", i = 1 leaves 3 digits,
    // which gives "2.345".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back('.');
    grouped.push_back(digits[i]);
  }
  unsigned cents = static_cast<unsigned>(n % 100);
  // The sign comes from x, not from the rounded cents, so -0.00495 prints "-0,00" while -0.004
  // prints "0,00".
  std::string out = x < -0.0049 ? "-" : "";
  out += grouped;
  out.push_back(',');
  out.push_back(static_cast<char>('0' + cents / 10));
  out.push_back(static_cast<char>('0' + cents % 10));
  return out;
}

std::u32string utf8_to_code_points(std::string_view s) {
  std::u32string out;
  // The byte count is an upper bound on the number of code points.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto [cp, len] = decode_one(s, i);
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string code_points_to_utf8(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t c : cps) {
    // Each value is written with 1, 2, 3 or 4 bytes depending on whether it is below 0x80, below
    // 0x800, below 0x10000, or larger.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::size_t char_count(std::string_view text) { return utf8_to_code_points(text).size(); }

std::string repeat_char(char32_t c, std::size_t n) {
  return code_points_to_utf8(std::u32string(n, c));
}

std::string take_chars(std::string_view text, std::size_t n) {
  auto cps = utf8_to_code_points(text);
  // A text that needs no cut is returned as its own bytes, malformed ones included; only a cut
  // text is re-encoded.
  if (cps.size() <= n) return std::string(text);
  return code_points_to_utf8(std::u32string_view(cps).substr(0, n));
}

std::string trim_text(std::string_view text) {
  // Cuts on byte offsets, so what lies between the ends is kept byte for byte.
  std::size_t b = 0;
  while (b < text.size()) {
    auto [cp, len] = decode_one(text, b);
    if (!is_unicode_space(cp)) break;
    b += len;
  }
  // Starting e at b makes a text of only spaces come out empty.
  std::size_t e = b;
  for (std::size_t i = b; i < text.size();) {
    auto [cp, len] = decode_one(text, i);
    i += len;
    // e moves only past a non-space, so trailing spaces stay outside the result; a malformed byte
    // reads as U+FFFD, counts as non-space and is kept, as in "\xFF ".
    if (!is_unicode_space(cp)) e = i;
  }
  return std::string(text.substr(b, e - b));
}

std::string upper_text(std::string_view text) {
  std::u32string out;
  for (char32_t c : utf8_to_code_points(text)) append_upper(c, out);
  return code_points_to_utf8(out);
}

std::vector<std::string> wrap_text(std::string_view text, std::size_t width) {
  auto cps = utf8_to_code_points(text);
  // Text that already fits is returned untouched, with all its spaces, so "  short  " stays as it
  // is.
  if (cps.size() <= width) return {std::string(text)};
  std::vector<std::u32string> words;
  std::u32string cur;
  for (char32_t c : cps) {
    // Every run of spaces separates words and is dropped; the lines are rebuilt below with a
    // single ASCII space between words.
    if (is_unicode_space(c)) {
      if (!cur.empty()) words.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) words.push_back(std::move(cur));

  std::vector<std::string> lines;
  std::u32string line;
  for (const auto& word : words) {
    if (!line.empty()) {
      // The extra 1 is the joining space. At width 8, "uno dos" takes 3+1+3 = 7 and fits, but
      // adding "tres" needs 12, so "tres" starts the next line.
      if (line.size() + 1 + word.size() <= width) {
        line.push_back(U' ');
        line += word;
      } else {
        lines.push_back(code_points_to_utf8(line));
        // A word that follows another moves to a new line whole, even when it is longer than the
        // width; "ab" followed by 40 x's at width 32 gives {"ab", forty x's}.
        line = word;
      }
    } else if (word.size() <= width) {
      line = word;
    } else {
      std::size_t pos = 0;
      // A width of zero cannot cut anything; keep the word whole.
      std::size_t step = width == 0 ? word.size() : width;
      // Only a long word that starts a line is cut into pieces of the full width; the last piece
      // stays open for the next words. Forty x's at width 32 give 32 x's, then 8 x's followed by "
      // fin".
      while (word.size() - pos > step) {
        lines.push_back(code_points_to_utf8(word.substr(pos, step)));
        pos += step;
      }
      line = word.substr(pos);
    }
  }
  if (!line.empty()) lines.push_back(code_points_to_utf8(line));
  // Input made only of spaces still yields one empty line.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::string two_columns(std::string_view left, std::string_view right, std::size_t width) {
  std::size_t l = char_count(left), r = char_count(right);
  std::string out(left);
  // Pads the line to exactly `width` characters when at least two spaces fit. Otherwise it uses
  // one space and the line may run past the width. For example, "ab" and "cd" at width 8 get 8 - 2
  // - 2 = 4 spaces.
  if (l + r + 1 < width) out.append(width - l - r, ' ');
  else out.push_back(' ');
  out += right;
  return out;
}

}  // namespace carbunex
