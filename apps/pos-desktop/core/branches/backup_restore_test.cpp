#include "branches/backup_restore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "app/open_database.h"
#include "branches/backup_export.h"
#include "branches/backup_test_support.h"
#include "db/schema.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::chrono::system_clock::time_point kMoment{std::chrono::seconds(1741064767)};

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A database image made by `sql` on a fresh file.
std::string image_from_sql(const fs::path& dir, std::string_view sql) {
  const fs::path p = dir / "imagen.db";
  {
    auto c = Connection::open(p.string());
    EXPECT_TRUE(c);
    auto r = c->exec(sql);
    EXPECT_TRUE(r) << r.error();
  }
  std::string bytes = file_text(p);
  fs::remove(p);
  return bytes;
}

Bytes seal_entries(const std::string& db_entry_name, const std::string& db_bytes, const SecretKey& key) {
  // The archive writer only knows the real entry name; another name is made
  // by replacing it in place (same length keeps the archive valid).
  auto archive = build_backup_archive(db_bytes, "{}");
  EXPECT_TRUE(archive);
  if (db_entry_name != kBackupDbEntry) {
    EXPECT_EQ(db_entry_name.size(), std::string_view(kBackupDbEntry).size());
    for (std::size_t at = archive->find(kBackupDbEntry); at != std::string::npos;
         at = archive->find(kBackupDbEntry, at + 1)) {
      archive->replace(at, db_entry_name.size(), db_entry_name);
    }
  }
  auto sealed = seal_backup(*archive, key);
  EXPECT_TRUE(sealed);
  return *sealed;
}

// The live store (this fixture's database) and a second installation whose
// backup is restored over it.
class BackupRestoreTest : public testing::StoreDbTest {
 protected:
  void SetUp() override {
    testing::StoreDbTest::SetUp();
    fix_clock(kMoment);
    testing::add_shop_rows(conn(), "LIVE");
    other_ = testing::open_test_db(other_dir_);
    ASSERT_NE(other_, nullptr);
    auto lock = other_->lock();
    ASSERT_TRUE(lock);
    testing::add_shop_rows(lock->conn(), "OTRA");
    // A table the program does not know travels too: the backup is the
    // whole file.
    ASSERT_TRUE(lock->conn().exec("CREATE TABLE notas_libres (t TEXT); INSERT INTO notas_libres VALUES ('ñandú');"));
    other_tables_ = testing::all_tables(lock->conn());
    auto written = write_encrypted_backup(Store{lock->conn(), *clock_}, out_.path() / "otra.krva", 1);
    ASSERT_TRUE(written) << written.error();
    backup_ = written->bytes;
  }

  Outcome<RestoreResult> restore(const Bytes& file) {
    return restore_backup_file(file, lock_->mutable_conn(), RestoreTarget{dir_.path()}, *clock_);
  }

  std::vector<std::string> data_files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::ScopedEnv no_key_{kPortableKeyEnvVar, std::nullopt};
  testing::TempDir other_dir_;
  testing::TempDir out_;
  std::unique_ptr<DbState> other_;
  testing::TableContents other_tables_;
  Bytes backup_;
};

