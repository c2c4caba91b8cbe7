/*
 * Builds PDF bytes by hand. Small helpers emit numbers, string literals and text blocks into a
 * page's content stream. render_text_pdf cuts lines into pages, and assemble_pdf_document wraps
 * those pages with the fixed objects and a cross-reference table. layout_ticket_pdf splits ticket
 * text, picks the bold lines and the width, and hands them to render_text_pdf.
 */
#include "documents/pdf_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace carbunex {

// Fixed two decimals keep the output byte-stable: 189 becomes "189.00".
std::string pdf_number(double v) { return fmt::format("{:.2f}", v); }

std::string assemble_pdf_document(const std::vector<PdfPage>& pages_in, std::string_view regular_font,
                                  std::string_view bold_font) {
  std::vector<PdfPage> blank;
  if (pages_in.empty()) blank.push_back(PdfPage{595.0f, 842.0f, {}});
  // The local blank list outlives this reference, so an empty input still yields one A4 page.
  const std::vector<PdfPage>& pages = pages_in.empty() ? blank : pages_in;
  const std::size_t n = pages.size();

  std::size_t total = 600;
  for (const auto& p : pages) total += p.content.size() + 250;
  std::string out;
  out.reserve(total + 20 * (2 * n + 5));
  std::vector<std::size_t> offsets;
  offsets.reserve(4 + 2 * n);

  out += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  // Offsets are pushed in object-number order because the xref table lists them sequentially from
  // object 1; appending objects in another order would misaddress every later entry.
  offsets.push_back(out.size());
  out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  offsets.push_back(out.size());
  out += "2 0 obj\n<< /Type /Pages /Kids [";
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0) out.push_back(' ');
    // Page k's content is object 5 + 2k and its page object is 6 + 2k, so two pages give Kids [6 0
    // R 8 0 R].
    out += fmt::format("{} 0 R", 6 + 2 * k);
  }
  out += fmt::format("] /Count {} >>\nendobj\n", n);
  offsets.push_back(out.size());
  out += fmt::format("3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont {} /Encoding /WinAnsiEncoding >>\nendobj\n",
                     regular_font);
  offsets.push_back(out.size());
  out += fmt::format("4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont {} /Encoding /WinAnsiEncoding >>\nendobj\n",
                     bold_font);
  for (std::size_t k = 0; k < n; ++k) {
    const auto& page = pages[k];
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n<< /Length {} >>\nstream\n", 5 + 2 * k, page.content.size());
    out += page.content;
    out += "\nendstream\nendobj\n";
    offsets.push_back(out.size());
    out += fmt::format(
        "{} 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font << /F1 3 0 R /F2 4 0 R "
        ">> >> /Contents {} 0 R >>\nendobj\n",
        6 + 2 * k, pdf_number(page.width), pdf_number(page.height), 5 + 2 * k);
  }
  const std::size_t xref = out.size();
  // The count is object 0, plus the four fixed objects, plus two per page; one page gives 7
  // entries.
  out += fmt::format("xref\n0 {}\n", 2 * n + 5);
  out += "0000000000 65535 f \n";
  // Each entry is exactly 20 bytes, including the space before the newline, and readers locate
  // entries by that width.
  for (std::size_t off : offsets) out += fmt::format("{:010} 00000 n \n", off);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", 2 * n + 5, xref);
  return out;
}

std::string pdf_string_literal(std::string_view text) {
  std::string out = "(";
  // Works on decoded code points, so the two-byte letter ñ (U+00F1) becomes the single escape
  // \361. Control characters other than tab, and U+007F to U+009F, fall through to "?".
  for (char32_t c : utf8_to_code_points(text)) {
    if (c >= 0x20 && c <= 0x7E) {
      if (c == U'(' || c == U')' || c == U'\\') out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0xA0 && c <= 0xFF) {
      out += fmt::format("\\{:03o}", static_cast<unsigned>(c));
    } else if (c == 0x2013 || c == 0x2014) {
      out.push_back('-');
    } else if (c == 0x09) {
      out.push_back(' ');
    } else if (c == 0x20AC) {
      out += "\\200";
    } else {
      out.push_back('?');
    }
  }
  out.push_back(')');
  return out;
}

void pdf_text_at(std::string& content, std::string_view font, double size, double x, double y,
                 std::string_view text) {
  std::string t = trim_text(text);
  if (t.empty()) return;
  content += "BT\n0 0 0 rg\n";
  content += font;
  content += ' ';
  content += pdf_number(size);
  content += " Tf\n1 0 0 1 ";
  content += pdf_number(x);
  content += ' ';
  content += pdf_number(y);
  content += " Tm\n";
  content += pdf_string_literal(t);
  content += " Tj\nET\n";
}

