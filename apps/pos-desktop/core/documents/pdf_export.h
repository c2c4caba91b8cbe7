// A saved PDF as the page receives it: the name offered for the download,
// the file actually written in the export folder, the bytes in Base64 and
// the document's plain text. Any thread may call; see pdf_save.h for how
// the file is named and written.
#pragma once

#include <filesystem>
#include <string>

#include "base/outcome.h"
#include "base/record.h"

namespace carbunex {

struct PdfExportDataDto {
  std::string filename;    // offered name, never with a numeric suffix
  std::string saved_path;  // the file actually written
  std::string base64_pdf;
  std::string esc_pos_text;
};
constexpr auto fields(const PdfExportDataDto*) {
  return record("PdfExportDataDto", field("filename", &PdfExportDataDto::filename),
                field("saved_path", &PdfExportDataDto::saved_path),
                field("base64_pdf", &PdfExportDataDto::base64_pdf),
                field("esc_pos_text", &PdfExportDataDto::esc_pos_text));
}

// Saves `pdf` under `base_name` (export folder, or `data_dir`'s pdf_tickets)
// and packs the page's record.
Outcome<PdfExportDataDto> save_pdf_export(const std::filesystem::path& data_dir, const std::string& base_name,
                                          const std::string& pdf, std::string text);

}  // namespace carbunex
