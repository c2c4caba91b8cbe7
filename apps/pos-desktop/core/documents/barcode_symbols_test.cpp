#include "documents/barcode_symbols.h"

#include <gtest/gtest.h>

namespace carbunex {
namespace {

std::string bits(const BarcodeModules& m) {
  std::string s;
  for (bool b : m.modules) s.push_back(b ? '1' : '0');
  return s;
}

TEST(BarcodeSymbolsTest, Ean13Validity) {
  struct Case {
    const char* code;
    bool valid;
  };
  const Case cases[] = {{"5901234123457", true},   {"  5901234123457 ", true}, {"5901234123458", false},
                        {"590123412345", false},   {"", false},                {"590123412345a", false},
                        {"2907341058821", true}};
  for (const auto& c : cases) EXPECT_EQ(is_valid_ean13(c.code), c.valid) << c.code;
}

TEST(BarcodeSymbolsTest, Ean13ModulePatterns) {
  // The textbook symbol of 5901234123457 (parity LGGLLG for the leading 5).
  auto m = encode_barcode_modules("5901234123457");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->symbology, BarcodeSymbology::ean13);
  EXPECT_EQ(bits(*m),
            "10100010110100111011001100100110111101001110101010110011011011001000010101110010011101000100101");
  auto n = encode_barcode_modules("2907341058821");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->modules.size(), 95u);
  EXPECT_EQ(bits(*n).substr(0, 10), "1010001011");
}

TEST(BarcodeSymbolsTest, Code128SetBModulePatterns) {
  // Start B, "A" (33), check (104 + 33) mod 103 = 34 ("B"), Stop.
  auto a = encode_barcode_modules("A");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->symbology, BarcodeSymbology::code128);
  EXPECT_EQ(bits(*a), std::string("11010010000") + "10100011000" + "10001011000" + "1100011101011");
  // A wrong check digit falls back to Code 128: 11 x (13 + 3) + 2 modules.
  auto wrong = encode_barcode_modules("5901234123458");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->symbology, BarcodeSymbology::code128);
  EXPECT_EQ(wrong->modules.size(), 11u * 16 + 2);
  EXPECT_FALSE(encode_barcode_modules("   "));
  EXPECT_FALSE(encode_barcode_modules("NIÑO-1"));
  EXPECT_FALSE(encode_barcode_modules("a\tb"));
}

TEST(BarcodeSymbolsTest, BarsAreRunsOfDarkModulesClampedInWidth) {
  std::string c;
  pdf_barcode_bars(c, {}, 100, 20, 190.77, 38);
  EXPECT_EQ(c, "");
  // 10 modules in 100 points: held at 1.4 wide, 14 points, left edge 93.
  pdf_barcode_bars(c, {true, true, false, true, false, false, false, false, false, true}, 100, 20, 100, 38);
  EXPECT_EQ(c, "0 0 0 rg\n93.00 20.00 2.80 38.00 re f\n97.20 20.00 1.40 38.00 re f\n105.60 20.00 1.40 38.00 re f\n");
  // 30 characters of Code 128: 365 modules at the 0.7 floor, 255.5 wide, from -14.365.
  auto m = encode_barcode_modules(std::string(30, 'X'));
  ASSERT_TRUE(m);
  ASSERT_EQ(m->modules.size(), 365u);
  std::string wide;
  pdf_barcode_bars(wide, m->modules, 113.385, 20, 190.77, 38);
  EXPECT_EQ(wide.substr(0, 31), "0 0 0 rg\n-14.36 20.00 1.40 38.0");
  // EAN-13 in 190.77 points: 1.4-point modules, 133 wide, from 46.885 (binary: 46.89).
  auto e = encode_barcode_modules("5901234123457");
  std::string ean;
  pdf_barcode_bars(ean, e->modules, 113.385, 20, 190.77, 38);
  EXPECT_EQ(ean.substr(0, 28), "0 0 0 rg\n46.89 20.00 1.40 38");
}

}  // namespace
}  // namespace carbunex
