/*
 * Saves the bytes through save_pdf_file and passes on any failure, then packs the plain download
 * name, the written path, the Base64 bytes and the text.
 */
#include "documents/pdf_export.h"

#include "base/base64.h"
#include "documents/pdf_save.h"

namespace carbunex {

Outcome<PdfExportDataDto> save_pdf_export(const std::filesystem::path& data_dir, const std::string& base_name,
                                          const std::string& pdf, std::string text) {
  auto path = save_pdf_file(data_dir, base_name, pdf);
  if (!path) return fail(path.error());
  return PdfExportDataDto{base_name + ".pdf", path->string(), base64_encode(pdf), std::move(text)};
}

}  // namespace carbunex
