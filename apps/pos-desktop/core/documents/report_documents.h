// The owner's report PDFs: the cash audit of a closed shift and the sales
// analytics report, their data from the source, laid out on A4 pages in
// Courier, saved in the export folder and returned with their text.
// Called from the command thread after the command's role guard; the
// source checks the role again where the data is read.
#pragma once

#include <cstdint>

#include "cash/cash_records.h"
#include "documents/document_source.h"
#include "documents/pdf_export.h"

namespace carbunex {

Outcome<PdfExportDataDto> export_cash_audit_pdf_data(DocumentSource& source, std::int64_t register_id);

Outcome<PdfExportDataDto> export_sales_analytics_pdf_data(DocumentSource& source, const SalesAnalyticsQuery& query);

}  // namespace carbunex
