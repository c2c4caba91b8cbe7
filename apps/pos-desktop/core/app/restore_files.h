// The files a restore keeps in the data folder beside the store database:
// its staging files ("carbunex_restore_*", and the hidden temporary files
// they are written through), and the lock file whose claim lets only one
// restore run at a time, whichever process or thread asks. Start-up removes
// the staging files an interrupted restore left, unless a restore holds the
// claim right now.
#pragma once

#include <filesystem>
#include <optional>

#include "base/outcome.h"
#include "platform/file_lock.h"

namespace carbunex {

inline constexpr const char* kRestoreStagingPrefix = "carbunex_restore_";
inline constexpr const char* kRestoreLockFileName = "carbunex_restore.lock";
inline constexpr const char* kRestoreBusyText =
    "Ya hay una restauración de respaldo en curso. Espere a que termine e intente de nuevo.";

// The one claim of a data folder's restore; kRestoreBusyText while another
// restore holds it.
Outcome<platform::FileLock> claim_restore(const std::filesystem::path& data_dir);

// Staging files, their journals and hidden temporaries, for the restore
// that holds the claim.
void remove_restore_staging_files(const std::filesystem::path& data_dir);

// Removes what interrupted restores left in the data folder: staging files,
// their journals and the hidden temporary files they were written through.
// Does nothing while a restore holds the claim. Never the store file.
void remove_stale_restore_files(const std::filesystem::path& data_dir);

}  // namespace carbunex
