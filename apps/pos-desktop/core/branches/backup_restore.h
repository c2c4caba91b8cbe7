// Restoring the store database from a ".krva" backup. The file is
// decrypted and unpacked in memory, the database image is checked with
// SQLite's integrity check in memory, then written to a staging file in the
// data folder and brought to the current schema there. Only when all of
// that succeeded is the live database replaced, by closing the live
// connection and renaming the staging file over the store file; a hard link
// (else a copy) of the previous file stays in the data folder under
// "carbunex_pos_antes_de_restaurar_{%Y%m%d_%H%M%S}.db" ("_2", "_3", ... when
// that name is taken: a kept copy is never replaced). One restore runs at a
// time per data folder (claim_restore).
//
// What must hold: at every instant the store file is either the whole old
// database (its write-ahead log checkpointed into it) or the whole new one,
// and no -wal/-shm of the old file can ever be applied to the new one, so a
// process killed at any point of a restore leaves one or the other. The
// replacement refuses to run while another connection (another process)
// still has the file open.
//
// The caller holds the store lock for the whole restore and stops any other
// process using the file first (the main register's background service).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "base/clock.h"
#include "app/restore_files.h"
#include "base/outcome.h"
#include "branches/portable_key.h"
#include "db/sqlite.h"

namespace carbunex {

inline constexpr const char* kPreviousDbPrefix = "carbunex_pos_antes_de_restaurar_";

// The points a restore passes, reported as it passes them (a test stops a
// child process at each one).
enum class RestoreStage {
  staged,         // decrypted, checked, written and migrated; live untouched
  live_closed,    // live connection checkpointed and closed
  previous_kept,  // the previous database linked or copied aside
  replaced,       // staging file renamed over the store file
  reopened,       // live connection open on the restored database
};
std::string_view restore_stage_name(RestoreStage stage);

// Steps 1 to 5 and the integrity check: the database image inside a backup
// file, or the message of the first check that fails.
Outcome<std::string> unpack_backup_database(std::span<const std::uint8_t> file, const SecretKey& key);

// The store file "carbunex_pos.db" of a data folder; the connection is
// reopened on it the way the program always opens it.
struct RestoreTarget {
  std::filesystem::path data_dir;
};

struct RestoreResult {
  std::filesystem::path previous_copy;  // where the old database was kept
};

// A backup's database written and migrated in a staging file of the data
// folder, ready to take the store file's place. Removes the staging file
// when dropped unused.
class StagedRestore {
 public:
  explicit StagedRestore(std::filesystem::path path) : path_(std::move(path)) {}
  StagedRestore(StagedRestore&& o) noexcept : path_(std::exchange(o.path_, {})) {}
  StagedRestore& operator=(StagedRestore&&) = delete;
  StagedRestore(const StagedRestore&) = delete;
  ~StagedRestore();
  const std::filesystem::path& path() const { return path_; }
  void consumed() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

// Up to "staged": unpack, check (integrity, the store's tables, an active
// owner), write and migrate the staging file. The live database is only
// read (for the portable key). The caller holds the restore claim
// (claim_restore) until the staged file is in place or dropped.
Outcome<StagedRestore> stage_backup_file(std::span<const std::uint8_t> file, const Connection& live,
                                         const RestoreTarget& target, const Clock& clock);

// From "live_closed" on: swaps the staging file in. On failure before the
// rename the live connection is open on the old database again.
Outcome<RestoreResult> replace_with_staged(StagedRestore staged, Connection& live, const RestoreTarget& target,
                                           const Clock& clock,
                                           const std::function<void(RestoreStage)>& on_stage = nullptr);

// Both in one, under the data folder's restore claim (a second restore
// meanwhile gets kRestoreBusyText): the database behind `live` replaced by
// the backup's.
Outcome<RestoreResult> restore_backup_file(std::span<const std::uint8_t> file, Connection& live,
                                           const RestoreTarget& target, const Clock& clock,
                                           const std::function<void(RestoreStage)>& on_stage = nullptr);

}  // namespace carbunex
