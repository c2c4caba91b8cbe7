// The printable sales analytics report: monospaced lines (84-character
// rules) with a bold flag each, the month or year summary, the consolidation
// by branch and register and one line per sale, laid out on A4 pages.
// Pure: safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cash/cash_records.h"
#include "documents/pdf_writer.h"

namespace carbunex {

// The first n characters, padded with spaces to n.
std::string pad_column(std::string_view text, std::size_t n);

struct AnalyticsReportOutput {
  TextReport report;
  std::string text;  // lines joined by "\n"
  std::string pdf;
};

// The filters exactly as the query gave them (not trimmed).
AnalyticsReportOutput format_sales_analytics_report(std::string_view store_name, const SalesAnalyticsReportDto& r,
                                                    const std::optional<std::string>& branch_filter,
                                                    const std::optional<std::string>& terminal_filter);

}  // namespace carbunex
