/*
 * Turns a code into barcode modules and draws them as PDF rectangles. A trimmed 13-digit string
 * with a matching check digit becomes a 95-module EAN-13 symbol. Any other non-blank
 * printable-ASCII text becomes Code 128 set B. The encoder reads the pattern tables through two
 * helpers: one takes bit strings, the other takes run-length strings that alternate dark and
 * light. pdf_barcode_bars then merges each run of dark modules into one filled rectangle.
 */
#include "documents/barcode_symbols.h"

#include <algorithm>
#include <array>

#include "documents/pdf_writer.h"
#include "base/text.h"

namespace carbunex {

namespace {

// Left-hand odd parity (L) patterns; G is the reverse of R and R the
// complement of L.
constexpr std::array<const char*, 10> kEanL = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                               "0110001", "0101111", "0111011", "0110111", "0001011"};
// Parity of positions 2..7 by the first digit: L or G.
constexpr std::array<const char*, 10> kEanParity = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                    "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// Code 128 bar/space widths of the values 0..106 (106 = Stop, 7 widths).
constexpr std::array<const char*, 107> kCode128 = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Weights the first twelve digits 1, 3, 1, 3, … from the left and returns the digit that lifts the
// sum to a multiple of ten. For 590123412345 the sum is 17 + 3 × 22 = 83, so the check digit is 7.
// The caller must pass at least twelve digits, since nothing here checks the length.
int ean13_check(std::string_view twelve) {
  int sum = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    int d = twelve[i] - '0';
    sum += (i % 2 == 0) ? d : 3 * d;
  }
  // The outer % 10 turns a sum that is already a multiple of ten into 0 rather than 10.
  return (10 - sum % 10) % 10;
}

// invert complements each bit and reverse reads the string backwards, so both together turn an L
// pattern into its G pattern.
void push_pattern(std::vector<bool>& out, const char* bits, bool invert, bool reverse) {
  std::string p(bits);
  if (reverse) std::reverse(p.begin(), p.end());
  for (char b : p) out.push_back((b == '1') != invert);
}

// Each digit is a run length in modules, and runs alternate starting dark, so "111" gives bar,
// space, bar.
void push_widths(std::vector<bool>& out, const char* widths) {
  bool dark = true;
  for (const char* w = widths; *w; ++w, dark = !dark) out.insert(out.end(), static_cast<std::size_t>(*w - '0'), dark);
}

}  // namespace

bool is_valid_ean13(std::string_view code) {
  std::string t = trim_text(code);
  if (t.size() != 13) return false;
  if (!std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  // Only reached with 13 ASCII digits, so both the check and the subtraction stay in 0..9.
  return ean13_check(t) == t[12] - '0';
}

std::optional<BarcodeModules> encode_barcode_modules(std::string_view code) {
  // Trimmed once here; is_valid_ean13 trims again, which changes nothing.
  std::string t = trim_text(code);
  BarcodeModules out;
  if (is_valid_ean13(t)) {
    out.symbology = BarcodeSymbology::ean13;
    auto& m = out.modules;
    m.reserve(95);
    // Start guard. With the six 7-module digits, the 5-module centre guard, six more digits and
    // the end guard, the total is 3 + 42 + 5 + 42 + 3 = 95.
    push_widths(m, "111");
    // The first digit draws no bars of its own; it only picks the L/G parity of the six left-hand
    // digits.
    const char* parity = kEanParity[static_cast<std::size_t>(t[0] - '0')];
    for (std::size_t i = 1; i <= 6; ++i) {
      const char* l = kEanL[static_cast<std::size_t>(t[i] - '0')];
      if (parity[i - 1] == 'L') push_pattern(m, l, false, false);
      else push_pattern(m, l, true, true);  // G = reversed R = reversed complement of L
    }
    m.insert(m.end(), {false, true, false, true, false});
    // The right half uses R, the complement of L, never reversed.
    for (std::size_t i = 7; i <= 12; ++i) push_pattern(m, kEanL[static_cast<std::size_t>(t[i] - '0')], true, false);
    push_widths(m, "111");
    return out;
  }
  // Reached when the code is not EAN-13; a blank code or any control or non-ASCII byte (read as
  // unsigned, so UTF-8 bytes above 126 fail) yields none.
  if (t.empty()) return std::nullopt;
  for (unsigned char c : t) {
    if (c < 32 || c > 126) return std::nullopt;
  }
  out.symbology = BarcodeSymbology::code128;
  // Start, each character and the check symbol take 11 modules each, and the Stop symbol takes 13,
  // hence 11 × (n + 3) + 2.
  out.modules.reserve(11 * (t.size() + 3) + 2);
  push_widths(out.modules, kCode128[104]);
  // Start B has value 104 and also seeds the checksum with weight 1.
  long sum = 104;
  long pos = 1;
  for (unsigned char c : t) {
    // The set B value is the byte minus 32, so "A" is 33 and only 0..94 can occur.
    int v = c - 32;
    push_widths(out.modules, kCode128[static_cast<std::size_t>(v)]);
    // Weights count from 1. For "A" the sum is 104 + 33 = 137, and 137 % 103 = 34 picks the check
    // symbol.
    sum += pos++ * v;
  }
  push_widths(out.modules, kCode128[static_cast<std::size_t>(sum % 103)]);
  // Stop is the only 7-width entry, so it adds 13 modules.
  push_widths(out.modules, kCode128[106]);
  return out;
}

void pdf_barcode_bars(std::string& content, const std::vector<bool>& modules, double centre_x, double bottom_y,
                      double available_width, double bar_height) {
  // An empty vector appends nothing, not even the colour operator.
  if (modules.empty()) return;
  const double count = static_cast<double>(modules.size());
  // For example, 95 modules in 190.77 points would be 2.0 each and are held at 1.4. At the 0.7
  // floor, 365 modules take 255.5 points, wider than available_width.
  const double module = std::clamp(available_width / count, 0.7, 1.4);
  // Centres the whole symbol on centre_x, so left can go negative when the symbol is wide.
  const double left = centre_x - count * module / 2.0;
  // Sets the fill colour to black once for every rectangle that follows.
  content += "0 0 0 rg\n";
  std::size_t i = 0;
  while (i < modules.size()) {
    if (!modules[i]) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < modules.size() && modules[j]) ++j;
    content += pdf_number(left + static_cast<double>(i) * module);
    content += ' ';
    content += pdf_number(bottom_y);
    content += ' ';
    content += pdf_number(static_cast<double>(j - i) * module);
    content += ' ';
    content += pdf_number(bar_height);
    content += " re f\n";
    i = j;
  }
}

}  // namespace carbunex
