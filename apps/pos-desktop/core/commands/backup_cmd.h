// The backup commands: export the whole store as an encrypted ".krva" file
// (its path, or its path and bytes for the page) and restore one over this
// machine's database. They always run on this machine, never on a main
// register; a secondary register is refused. The descriptors are
// backup_commands() (command_groups.h).
#pragma once

#include <string>

#include "base/record.h"

namespace carbunex {

// Result of export_encrypted_backup_data.
struct BackupExportDataDto {
  std::string filename;
  std::string saved_path;
  std::string base64_data;
};
constexpr auto fields(const BackupExportDataDto*) {
  return record("BackupExportDataDto", field("filename", &BackupExportDataDto::filename),
                field("saved_path", &BackupExportDataDto::saved_path),
                field("base64_data", &BackupExportDataDto::base64_data));
}

inline constexpr const char* kBackupFromClientText =
    "El respaldo de la tienda debe realizarse desde la Caja Principal (Servidor).";
inline constexpr const char* kRestoreFromClientText =
    "La restauración de respaldos debe realizarse desde la Caja Principal (Servidor).";
inline constexpr const char* kRestoreDoneText = "Datos migrados correctamente.";

}  // namespace carbunex
