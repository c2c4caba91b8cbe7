// Saving a PDF in the export folder (the user's Downloads, else Documents,
// else the data folder's pdf_tickets) under a name that is never reused:
// "name.pdf", else "name_2.pdf" ... "name_999.pdf". The file appears whole
// or not at all, and an existing file is never overwritten. Then the file
// is opened in the default viewer. Any thread may call; two savers racing
// for one name both succeed under different names.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/outcome.h"

namespace carbunex {

// ASCII letters, digits and "-" kept; every other character becomes "_".
std::string sanitize_file_name(std::string_view base);

// Downloads, else Documents, else <data folder>/pdf_tickets (not created).
std::filesystem::path pdf_export_folder(const std::filesystem::path& data_dir);

// The saved path; the folder is created when missing.
Outcome<std::filesystem::path> save_pdf_file(const std::filesystem::path& data_dir, std::string_view base_name,
                                             std::string_view pdf_bytes);

}  // namespace carbunex
