// The ticket and printer-test documents the page asks for: the ticket as a
// saved PDF, as data (path + Base64 + text) or on the thermal printer, and
// the test page as PDF or as a printed test ticket. Data is fetched by the
// network mode; the files and print jobs are made on this machine. Called
// from the command thread after the arm's guard.
#pragma once

#include <cstdint>
#include <string>

#include "commands/command_call.h"
#include "db/json_decode.h"
#include "settings/store_settings.h"

namespace carbunex {

struct PdfExportDataDto {
  std::string filename;    // offered name, never with a numeric suffix
  std::string saved_path;  // the file actually written
  std::string base64_pdf;
  std::string esc_pos_text;
};
OrderedJson to_json(const PdfExportDataDto& d);

// Saves bytes under `base_name` and packs the page's record.
Outcome<PdfExportDataDto> save_pdf_export(DbState& db, const std::string& base_name, const std::string& pdf,
                                          std::string text);

// The test-page text (rules of 32 or 42 dashes by the paper width) and the
// printed test ticket's text (always 32 dashes).
std::string test_pdf_text(const StoreSettingsDto& s);
std::string test_ticket_text(const StoreSettingsDto& s);

// Each requires a logged-in user (the body check of the unguarded arms).
Outcome<std::string> save_sale_ticket_pdf(CommandContext& ctx, std::int64_t sale_id);
Outcome<PdfExportDataDto> export_sale_ticket_pdf_data(CommandContext& ctx, std::int64_t sale_id);
Outcome<PdfExportDataDto> build_test_pdf(CommandContext& ctx);
Outcome<std::string> export_test_pdf(CommandContext& ctx);

Outcome<std::string> print_sale_ticket(CommandContext& ctx, std::int64_t sale_id);
Outcome<std::string> print_test_ticket(CommandContext& ctx, const std::string& printer_name);

}  // namespace carbunex