void pdf_text_centered(std::string& content, std::string_view font, double size, double centre_x, double y,
                       std::string_view text, double factor) {
  std::string t = trim_text(text);
  if (t.empty()) return;
  // The width is an estimate from the character count: size 10, two characters and factor 0.5 give
  // width 10, so centre 100 puts x at 95.
  double width = size * static_cast<double>(char_count(t)) * factor;
  double x = std::max(centre_x - 0.5 * width, 4.0);
  pdf_text_at(content, font, size, x, y, t);
}

void add_report_line(TextReport& report, std::string line, bool bold) {
  report.lines.push_back(std::move(line));
  report.bold.push_back(bold);
}

std::string render_text_pdf(const std::vector<std::string>& lines_in, const std::vector<bool>& bold,
                            float page_width, float font_size, float left_x, float margin, bool report_mode) {
  // Line spacing is 1.38 times the font size, at least 11; 9 points give 12.42.
  const float h = std::max(1.38f * font_size, 11.0f);
  const float pagination_height = report_mode ? 842.0f : 3200.0f;
  // In ticket mode at 9 points with margin 22, floor((3200 - 44) / 12.42) gives 254 lines per
  // page. The floor of 1 keeps the loop advancing when the margins exceed the page.
  std::size_t per_page = static_cast<std::size_t>(std::max(std::floor((pagination_height - 2.0f * margin) / h), 1.0f));

  std::vector<std::string> single_empty{std::string()};
  const std::vector<std::string>& lines = lines_in.empty() ? single_empty : lines_in;

  std::vector<PdfPage> pages;
  for (std::size_t start = 0; start < lines.size(); start += per_page) {
    std::size_t count = std::min(per_page, lines.size() - start);
    // Ten 9-point lines need 10 × 12.42 + 44 = 168.2 points, which is raised to 220.
    float height = report_mode ? 842.0f : std::max(static_cast<float>(count) * h + 2.0f * margin, 220.0f);
    PdfPage page{page_width, height, {}};
    std::string& c = page.content;
    c.reserve(count * 64 + 32);
    c += "BT\n0 0 0 rg\n";
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t idx = start + i;
      bool is_bold = idx < bold.size() && bold[idx];
      // The first baseline sits one font size below the top margin, 220 - 22 - 9 = 189, and each
      // following line is h lower.
      float y = height - margin - font_size - static_cast<float>(i) * h;
      c += is_bold ? "/F2 " : "/F1 ";
      c += pdf_number(font_size);
      c += " Tf\n1 0 0 1 ";
      c += pdf_number(left_x);
      c += ' ';
      c += pdf_number(y);
      c += " Tm\n";
      c += pdf_string_literal(lines[idx]);
      c += " Tj\n";
    }
    c += "ET\n";
    pages.push_back(std::move(page));
  }
  return assemble_pdf_document(pages, "/Courier", "/Courier-Bold");
}

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool is_marked_bold(std::string_view line) {
  return starts_with(line, "COMPROBANTE INTERNO") || starts_with(line, "CANT / DESCRIPCION") ||
         starts_with(line, "TOTAL A PAGAR Bs.:") || starts_with(line, "TOTAL BS:") || line == "FORMA DE PAGO:" ||
         line.find("PRUEBA DE IMPRESORA") != std::string_view::npos;
}

}  // namespace

std::string layout_ticket_pdf(std::string_view text, unsigned cols) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Only one trailing carriage return is stripped, so CRLF text splits like LF text. A final
    // newline adds no empty line because the loop ends when pos reaches the size.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  std::vector<bool> bold(lines.size(), false);
  for (std::size_t i = 0; i < lines.size(); ++i) bold[i] = is_marked_bold(lines[i]);
  if (!lines.empty()) {
    // When the ticket opens with a rule line of "=", the line after it is bolded instead of the
    // rule.
    bool first_is_rule = starts_with(lines[0], "=");
    if (!first_is_rule) bold[0] = true;
    if (first_is_rule && lines.size() > 1) bold[1] = true;
  }
  float width = cols > 32 ? 276.0f : 216.0f;
  return render_text_pdf(lines, bold, width, 9.0f, 20.0f, 22.0f, false);
}

}  // namespace carbunex
