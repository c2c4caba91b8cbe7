/*
 * Builds the owner's two report PDFs. Each export reads its data from the DocumentSource and
 * returns the source's error when that read fails. It then renders the PDF and passes bytes and
 * plain text to save_pdf_export under a name built from the register id or the sanitized date
 * range.
 */
#include "documents/report_documents.h"

#include <string>
#include <vector>

#include "documents/analytics_report.h"
#include "documents/pdf_save.h"
#include "documents/pdf_writer.h"

namespace carbunex {

namespace {

// Puts '\n' between lines and none after the last; an empty list gives an empty string.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

}  // namespace

Outcome<PdfExportDataDto> export_cash_audit_pdf_data(DocumentSource& source, std::int64_t register_id) {
  auto bundle = source.cash_audit_bundle(register_id);
  if (!bundle) return fail(bundle.error());
  std::string pdf = render_text_pdf(bundle->lines, bundle->bold, 595.0f, 9.5f, 36.0f, 42.0f, true);
  return save_pdf_export(source.data_dir(), "CARBUNEX_Cierre_Caja_" + std::to_string(register_id), pdf,
                         join_lines(bundle->lines));
}

Outcome<PdfExportDataDto> export_sales_analytics_pdf_data(DocumentSource& source, const SalesAnalyticsQuery& query) {
  auto settings = source.store_settings();
  if (!settings) return fail(settings.error());
  auto report = source.sales_analytics(query);
  if (!report) return fail(report.error());
  auto out = format_sales_analytics_report(settings->store_name, *report, query.branch_filter, query.terminal_filter);
  // Both dates are sanitized before they become part of the file name.
  std::string base =
      "CARBUNEX_Ventas_" + sanitize_file_name(report->date_from) + "_al_" + sanitize_file_name(report->date_to);
  return save_pdf_export(source.data_dir(), base, out.pdf, std::move(out.text));
}

}  // namespace carbunex
