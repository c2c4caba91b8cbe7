// The owner's report PDFs: the cash audit of a closed shift and the sales
// analytics report, each fetched by the network mode, laid out on A4 pages
// in Courier, saved in the export folder and returned with their text.
// Called from the command thread after the arm's role guard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "auth/roles.h"
#include "cash/cash_records.h"
#include "commands/command_call.h"
#include "documents/pdf_writer.h"
#include "documents/ticket_documents.h"

namespace carbunex {

Outcome<PdfExportDataDto> export_cash_audit_pdf_data(CommandContext& ctx, UserRole role, std::int64_t register_id);

Outcome<PdfExportDataDto> export_sales_analytics_pdf_data(CommandContext& ctx, UserRole role,
                                                          const SalesAnalyticsQuery& query);

}  // namespace carbunex
