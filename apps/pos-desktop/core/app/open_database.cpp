#include "app/open_database.h"

#include "app/app_folders.h"
#include "app/restore_files.h"
#include "db/migrations.h"

namespace carbunex {

Outcome<std::unique_ptr<DbState>> open_database_in(const std::filesystem::path& data_dir, const Clock& clock) {
  std::filesystem::path db_path = data_dir / kStoreDbFileName;
  // A restore killed midway leaves its staging copy of a whole store.
  remove_stale_restore_files(data_dir);
  auto conn = Connection::open(db_path.string());
  if (!conn) return fail("Error abriendo SQLite: " + conn.error());
  // The window and the background service of a main register hold the same
  // file; the write-ahead log lets both read while one writes.
  if (auto r = conn->exec("PRAGMA journal_mode=WAL"); !r) return fail(r.error());
  // Savepoints and sorts stay in memory (bulk import takes one savepoint per
  // row); commits stay fully synchronous, so a confirmed sale survives a
  // power cut.
  if (auto r = conn->exec("PRAGMA temp_store=MEMORY"); !r) return fail(r.error());
  // Reports read a year of sales at a time; reading pages through a memory
  // map spares a system call and a copy per page. Writes still go through
  // the journal as before, so durability is unchanged.
  if (auto r = conn->exec("PRAGMA mmap_size=268435456"); !r) return fail(r.error());
  if (auto r = migrate_database(*conn, clock); !r) return fail(r.error());
  return std::make_unique<DbState>(std::move(db_path), data_dir, std::move(*conn));
}

Outcome<std::unique_ptr<DbState>> open_database_in(const std::filesystem::path& data_dir) {
  return open_database_in(data_dir, system_clock());
}

Outcome<std::unique_ptr<DbState>> open_app_database() {
  auto dir = app_data_dir();
  if (!dir) return fail(dir.error());
  return open_database_in(*dir, system_clock());
}

}  // namespace carbunex
