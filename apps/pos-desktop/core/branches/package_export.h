// Exporting a branch package as a file: which role may make which kind,
// the file name and summary of each kind, the export folder and the saving
// of the file. The bytes also go back as Base64 so the page can hand the
// package on itself.
//
// The package is built on the caller's store under the lock the caller
// holds; saving touches only the file system.
#pragma once

#include <cstdint>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "auth/roles.h"
#include "branches/branch_records.h"
#include "db/store.h"

namespace carbunex {

inline constexpr const char* kUnknownExportKindText = "Tipo de paquete desconocido.";
inline constexpr const char* kPickInitBranchText = "Seleccione la sucursal a inicializar.";
inline constexpr const char* kPickTargetBranchText = "Seleccione la sucursal destino.";

// A branch code as part of a file name: ASCII letters, digits, "-" and "_"
// kept, anything else (path separators and dots included) "_". Codes can
// come from a package made elsewhere.
std::string package_file_component(std::string_view code);

// Downloads, else Documents, else the data folder's "pdf_tickets".
std::filesystem::path default_export_folder(const std::filesystem::path& data_dir);

// Saves the bytes under `file_name` in the export folder (created when
// missing). A name already taken gets "_HHMMSS" (UTC) before ".cbxsync".
// The file appears whole or not at all. The path written, or the system's
// text when the file could not be written.
Outcome<std::filesystem::path> package_output_path(const std::filesystem::path& data_dir, std::string_view file_name,
                                                   std::string_view bytes,
                                                   std::chrono::system_clock::time_point now);

// The whole export. `user` already passed the command's guard (owner,
// supervisor or cashier); the kind's own role comes first, then its branch.
// A file that cannot be saved does not lose the package: the result then
// has an empty saved_path, a summary that says why, and the Base64 all the
// same.
Outcome<ExportPackageDto> export_branch_package(const Store& store, const ActiveUser& user,
                                                const std::filesystem::path& data_dir, const std::string& kind,
                                                std::optional<std::int64_t> branch_id);

}  // namespace carbunex
