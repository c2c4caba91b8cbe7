/*
 * Resolves the export folder, creates it, and writes the bytes once through an atomic writer under
 * a fixed name. It then tries candidate names in order until commit_if_absent places the file. The
 * base name is sanitized before any candidate is built, so every suffix shares one stem.
 */
#include "documents/pdf_save.h"

#include "base/file_errors.h"
#include "platform/folders.h"
#include "platform/open_file.h"

namespace carbunex {

namespace fs = std::filesystem;

std::string sanitize_file_name(std::string_view base) {
  std::string out;
  out.reserve(base.size());
  // Characters, not bytes: an accented letter is one "_".
  for (std::size_t i = 0; i < base.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(base[i]);
    // A byte of the form 10xxxxxx continues a multibyte character whose lead byte already failed
    // the keep test and became one "_", so 0xC3 0xB1 yields a single "_".
    if ((c & 0xC0) == 0x80) continue;  // continuation byte of a character already replaced
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    out.push_back(keep ? static_cast<char>(c) : '_');
  }
  return out;
}

fs::path pdf_export_folder(const fs::path& data_dir) {
  if (auto d = platform::downloads_dir()) return *d;
  if (auto d = platform::documents_dir()) return *d;
  return data_dir / "pdf_tickets";
}

Outcome<fs::path> save_pdf_file(const fs::path& data_dir, std::string_view base_name, std::string_view pdf_bytes) {
  const fs::path folder = pdf_export_folder(data_dir);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("No se pudo preparar carpeta de PDF: " + file_error_reason(ec) + ".");

  const std::string base = sanitize_file_name(base_name);
  // Written whole under a short hidden name first (a long name still fits),
  // then given the first free name.
  auto file = platform::AtomicFileWriter::open(folder / "carbunex-pdf");
  if (!file) return fail("No se pudo crear PDF en " + (folder / (base + ".pdf")).string() + ": " + file.error());
  if (auto w = file->write(pdf_bytes); !w) return fail("No se pudo escribir PDF: " + w.error());
  if (auto f = file->flush(); !f) return fail("No se pudo escribir PDF: " + f.error());

  // A false result tries the next candidate and an error stops the search; with name.pdf and
  // name_2.pdf present, the file lands at name_3.pdf.
  for (int n = 1; n <= 999; ++n) {
    fs::path target = folder / (n == 1 ? base + ".pdf" : base + "_" + std::to_string(n) + ".pdf");
    auto placed = file->commit_if_absent(target);
    if (!placed) return fail("No se pudo crear PDF en " + target.string() + ": " + placed.error());
    if (*placed) {
      platform::open_with_default_viewer(target);
      return target;
    }
  }
  return fail("No se pudo crear PDF en " + (folder / (base + ".pdf")).string() +
              ": ya existen todos los nombres libres (hasta _999).");
}

}  // namespace carbunex
