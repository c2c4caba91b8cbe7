#include "db/stored_json.h"

#include "base/json_decode.h"

namespace carbunex {

bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80;  // the bounds of the second byte rule out overlongs, surrogates and > U+10FFFF
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b == 0xE0) len = 3, lo = 0xA0;
    else if (b >= 0xE1 && b <= 0xEC) len = 3;
    else if (b == 0xED) len = 3, hi = 0x9F;
    else if (b >= 0xEE && b <= 0xEF) len = 3;
    else if (b == 0xF0) len = 4, lo = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) len = 4;
    else if (b == 0xF4) len = 4, hi = 0x8F;
    else return false;
    // A lead byte whose sequence runs past the end fails before any of its bytes are read: E2 82
    // needs three bytes but only two remain.
    if (i + len > n) return false;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

bool stored_json_reads(std::string_view text, bool sqlite_json_valid) {
  if (!sqlite_json_valid || !is_utf8(text)) return false;
  // The search also matches an escaped backslash followed by u, which only costs an unneeded full
  // read.
  if (text.find("\\u") != std::string_view::npos) return Json::accept(text);
  return true;
}

}  // namespace carbunex
