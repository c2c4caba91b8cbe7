/*
 * Tests the writer at three levels: the exact bytes of an empty document, the object numbering and
 * offsets of hand-built pages, and the layout produced by render_text_pdf and layout_ticket_pdf.
 * expect_xref_consistent and page_heights parse the output back. The expected numbers follow from
 * the writer's fixed spacing and its two-decimal numbers.
 */
#include "documents/pdf_writer.h"

#include <gtest/gtest.h>

#include <regex>

#include "documents/document_test_support.h"

namespace carbunex {
namespace {

TEST(PdfWriterTest, EmptyDocumentIsOneBlankA4PageByteForByte) {
  const std::string expected =
      std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") +
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [6 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>\nendobj\n"
      "4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /WinAnsiEncoding >>\nendobj\n"
      "5 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n"
      "6 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.00 842.00] /Resources << /Font << /F1 3 0 R /F2 4 0 "
      "R >> >> /Contents 5 0 R >>\nendobj\n"
      "xref\n0 7\n"
      "0000000000 65535 f \n"
      "0000000015 00000 n \n"
      "0000000064 00000 n \n"
      "0000000121 00000 n \n"
      "0000000216 00000 n \n"   // 121 + 95
      "0000000316 00000 n \n"   // 216 + 100 ("-Bold")
      "0000000365 00000 n \n"   // 316 + 49
      "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n507\n%%EOF\n";
  const std::string pdf = assemble_pdf_document({}, "/Courier", "/Courier-Bold");
  EXPECT_EQ(pdf, expected);
  testing::render_pdf_to_png(pdf, "empty");
}

// Every cross-reference entry must point at its "N 0 obj" line.
void expect_xref_consistent(const std::string& pdf) {
  auto xref = pdf.rfind("\nxref\n");
  ASSERT_NE(xref, std::string::npos);
  // Moves past the newline so that xref is the offset of the "x", which is the value startxref
  // must carry.
  ++xref;
  auto startxref = pdf.rfind("startxref\n");
  EXPECT_EQ(std::stoul(pdf.substr(startxref + 10)), xref);
  // Skips "xref\n0 ", which is 7 bytes, to read the entry count.
  std::size_t count = std::stoul(pdf.substr(xref + 7));
  for (std::size_t obj = 1; obj < count; ++obj) {
    // Entry 0 begins after "xref\n0 ", the count's digits and a newline, which is 8 + digits
    // bytes. Each entry is 20 bytes, so with 9 entries object 3 sits at xref + 9 + 60.
    std::size_t entry = xref + 5 + std::to_string(count).size() + 3 + 20 * obj;
    std::size_t off = std::stoul(pdf.substr(entry, 10));
    EXPECT_EQ(pdf.substr(off, std::to_string(obj).size() + 6), std::to_string(obj) + " 0 obj") << obj;
  }
}

TEST(PdfWriterTest, TwoPagesNumberObjectsAndOffsets) {
  std::vector<PdfPage> pages{{100, 200, "abc"}, {300, 400, ""}};
  std::string pdf = assemble_pdf_document(pages, "/Helvetica", "/Helvetica-Bold");
  EXPECT_NE(pdf.find("/Kids [6 0 R 8 0 R] /Count 2"), std::string::npos);
  EXPECT_NE(pdf.find("5 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 300.00 400.00]"), std::string::npos);
  EXPECT_NE(pdf.find("/Contents 7 0 R"), std::string::npos);
  EXPECT_NE(pdf.find("xref\n0 9\n"), std::string::npos);
  EXPECT_NE(pdf.find("/Size 9 /Root"), std::string::npos);
  // 15 is the header length and 64 = 15 + 49, the catalog's size; neither depends on the fonts or
  // the pages.
  EXPECT_NE(pdf.find("0000000015 00000 n \n0000000064 00000 n \n"), std::string::npos);
  expect_xref_consistent(pdf);
}

TEST(PdfWriterTest, StringLiteralCases) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Covers escaping of parentheses and backslash, Latin-1 octal, both dashes, the euro, newline to
  // "?", tab to space, and a character outside every mapped range.
  const Case cases[] = {
      {"Niño (10%) \\ ok", "(Ni\\361o \\(10%\\) \\\\ ok)"},
      {"Total – 5 €", "(Total - 5 \\200)"},
      {"a\nb\tc", "(a?b c)"},
      {"¿Qué? — 😀", "(\\277Qu\\351? - ?)"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_string_literal(c.in), c.out) << c.in;
}

TEST(PdfWriterTest, TextBlocks) {
  std::string c;
  pdf_text_at(c, "/F1", 9, 1, 2, "   ");
  EXPECT_EQ(c, "");
  pdf_text_at(c, "/F2", 8, 10.5, 20.25, "  AB ");
  EXPECT_EQ(c, "BT\n0 0 0 rg\n/F2 8.00 Tf\n1 0 0 1 10.50 20.25 Tm\n(AB) Tj\nET\n");
  c.clear();
  pdf_text_centered(c, "/F1", 10, 20, 30, "0123456789", 0.5);  // x = -5, held at 4
  EXPECT_EQ(c, "BT\n0 0 0 rg\n/F1 10.00 Tf\n1 0 0 1 4.00 30.00 Tm\n(0123456789) Tj\nET\n");
  c.clear();
  pdf_text_centered(c, "/F1", 10, 100, 30, "ab", 0.5);  // 100 - 5
  EXPECT_NE(c.find("1 0 0 1 95.00 30.00 Tm"), std::string::npos);
}

std::vector<std::string> page_heights(const std::string& pdf) {
  std::vector<std::string> out;
  std::regex re(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])");
  // Group 2 is the height, the second MediaBox number.
  for (std::sregex_iterator it(pdf.begin(), pdf.end(), re), end; it != end; ++it) out.push_back((*it)[2]);
  return out;
}

TEST(PdfWriterTest, TicketPagesAndTextPositions) {
  std::vector<std::string> ten(10, "x");
  // Ten 9-point lines fit on one page of the minimum height 220. Baselines start at 220 - 22 - 9 =
  // 189 and fall by 12.42 to 176.58.
  std::string pdf = render_text_pdf(ten, {}, 216, 9, 20, 22, false);
  EXPECT_EQ(page_heights(pdf), std::vector<std::string>{"220.00"});
  EXPECT_NE(pdf.find("BT\n0 0 0 rg\n/F1 9.00 Tf\n1 0 0 1 20.00 189.00 Tm\n(x) Tj\n/F1 9.00 Tf\n1 0 0 1 20.00 176.58 Tm"),
            std::string::npos);

  std::vector<std::string> many(300, "linea");
  // 254 lines fit on a ticket page (floor(3156 / 12.42)), so 300 lines split into 254 + 46.
  std::string two = render_text_pdf(many, {}, 276, 9, 20, 22, false);
  auto heights = page_heights(two);
  ASSERT_EQ(heights.size(), 2u);
  // 254 lines: 254 x 12.42 + 44 in 32-bit floats; 46 lines: 615.32.
  EXPECT_EQ(heights[0], "3198.68");
  EXPECT_EQ(heights[1], "615.32");
  expect_xref_consistent(two);
}

TEST(PdfWriterTest, ReportModeFixesA4AndPaginates) {
  std::vector<std::string> lines(58, "r");
  std::string pdf = render_text_pdf(lines, {true}, 595, 9.5, 42, 42, true);
  EXPECT_EQ(page_heights(pdf), (std::vector<std::string>{"842.00", "842.00"}));
  EXPECT_NE(pdf.find("/F2 9.50 Tf\n1 0 0 1 42.00 790.50 Tm\n(r) Tj\n/F1 9.50 Tf"), std::string::npos);
}

TEST(PdfWriterTest, TicketBoldLinesAndWidth) {
  // The rule line is not bold but the line after it is. "RIF: 1" matches no marker, and "FORMA DE
  // PAGO: x" stays regular because that marker must match the whole line.
  std::string text = "==========\nMI TIENDA\nRIF: 1\nCOMPROBANTE INTERNO (NO FISCAL)\nCANT / DESCRIPCION   X\n"
                     "TOTAL A PAGAR Bs.:  1\nFORMA DE PAGO:\nFORMA DE PAGO: x\r\n";
  std::string pdf = layout_ticket_pdf(text, 32);
  EXPECT_NE(pdf.find("/MediaBox [0 0 216.00 "), std::string::npos);
  std::regex re(R"(/(F[12]) 9.00 Tf\n1 0 0 1 [0-9.]+ [0-9.]+ Tm\n\((.*?)\) Tj\n)");
  std::vector<std::string> bold_lines;
  for (std::sregex_iterator it(pdf.begin(), pdf.end(), re), end; it != end; ++it) {
    if ((*it)[1] == "F2") bold_lines.push_back((*it)[2]);
  }
  EXPECT_EQ(bold_lines, (std::vector<std::string>{"MI TIENDA", "COMPROBANTE INTERNO \\(NO FISCAL\\)",
                                                  "CANT / DESCRIPCION   X", "TOTAL A PAGAR Bs.:  1",
                                                  "FORMA DE PAGO:"}));
  // More than 32 columns gives width 276, and a single line keeps the 220-point minimum height.
  EXPECT_NE(layout_ticket_pdf("x", 42).find("/MediaBox [0 0 276.00 220.00]"), std::string::npos);
}

}  // namespace
}  // namespace carbunex