TEST_F(BackupRestoreTest, RestoredDatabaseHoldsExactlyTheBackupsTables) {
  auto restored = restore(backup_);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(testing::all_tables(conn()), other_tables_);
  EXPECT_EQ(testing::query_count(conn(), "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(*conn().query_text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(*conn().query_text("PRAGMA integrity_check"), "ok");

  // The previous database stays beside it, whole; nothing else is left but
  // the restores' lock file, which stays for the next one.
  const std::string previous = "carbunex_pos_antes_de_restaurar_20250304_050607.db";
  EXPECT_EQ(restored->previous_copy, dir_.path() / previous);
  EXPECT_EQ(data_files(), (std::vector<std::string>{"carbunex_pos.db", "carbunex_pos.db-shm", "carbunex_pos.db-wal",
                                                    previous, kRestoreLockFileName}));
  {
    auto old = Connection::open(restored->previous_copy.string());
    ASSERT_TRUE(old);
    EXPECT_EQ(*old->query_text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(testing::query_column(*old, "SELECT key FROM sync_meta WHERE key LIKE 'nota_%'"),
              std::vector<std::string>{"nota_LIVE"});
  }
  // Writable as usual.
  EXPECT_TRUE(conn().execute("INSERT INTO sync_meta (key, value) VALUES ('despues', '1')"));
}

constexpr const char* kNotAStore =
    "El respaldo no contiene los datos de una tienda CARBUNEX (faltan sus tablas); no se restauró nada.";
constexpr const char* kNoOwner = "El respaldo no tiene ningún usuario dueño activo; no se restauró nada.";
constexpr const char* kActiveOwnerSql =
    "INSERT INTO users (full_name, role, pin_hash, active, created_at) VALUES "
    "('Dueña', 'owner', 'x', 1, '2020-01-01');";

// Every refused file leaves the live database as it was, open and usable,
// and no staging file behind.
TEST_F(BackupRestoreTest, RefusedBackupsLeaveTheLiveDatabaseUntouched) {
  const SecretKey key = default_portable_key();
  const std::string good_image = [&] {
    auto lock = other_->lock();
    return *snapshot_database_image(lock->conn());
  }();
  auto with = [](Bytes b, auto&& change) {
    change(b);
    return b;
  };
  const std::string not_ok_image = image_from_sql(
      out_.path(),
      "CREATE TABLE t (a TEXT, b TEXT); CREATE INDEX ta ON t (a); INSERT INTO t VALUES ('x', 'y'), ('z', 'w');"
      "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE INDEX ta ON t (b)' WHERE name = 'ta';");
  struct Case {
    const char* name;
    Bytes file;
    std::string message_start;
  };
  const Case cases[] = {
      {"17 bytes", Bytes(backup_.begin(), backup_.begin() + 17),
       "El archivo no es un respaldo válido de CARBUNEX (.krva)."},
      {"wrong magic", with(backup_, [](Bytes& b) { b[4] = '2'; }),
       "El archivo no es un respaldo válido de CARBUNEX (.krva)."},
      {"empty", Bytes{}, "El archivo no es un respaldo válido de CARBUNEX (.krva)."},
      {"18 bytes", Bytes(backup_.begin(), backup_.begin() + 18),
       "No se pudo descifrar el respaldo .krva (archivo dañado o alterado)."},
      {"32 bytes", Bytes(backup_.begin(), backup_.begin() + 32),
       "No se pudo descifrar el respaldo .krva (archivo dañado o alterado)."},
      {"truncated by one byte", Bytes(backup_.begin(), backup_.end() - 1),
       "No se pudo descifrar el respaldo .krva (archivo dañado o alterado)."},
      {"cut in half", Bytes(backup_.begin(), backup_.begin() + static_cast<long>(backup_.size() / 2)),
       "No se pudo descifrar el respaldo .krva (archivo dañado o alterado)."},
      {"nonce changed", with(backup_, [](Bytes& b) { b[5] ^= 1; }),
       "No se pudo descifrar el respaldo .krva (archivo dañado o alterado)."},
      {"ciphertext changed", with(backup_, [](Bytes& b) { b[b.size() / 2] ^= 0x80; }),
       "No se pudo descifrar el respaldo .krva (archivo dañado o alterado)."},
      {"tag changed", with(backup_, [](Bytes& b) { b.back() ^= 1; }),
       "No se pudo descifrar el respaldo .krva (archivo dañado o alterado)."},
      {"another key", seal_entries(kBackupDbEntry, good_image, sha256_key({})),
       "No se pudo descifrar el respaldo .krva (archivo dañado o alterado)."},
      {"not an archive", *seal_backup("esto no es un zip", key), "Archivo comprimido inválido: "},
      {"database under another name", seal_entries("datos/carbun.db", good_image, key),
       "El paquete .krva no contiene la base de datos."},
      {"entry that is no database", seal_entries(kBackupDbEntry, std::string(4096, 'x'), key),
       "La base de datos del respaldo está corrupta."},
      {"database failing its check", seal_entries(kBackupDbEntry, not_ok_image, key),
       "Falló la verificación de integridad del respaldo."},
      // Sound databases that are not a store would be migrated into a fresh
      // one with the first-run owner and nothing else.
      {"empty database", seal_entries(kBackupDbEntry, "", key), kNotAStore},
      {"another program's database", seal_entries(kBackupDbEntry, image_from_sql(out_.path(), "CREATE TABLE t (x);"), key),
       kNotAStore},
      {"store tables without users",
       seal_entries(kBackupDbEntry, image_from_sql(out_.path(), schema::kInitialBatch), key), kNoOwner},
      {"only an inactive owner and a supervisor",
       seal_entries(kBackupDbEntry,
                    image_from_sql(out_.path(),
                                   std::string(schema::kInitialBatch) +
                                       "INSERT INTO users (full_name, role, pin_hash, active, created_at) VALUES "
                                       "('Dueña', 'owner', 'x', 0, '2020-01-01'), "
                                       "('Supervisora', 'supervisor', 'x', 1, '2020-01-01');"),
                    key),
       kNoOwner},
  };
  const auto before = testing::all_tables(conn());
  const auto files_before = data_files();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto restored = restore(c.file);
    ASSERT_FALSE(restored);
    EXPECT_TRUE(restored.error().starts_with(c.message_start)) << restored.error();
    ASSERT_TRUE(conn().is_open());
    EXPECT_EQ(testing::all_tables(conn()), before);
    EXPECT_EQ(testing::query_count(conn(), "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(data_files(), files_before);
  }
}

// While another connection (another process, such as a main register's
// background service) has the file open, the file is not swapped under it.
TEST_F(BackupRestoreTest, RefusesToReplaceAFileAnotherConnectionHoldsOpen) {
  auto service = Connection::open(db().db_path().string());
  ASSERT_TRUE(service);
  ASSERT_TRUE(service->exec("PRAGMA journal_mode=WAL"));
  const auto before = testing::all_tables(conn());
  auto restored = restore(backup_);
  ASSERT_FALSE(restored);
  EXPECT_NE(restored.error().find("en uso por otro programa"), std::string::npos) << restored.error();
  ASSERT_TRUE(conn().is_open());
  EXPECT_EQ(testing::all_tables(conn()), before);
  EXPECT_EQ(testing::all_tables(*service), before);
  for (const auto& name : data_files()) EXPECT_FALSE(name.starts_with(kRestoreStagingPrefix)) << name;
}

// A backup of an older release comes back with every migration applied.
TEST_F(BackupRestoreTest, OlderSchemaIsMigratedBeforeItReplacesTheStore) {
  const std::string old_image =
      image_from_sql(out_.path(), std::string(schema::kInitialBatch) +
                                      "INSERT INTO app_audit_log (user_id, action, details, created_at) "
                                      "VALUES (NULL, 'VIEJO', 'antes', '2020-01-01');" +
                                      kActiveOwnerSql);
  auto restored = restore(seal_entries(kBackupDbEntry, old_image, default_portable_key()));
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(testing::query_column(conn(), "SELECT action FROM app_audit_log"), std::vector<std::string>{"VIEJO"});
  EXPECT_EQ(testing::query_count(conn(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'branches'"), 1);
  EXPECT_EQ(testing::query_count(conn(), "SELECT COUNT(*) FROM store_settings WHERE id = 1"), 1);
}

// A restore asked for while another runs (a second thread here; another
// process the same) is refused at once. The copy of the original data kept
// by the first is never replaced, also by a later restore in the same
// second.
TEST_F(BackupRestoreTest, OneRestoreAtATimeAndKeptCopiesAreNeverReplaced) {
  const auto original = testing::query_column(conn(), "SELECT key FROM sync_meta WHERE key LIKE 'nota_%'");
  ASSERT_EQ(original, std::vector<std::string>{"nota_LIVE"});
  std::optional<Outcome<RestoreResult>> second;
  auto first = restore_backup_file(backup_, lock_->mutable_conn(), RestoreTarget{dir_.path()}, *clock_,
                                   [&](RestoreStage s) {
                                     if (s != RestoreStage::staged) return;
                                     std::thread([&] {
                                       auto other = open_database_in(dir_.path(), *clock_);
                                       ASSERT_TRUE(other) << other.error();
                                       auto lock = (*other)->lock();
                                       second = restore_backup_file(backup_, lock->mutable_conn(),
                                                                    RestoreTarget{dir_.path()}, *clock_);
                                     }).join();
                                   });
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second.has_value());
  ASSERT_FALSE(*second);
  EXPECT_EQ(second->error(), kRestoreBusyText);
  EXPECT_EQ(testing::all_tables(conn()), other_tables_);

  // Another restore in the same second keeps its copy under another name.
  auto third = restore(backup_);
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(first->previous_copy.filename(), "carbunex_pos_antes_de_restaurar_20250304_050607.db");
  EXPECT_EQ(third->previous_copy.filename(), "carbunex_pos_antes_de_restaurar_20250304_050607_2.db");
  auto kept = Connection::open(first->previous_copy.string());
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept->query_text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(testing::query_column(*kept, "SELECT key FROM sync_meta WHERE key LIKE 'nota_%'"), original);
}

// The data folder on a small file system of its own, filled until the
// backup's copy no longer fits. A tmpfs needs no root inside a user
// namespace, which a child process makes for itself; the child answers in
// "key=value" lines. Where the system allows no user namespace the test is
// skipped.
constexpr int kNoNamespaceExit = 77;

bool write_proc_file(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

bool mount_small_tmpfs(const fs::path& at, const char* size) {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  (void)write_proc_file("/proc/self/setgroups", "deny");
  if (!write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")) return false;
  if (!write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) return false;
  (void)::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  return ::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
}

// Writes until the disk is full, then frees `spare` bytes again.
bool fill_disk(const fs::path& filler, std::size_t spare) {
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const std::string chunk(4096, 'x');
  off_t written = 0;
  for (;;) {
    ssize_t n = ::write(fd, chunk.data(), chunk.size());
    if (n <= 0) break;
    written += n;
  }
  const bool full = errno == ENOSPC;
  const off_t keep = written > static_cast<off_t>(spare) ? written - static_cast<off_t>(spare) : 0;
  const bool ok = full && ::ftruncate(fd, keep) == 0 && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Runs in the child: the report of a restore on the full disk, then of the
// same restore once there is room.
std::string restore_on_a_full_disk(const fs::path& mount_point, const Bytes& backup,
                                   const testing::TableContents& backup_tables) {
  std::string report;
  auto line = [&report](const std::string& key, const std::string& value) { report += key + "=" + value + "\n"; };
  const fs::path data = mount_point / "datos";
  fs::create_directories(data);
  auto state = open_database_in(data);
  if (!state) return "fault=" + state.error() + "\n";
  auto lock = (*state)->lock();
  if (!lock) return "fault=" + lock.error() + "\n";
  Connection& live = lock->mutable_conn();
  testing::add_shop_rows(live, "LIVE");
  const auto before = testing::all_tables(live);
  auto files = [&data] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto files_before = files();
  const fs::path filler = mount_point / "relleno";
  // Room for half the backup's database only.
  if (!fill_disk(filler, backup.size() / 2)) return "fault=the disk could not be filled\n";

  auto refused = restore_backup_file(backup, live, RestoreTarget{data}, system_clock());
  line("refused", refused ? "no" : "yes");
  line("message", refused ? std::string() : refused.error());
  line("open", live.is_open() ? "yes" : "no");
  line("unchanged", live.is_open() && testing::all_tables(live) == before ? "yes" : "no");
  line("files_unchanged", files() == files_before ? "yes" : "no");

  fs::remove(filler);
  auto restored = restore_backup_file(backup, live, RestoreTarget{data}, system_clock());
  line("later", restored ? "restored" : restored.error());
  line("later_is_backup", restored && testing::all_tables(live) == backup_tables ? "yes" : "no");
  return report;
}

// A restore on a full disk is refused with the store's full-disk message
// and changes nothing: the live store, open and as it was, and no file of
// the restore left in the data folder. Once there is room the same restore
// goes through.
TEST_F(BackupRestoreTest, AFullDiskRefusesTheRestoreAndChangesNothing) {
  testing::TempDir mount_point;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (!mount_small_tmpfs(mount_point.path(), "4m")) ::_exit(kNoNamespaceExit);
    const std::string report = restore_on_a_full_disk(mount_point.path(), backup_, other_tables_);
    const bool sent = ::write(pipe_fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    report.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoNamespaceExit) GTEST_SKIP() << "no user namespace for a small tmpfs here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(report,
            "refused=yes\n"
            "message=No hay espacio suficiente en el disco para guardar los cambios.\n"
            "open=yes\n"
            "unchanged=yes\n"
            "files_unchanged=yes\n"
            "later=restored\n"
            "later_is_backup=yes\n");
}

TEST_F(BackupRestoreTest, ReportsEveryStageInOrder) {
  std::vector<std::string> stages;
  auto restored = restore_backup_file(backup_, lock_->mutable_conn(), RestoreTarget{dir_.path()}, *clock_,
                                      [&](RestoreStage s) { stages.emplace_back(restore_stage_name(s)); });
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(stages, (std::vector<std::string>{"staged", "live_closed", "previous_kept", "replaced", "reopened"}));
}

}  // namespace
}  // namespace carbunex
