// The portable encrypted backup of the whole store database (".krva"):
//   "KRVA1" | 12-byte random nonce | ChaCha20-Poly1305(ZIP archive) + tag
// under the portable key, with empty associated data. The archive holds
// "carbunex_pos.db" (a complete database image) and "metadata.json".
//
// The image is taken with SQLite's online backup into an in-memory database
// and serialized from there, so no plain copy of the store ever touches a
// shared temporary folder. The file is written through a temporary file in
// its own folder and renamed over the target, and the live database and its
// -wal/-shm/-journal files are refused as the target.
//
// Callers hold the store lock (the Store's connection) for the whole export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/outcome.h"
#include "branches/portable_key.h"
#include "db/store.h"

namespace carbunex {

inline constexpr std::string_view kBackupMagic = "KRVA1";
inline constexpr const char* kBackupDbEntry = "carbunex_pos.db";
inline constexpr const char* kBackupMetadataEntry = "metadata.json";

// "carbunex_respaldo_{%Y%m%d_%H%M%S}.krva" in UTC.
std::string backup_file_name(std::chrono::system_clock::time_point now);

// The database as one consistent byte image: online backup of "main" into
// memory (100 pages per step, busy steps retried), then serialized. The
// image is marked as a rollback-journal database so it opens the same from
// memory and from a file.
Outcome<std::string> snapshot_database_image(const Connection& live);

// {"exported_at","note","product","schema"} written compactly.
std::string backup_metadata_json(std::chrono::system_clock::time_point now);

// The ZIP archive of the backup: the image then the metadata, Deflate level
// 6, DOS time 1980-01-01 00:00, mode 100644.
Outcome<std::string> build_backup_archive(std::string_view db_image, std::string_view metadata_json);

// SQLite's online backup of database "main" of `from` onto "main" of `to`,
// 100 pages per step, a 5 ms pause after a step with more to do or a busy
// or locked step (bounded: a copy kept busy for about ten seconds fails).
// Not starting is the database's text; failing midway is
// `failure_prefix` + the database's text. An unfinished copy is rolled
// back by SQLite, leaving `to` as it was.
Done online_copy(const Connection& from, const Connection& to, std::string_view failure_prefix);

// Encrypts an archive into a complete backup file with a fresh nonce.
Outcome<std::vector<std::uint8_t>> seal_backup(std::string_view archive, const SecretKey& key);

// Where the backup goes: the trimmed destination when it is not blank,
// else `default_folder` joined with the generated name. Refuses the live
// database file and its companions, and a folder.
Outcome<std::filesystem::path> backup_target_path(const std::optional<std::string>& destination,
                                                  const std::filesystem::path& default_folder,
                                                  const std::filesystem::path& live_db_path,
                                                  std::chrono::system_clock::time_point now);

struct WrittenBackup {
  std::string filename;
  std::string saved_path;
  std::vector<std::uint8_t> bytes;
};

// The whole export: snapshot, archive, encryption with the store's portable
// key, atomic write at `target` (parent folders created), and the audit row
// "BACKUP_EXPORT" for `user_id`.
Outcome<WrittenBackup> write_encrypted_backup(const Store& store, const std::filesystem::path& target,
                                              std::int64_t user_id);

}  // namespace carbunex
