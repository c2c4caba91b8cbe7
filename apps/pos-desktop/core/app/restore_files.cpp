/*
 * Guards restores with a lock file in the data folder and clears staging files. claim_restore
 * hands the held lock to the caller, or gives kRestoreBusyText when another holder has it.
 * remove_stale_restore_files tries the same claim and deletes files only when it gets it; its
 * claim is released as soon as the function returns.
 */
#include "app/restore_files.h"

#include <string>
#include <system_error>
#include <vector>

namespace carbunex {
namespace fs = std::filesystem;

Outcome<platform::FileLock> claim_restore(const fs::path& data_dir) {
  auto claim = platform::FileLock::try_claim(data_dir / kRestoreLockFileName);
  if (!claim) return fail(claim.error());
  // A claim that is empty but has no error means the lock is held elsewhere.
  if (!*claim) return fail(kRestoreBusyText);
  return std::move(**claim);
}

void remove_restore_staging_files(const fs::path& data_dir) {
  const std::string hidden = std::string(".") + kRestoreStagingPrefix;
  std::vector<fs::path> found;
  std::error_code ec;
  // With the error_code form, a missing or unreadable folder yields no entries instead of
  // throwing.
  for (const auto& entry : fs::directory_iterator(data_dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(kRestoreStagingPrefix) || name.starts_with(hidden)) found.push_back(entry.path());
  }
  // The files are collected first and removed afterwards, so the folder does not change while it
  // is being iterated.
  for (const auto& path : found) fs::remove(path, ec);
}

void remove_stale_restore_files(const fs::path& data_dir) {
  auto claim = platform::FileLock::try_claim(data_dir / kRestoreLockFileName);
  if (!claim || !*claim) return;  // a restore is running: its files are not stale
  remove_restore_staging_files(data_dir);
}

}  // namespace carbunex
