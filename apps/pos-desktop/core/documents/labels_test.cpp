/*
 * Tests the label bundle and its three renderers against a test store. The fixture adds three
 * variants that each exercise one code path. Each test checks the read values, the exact ESC/POS
 * bytes or text positions found in the PDF, and the PDFs are also rendered to PNG through
 * pdftoppm.
 */
#include "documents/labels.h"

#include <gtest/gtest.h>

#include <regex>

#include "db/test_support.h"
#include "documents/document_test_support.h"

namespace carbunex {
namespace {

class LabelsTest : public testing::StoreDbTest {
 protected:
  void SetUp() override {
    StoreDbTest::SetUp();
    const Connection& c = conn();
    testing::exec_ok(c, "UPDATE store_settings SET store_name = 'Boutique Ñandú' WHERE id = 1");
    // The barcode has spaces around it and the variant has a size only, so the code is trimmed and
    // the label is "M".
    ean_ = testing::insert_variant(c, "Franela Básica", "FRA-M", std::string(" 5901234123457 "), "M", "", 12.5);
    // A blank barcode falls back to the padded SKU, and no size or color gives "Única". The price
    // of 1234.5 shows the thousands separator.
    sku_ = testing::insert_variant(c, "Jean", " ABC-123 ", std::string("  "), "", "", 1234.5);
    // No barcode and a SKU of non-ASCII bytes plus "{" test the Code 128 filtering and doubling.
    odd_ = testing::insert_variant(c, "Gorra", "ÑÑ{1", std::nullopt, "Única", "Azul", 3.0);
  }
  // A failed read records a test failure and returns an empty bundle, so the test can go on.
  LabelPrintBundleDto bundle(std::vector<LabelPrintRequestItem> items) {
    auto b = get_label_print_bundle(conn(), UserRole::owner, items);
    EXPECT_TRUE(b) << b.error();
    return b ? *b : LabelPrintBundleDto{};
  }

