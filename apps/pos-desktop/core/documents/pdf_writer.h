// The program's own PDF writer: uncompressed PDF-1.4 files of text pages in
// two standard Type 1 fonts (/F1 regular, /F2 bold) plus filled rectangles,
// laid out byte for byte the same every time, so a document can be checked
// by its bytes. Also the text-page layout of reports and tickets. Pure
// functions over values: safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace carbunex {

struct PdfPage {
  float width = 595.0f;
  float height = 842.0f;
  std::string content;  // the page's content stream
};

// Catalog, page tree, two fonts, then content + page object per page, the
// cross-reference table and the trailer. An empty list gives one blank A4
// page. Font names carry their slash ("/Courier").
std::string assemble_pdf_document(const std::vector<PdfPage>& pages, std::string_view regular_font,
                                  std::string_view bold_font);

// Every PDF number: exactly two decimals.
std::string pdf_number(double v);

// "(...)" in WinAnsi: Latin-1 as octal escapes, dashes as "-", the euro sign
// as \200, anything else unrepresentable as "?".
std::string pdf_string_literal(std::string_view text);

// One self-contained text block at (x, y); a blank text appends nothing.
void pdf_text_at(std::string& content, std::string_view font, double size, double x, double y,
                 std::string_view text);
// The same, centred on `centre_x` for characters `factor` × size wide,
// never left of x = 4.
void pdf_text_centered(std::string& content, std::string_view font, double size, double centre_x, double y,
                       std::string_view text, double factor);

// A text report: the lines and one bold flag per line.
struct TextReport {
  std::vector<std::string> lines;
  std::vector<bool> bold;
};
void add_report_line(TextReport& report, std::string line, bool bold);

// Pages of monospaced lines in /Courier and /Courier-Bold. Report mode:
// fixed A4-height pages; ticket mode: each page as tall as its lines (at
// least 220 points).
std::string render_text_pdf(const std::vector<std::string>& lines, const std::vector<bool>& bold, float page_width,
                            float font_size, float left_x, float margin, bool report_mode);

// A ticket's text on pages 276 points wide (more than 32 columns) or 216,
// with the store name, the title, the column heads, the total and the
// payment head in bold.
std::string layout_ticket_pdf(std::string_view text, unsigned cols);

}  // namespace carbunex
