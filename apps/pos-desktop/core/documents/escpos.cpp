/*
 * Turns UTF-8 ticket text into one code page 850 byte per character and wraps it in a fixed
 * ESC/POS opening and closing. The printer-name check is what the label command uses to refuse a
 * PDF printer for raw jobs.
 */
#include "documents/escpos.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"

namespace carbunex {

namespace {

// A tab becomes a space, CR, LF and printable ASCII pass unchanged, and a fixed list of Latin-1
// code points maps to single bytes. Anything else, such as a letter outside that list or an emoji,
// gives '?'.
char cp850_byte(char32_t c) {
  if (c == 0x09) return ' ';
  if (c == 0x0A || c == 0x0D) return static_cast<char>(c);
  if (c >= 0x20 && c <= 0x7E) return static_cast<char>(c);
  switch (c) {
    case 0xA1: return '\xAD';
    case 0xB0: return '\xF8';
    case 0xB7: return '\xFA';
    case 0xBF: return '\xA8';
    case 0xC1: return '\xB5';
    case 0xC9: return '\x90';
    case 0xCD: return '\xD6';
    case 0xD1: return '\xA5';
    case 0xD3: return '\xE0';
    case 0xDA: return '\xE9';
    case 0xDC: return '\x9A';
    case 0xE1: return '\xA0';
    case 0xE9: return '\x82';
    case 0xED: return '\xA1';
    case 0xF1: return '\xA4';
    case 0xF3: return '\xA2';
    case 0xFA: return '\xA3';
    case 0xFC: return '\x81';
    default: return '?';
  }
}

}  // namespace

std::string encode_cp850(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each code point gives exactly one byte, so reserving the UTF-8 byte count is never too small.
  for (char32_t c : utf8_to_code_points(text)) out.push_back(cp850_byte(c));
  return out;
}

std::string escpos_ticket_job(std::string_view text) {
  std::string job = "\x1B\x40\x1B\x74\x02";
  job += encode_cp850(text);
  job += "\n\n\n\n\x1D\x56\x41\x10";
  return job;
}

bool is_pdf_printer_name(std::string_view printer_name) {
  std::string lower(printer_name);
  // Lowering goes byte by byte, so only ASCII letters change; "PDF", "Pdf" and "pdf" all match.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("pdf") != std::string::npos;
}

}  // namespace carbunex