  std::int64_t ean_ = 0, sku_ = 0, odd_ = 0;
};

TEST_F(LabelsTest, BundleReadsCodesLabelsAndLimits) {
  // 600 is clamped to 500 and the zero line for sku_ is dropped, leaving three items in request
  // order.
  auto b = bundle({{ean_, 600}, {sku_, 0}, {sku_, 2}, {odd_, 1}});
  EXPECT_EQ(b.store_name, "Boutique Ñandú");
  ASSERT_EQ(b.items.size(), 3u);
  EXPECT_EQ(b.items[0].code, "5901234123457");
  EXPECT_EQ(b.items[0].variant_label, "M");
  EXPECT_EQ(b.items[0].qty, 500u);
  EXPECT_EQ(b.items[1].code, "ABC-123");
  EXPECT_EQ(b.items[1].variant_label, "Única");
  EXPECT_EQ(b.items[2].variant_label, "Única / Azul");

  EXPECT_EQ(get_label_print_bundle(conn(), UserRole::owner, {{ean_, 0}}).error(),
            "Agrega al menos un producto con cantidad mayor a cero para imprimir etiquetas.");
  EXPECT_EQ(get_label_print_bundle(conn(), UserRole::owner, {{ean_, 1}, {777, 1}}).error(), "Variante #777 no encontrada.");
  EXPECT_FALSE(get_label_print_bundle(conn(), UserRole::cashier, {{ean_, 1}}));
  // With the settings table gone the name read fails, and the fallback name appears.
  testing::exec_ok(conn(), "DROP TABLE store_settings");
  EXPECT_EQ(bundle({{ean_, 1}}).store_name, "CARBUNEX");
}

// A price that is not a number makes the variant unknown; a text column
// holding a stray value still prints, as SQLite converts it.
TEST_F(LabelsTest, PriceMustBeANumberTextsReadAsTheyAre) {
  // A blob size and an integer color are cast to text by the query, so the variant still gets a
  // label.
  testing::exec_ok(conn(), "UPDATE product_variants SET size = X'584C', color = 7 WHERE id = " + std::to_string(odd_));
  auto b = bundle({{odd_, 1}});
  ASSERT_EQ(b.items.size(), 1u);
  EXPECT_EQ(b.items[0].variant_label, "XL / 7");
  EXPECT_EQ(b.items[0].code, "ÑÑ{1");
  // The text price fails the column read, which is reported as that variant missing, and it fails
  // the bundle even though ean_ is fine.
  testing::exec_ok(conn(), "UPDATE products SET price_list1_usd = 'x' WHERE name = 'Jean'");
  EXPECT_EQ(get_label_print_bundle(conn(), UserRole::owner, {{ean_, 1}, {sku_, 1}}).error(),
            "Variante #" + std::to_string(sku_) + " no encontrada.");
}

TEST_F(LabelsTest, ExpandAndFit) {
  std::vector<LabelBundleItemDto> items(2);
  items[0].qty = 300;
  items[1].qty = 300;
  auto labels = expand_label_copies(items);
  ASSERT_EQ(labels.size(), 500u);
  // The cap of 500 leaves 200 of the second item's 300 copies.
  EXPECT_EQ(std::count(labels.begin(), labels.end(), &items[1]), 200);
  EXPECT_EQ(fit_text(std::string(38, 'a'), 38), std::string(38, 'a'));
  EXPECT_EQ(fit_text(std::string(40, 'a'), 38), std::string(37, 'a') + ".");
  EXPECT_EQ(fit_text("ñññ", 2), "ñ.");
}

TEST_F(LabelsTest, EscPosLabelJobBytes) {
  auto b = bundle({{ean_, 1}, {sku_, 1}, {odd_, 1}});
  std::string job = build_escpos_labels(b.items, b.store_name, true, true);
  const std::string head = "\x1B\x40\x1B\x74\x02";
  const std::string setup = "\x1D\x48\x02\x1D\x68\x48\x1D\x77\x02";
  const std::string bold_off("\x1B\x45\x00", 3);
  const std::string expected =
      head +
      "\x1B\x61\x01" "BOUTIQUE \xA5" "and\xA3\n" +
      "\x1B\x45\x01" "Franela B\xA0sica\n" + bold_off + "M | $12,50\n" + setup + "\x1D\x6B\x43\x0C" "590123412345" +
      "\n\n\x1D\x56\x42\x08" +
      "\x1B\x61\x01" "Boutique \xA5" "and\xA3\n" +
      "\x1B\x45\x01" "Jean\n" + bold_off + "\xE9nica | $1.234,50\n" + setup + "\x1D\x6B\x49\x09{BABC-123" +
      "\n\n\x1D\x56\x42\x08" +
      "\x1B\x61\x01" "Boutique \xA5" "and\xA3\n" +
      "\x1B\x45\x01" "Gorra\n" + bold_off + "\xE9nica / Azul | $3,00\n" + setup +
      // Non-ASCII bytes dropped, "{" doubled: data "{{1" is 3 bytes, count 5.
      "\x1D\x6B\x49\x05{B{{1" + "\n\n\x1D\x56\x42\x08";
  // The store name is printed as stored (not upper-cased) on labels.
  std::string want = expected;
  // Replaces 14 bytes: "Boutique ", the one-byte Ñ, "and" and the one-byte ú.
  want.replace(want.find("BOUTIQUE \xA5" "and\xA3"), 14, "Boutique \xA5" "and\xA3");
  EXPECT_EQ(job, want);

  // A blank store name with include_store_name set prints no store line.
  std::string plain = build_escpos_labels({b.items[1]}, "   ", false, true);
  EXPECT_EQ(plain, head + "\x1B\x61\x01" "\x1B\x45\x01" "Jean\n" + bold_off + "\xE9nica\n" + setup +
                       "\x1D\x6B\x49\x09{BABC-123\n\n\x1D\x56\x42\x08");
  LabelBundleItemDto none = b.items[1];
  none.code = "ÑÑÑ";
  // A code with no printable ASCII gives no barcode command at all.
  std::string no_bars = build_escpos_labels({none}, "", false, false);
  EXPECT_EQ(no_bars.find("\x1D\x6B"), std::string::npos);
}

std::vector<std::string> borders(const std::string& pdf) {
  std::vector<std::string> out;
  // Captures the x and y of every cell border, one per label, in drawing order.
  std::regex re(R"(0\.84 0\.86 0\.90 RG 0\.4 w ([0-9.]+ [0-9.]+) 182\.00 87\.75 re S\n)");
  for (std::sregex_iterator it(pdf.begin(), pdf.end(), re), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

TEST_F(LabelsTest, LetterSheetCellsAndPages) {
  auto b = bundle({{ean_, 24}, {sku_, 1}});
  std::string pdf = render_label_sheet_pdf(b.items, b.store_name, true, true);
  // 25 labels need two pages.
  EXPECT_NE(pdf.find("/Kids [6 0 R 8 0 R] /Count 2"), std::string::npos);
  EXPECT_NE(pdf.find("/BaseFont /Helvetica-Bold"), std::string::npos);
  auto cells = borders(pdf);
  ASSERT_EQ(cells.size(), 25u);
  EXPECT_EQ(cells[0], "24.00 680.25");
  // cells[6] is on row 2: 768 − 3 × 87.75 − 2 × 6 = 492.75.
  EXPECT_EQ(cells[6], "24.00 492.75");
  EXPECT_EQ(cells[23], "406.00 24.00");  // 768 - 8 x 87.75 - 7 x 6
  // The 25th label starts the second page in its first cell.
  EXPECT_EQ(cells[24], "24.00 680.25");
  // Store name at (31, 756); price right-aligned on 199: 199 - 6 x 4.16.
  EXPECT_NE(pdf.find("/F1 6.50 Tf\n1 0 0 1 31.00 756.00 Tm\n(Boutique \\321and\\372) Tj"), std::string::npos);
  EXPECT_NE(pdf.find("/F2 8.00 Tf\n1 0 0 1 174.04 756.00 Tm\n($12,50) Tj"), std::string::npos);
  // Product name centred on 115 (14 x 8.2 x 0.5 wide), 23 below the top
  // with a header line, 15 without.
  EXPECT_NE(pdf.find("1 0 0 1 86.30 745.00 Tm\n(Franela B\\341sica) Tj"), std::string::npos);
  std::string bare = render_label_sheet_pdf(b.items, b.store_name, false, false);
  EXPECT_NE(bare.find("1 0 0 1 86.30 753.00 Tm\n(Franela B\\341sica) Tj"), std::string::npos);
  testing::render_pdf_to_png(pdf, "labels_letter_sheet");
}

TEST_F(LabelsTest, RollPagesOnePerLabel) {
  auto b = bundle({{ean_, 2}, {odd_, 1}});
  std::string pdf = render_label_roll_pdf(b.items, "", true, true);
  // Two copies of ean_ and one of odd_ make three labels, one page each.
  EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 226.77 116.00]"), std::string::npos);
  // Empty store name: nothing drawn, yet the product name moves to 89.5.
  EXPECT_NE(pdf.find("Tm\n(Franela B\\341sica) Tj"), std::string::npos);
  EXPECT_NE(pdf.find(" 89.50 Tm\n(Franela B\\341sica) Tj"), std::string::npos);
  EXPECT_NE(pdf.find("(M  \\267  $12,50) Tj"), std::string::npos);
  // A bar at y 20 and 38 points high shows that the EAN code got bars.
  EXPECT_NE(pdf.find(" 20.00 1.40 38.00 re f\n"), std::string::npos);
  // The non-ASCII code has no bars, only its text.
  EXPECT_NE(pdf.find(" 9.00 Tm\n(\\321\\321{1) Tj"), std::string::npos);
  // The render fails the test if pdftoppm exits with an error, writes any complaint or produces no
  // page.
  testing::render_pdf_to_png(pdf, "labels_roll_80mm");
}

}  // namespace
}  // namespace carbunex
