// The ticket and printer-test documents the page asks for: the ticket as a
// saved PDF, as data (path + Base64 + text) or on the thermal printer, and
// the test page as PDF or as a printed test ticket. The data comes from the
// source; the files and print jobs are made on this machine. Called from
// the command thread after the command's session check.
#pragma once

#include <cstdint>
#include <string>

#include "documents/document_source.h"
#include "documents/pdf_export.h"
#include "settings/store_settings.h"

namespace carbunex {

// The test-page text (rules of 32 or 42 dashes by the paper width) and the
// printed test ticket's text (always 32 dashes).
std::string test_pdf_text(const StoreSettingsDto& s);
std::string test_ticket_text(const StoreSettingsDto& s);

Outcome<std::string> save_sale_ticket_pdf(DocumentSource& source, std::int64_t sale_id);
Outcome<PdfExportDataDto> export_sale_ticket_pdf_data(DocumentSource& source, std::int64_t sale_id);
Outcome<PdfExportDataDto> build_test_pdf(DocumentSource& source);
Outcome<std::string> export_test_pdf(DocumentSource& source);

Outcome<std::string> print_sale_ticket(DocumentSource& source, std::int64_t sale_id);
Outcome<std::string> print_test_ticket(DocumentSource& source, const std::string& printer_name);

}  // namespace carbunex
