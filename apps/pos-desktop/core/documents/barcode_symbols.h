// Barcode symbols for labels: which symbology a code gets (EAN-13 when it is
// a valid EAN-13 number, else Code 128 set B for printable ASCII), its
// module sequence without quiet zones, and the bars drawn into a PDF content
// stream. Pure functions: safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace carbunex {

enum class BarcodeSymbology { ean13, code128 };

struct BarcodeModules {
  BarcodeSymbology symbology = BarcodeSymbology::code128;
  std::vector<bool> modules;  // true = dark
};

// Trimmed, exactly 13 ASCII digits, last digit the check digit of the rest.
bool is_valid_ean13(std::string_view code);

// None for a blank code or one with a byte outside 32..126 (non-EAN).
std::optional<BarcodeModules> encode_barcode_modules(std::string_view code);

// Black filled rectangles, one per run of dark modules, centred on centre_x;
// module width = available / modules, held within 0.7 and 1.4 points.
void pdf_barcode_bars(std::string& content, const std::vector<bool>& modules, double centre_x, double bottom_y,
                      double available_width, double bar_height);

}  // namespace carbunex
