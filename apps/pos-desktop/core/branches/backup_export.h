// The portable encrypted backup of the whole store database (".krva"):
//   "KRVA1" | 12-byte random nonce | ChaCha20-Poly1305(ZIP archive) + tag
// under the portable key, with empty associated data. The archive holds
// "carbunex_pos.db" (a complete database image) and "metadata.json".
//
// The image is copied in one step (one read transaction) into memory, so
// other registers keep selling through the main register's service while
// it is taken and cannot make it start over; no plain copy of the store
// ever touches a shared temporary folder. The archive and its encryption
// are then streamed into a hidden file beside the target, which is renamed
// over it when complete; the live database and its -wal/-shm/-journal files
// are refused as the target.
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

// The live database "main" as one consistent image in memory: SQLite's
// online backup of every page in a single step. Released (and wiped) with
// the object.
class DatabaseImage {
 public:
  static Outcome<DatabaseImage> take(const Connection& live);
  DatabaseImage(DatabaseImage&&) noexcept = default;
  DatabaseImage& operator=(DatabaseImage&&) = delete;
  ~DatabaseImage();
  // The database file's bytes as the image holds them (journal marks of the
  // live file included); valid while the object lives.
  std::string_view bytes() const;

 private:
  explicit DatabaseImage(Connection memory) : memory_(std::move(memory)) {}
  Connection memory_;
};

// A copy of the image's bytes, marked as a rollback-journal database so it
// opens the same from memory and from a file.
Outcome<std::string> snapshot_database_image(const Connection& live);

// {"exported_at","note","product","schema"} written compactly.
std::string backup_metadata_json(std::chrono::system_clock::time_point now);

// The ZIP archive of the backup in memory: the image then the metadata,
// Deflate level 6, DOS time 1980-01-01 00:00, mode 100644. The export
// streams the same layout (zip_stream.h); this form builds test files.
Outcome<std::string> build_backup_archive(std::string_view db_image, std::string_view metadata_json);

// Encrypts an archive into a complete backup file with a fresh nonce.
Outcome<std::vector<std::uint8_t>> seal_backup(std::string_view archive, const SecretKey& key);

// Where the backup goes: the trimmed destination when it is not blank,
// else `default_folder` joined with the generated name. A destination that
// is an existing folder, or ends with a separator, is a folder: the
// generated name goes inside it. Refuses the live database file and its
// companions.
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
// "BACKUP_EXPORT" for `user_id`. The file's bytes are returned too when
// `keep_bytes` (the page downloads them); otherwise `bytes` stays empty.
Outcome<WrittenBackup> write_encrypted_backup(const Store& store, const std::filesystem::path& target,
                                              std::int64_t user_id, bool keep_bytes = true);

}  // namespace carbunex
