/*
 * Tests the encrypted backup against a test store whose clock is fixed at one instant and which
 * holds one shop's rows: the file layout, the ZIP entries with their fixed time and mode, the
 * restored database's integrity and rows, the key used, how the target path is chosen or refused,
 * replacing an existing file, and exporting while another connection keeps writing. read_zip and
 * decrypt undo the archive and the cipher so each test can check the layers one by one.
 */
#include "branches/backup_export.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/wait_test_support.h"
#include "branches/backup_test_support.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 2025-03-04 05:06:07 UTC
constexpr std::chrono::system_clock::time_point kMoment{std::chrono::seconds(1741064767)};

// One archive entry: its name and full uncompressed bytes, kept in archive order.
struct ZipEntry {
  std::string name;
  std::string bytes;
};

// Opens the archive from memory read-only and, while listing entries, expects each to be Deflate
// with Unix mode 100644, so every test that reads a backup also checks those fields.
std::vector<ZipEntry> read_zip(const std::string& archive) {
  std::vector<ZipEntry> out;
  zip_error_t err;
  zip_error_init(&err);
  // With the last argument 0 the source only borrows the string's bytes and never frees them.
  zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &err);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (z == nullptr) {
    ADD_FAILURE() << zip_error_strerror(&err);
    // A source the archive did not take over is freed here; on success zip_discard frees it with
    // the archive.
    zip_source_free(src);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    EXPECT_EQ(zip_fread(f, bytes.data(), bytes.size()), static_cast<zip_int64_t>(st.size));
    zip_fclose(f);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(z, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes);
    EXPECT_EQ(opsys, ZIP_OPSYS_UNIX);
    EXPECT_EQ(attributes >> 16, 0100644u);
    out.push_back({st.name, std::move(bytes)});
  }
  zip_discard(z);
  return out;
}

std::string decrypt(const std::vector<std::uint8_t>& file, const SecretKey& key) {
  // 33 is the 5-byte magic, the 12-byte nonce and the 16-byte tag; the nonce starts at byte 5 and
  // the ciphertext at byte 17.
  std::string plain(file.size() - 33, '\0');
  unsigned long long len = 0;
  EXPECT_EQ(crypto_aead_chacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &len, nullptr,
                                                      file.data() + 17, file.size() - 17, nullptr, 0,
                                                      file.data() + 5, key.data()),
            0);
  return plain;
}

class BackupExportTest : public testing::StoreDbTest {
 protected:
  // The fixed clock makes the generated name and exported_at predictable; the shop rows give the
  // export data to carry.
  void SetUp() override {
    testing::StoreDbTest::SetUp();
    fix_clock(kMoment);
    testing::add_shop_rows(conn(), "A");
  }
  // Unsets the portable-key variable for each test, so the store seals with the default key unless
  // a test sets its own.
  testing::ScopedEnv no_key_{kPortableKeyEnvVar, std::nullopt};
  testing::TempDir out_;
};

// The file is magic, nonce and the sealed archive; inside are the database
// (complete, checked, with this store's rows) and the metadata, in order.
TEST_F(BackupExportTest, WritesTheDocumentedFormat) {
  // The tables are read before the export, which adds its audit row afterwards.
  const auto before = testing::all_tables(conn());
  const fs::path target = out_.path() / "nueva" / "carpeta" / "respaldo.krva";
  auto written = write_encrypted_backup(store(), target, 1);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->filename, "respaldo.krva");
  EXPECT_EQ(written->saved_path, target.string());
  EXPECT_EQ(testing::read_bytes(target), written->bytes);
  // Nothing but the file in its folder: the temporary file was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

  const auto& file = written->bytes;
  ASSERT_GT(file.size(), 33u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 5), "KRVA1");
  const std::string archive = decrypt(file, default_portable_key());
  EXPECT_EQ(file.size(), archive.size() + 33);
  // DOS time 0 and date 0x0021 (1980-01-01) in the first local header.
  ASSERT_GT(archive.size(), 14u);
  // The archive begins with the local file header signature, so the first entry starts at byte 0.
  EXPECT_EQ(archive.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(archive.substr(10, 4), std::string("\x00\x00\x21\x00", 4));

  auto entries = read_zip(archive);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "carbunex_pos.db");
  EXPECT_EQ(entries[1].name, "metadata.json");
  // Keys come out sorted and without spaces, so the metadata can be compared byte for byte.
  EXPECT_EQ(entries[1].bytes,
            R"({"exported_at":"2025-03-04T05:06:07+00:00","note":"Paquete portátil de datos de CARBUNEX POS )"
            R"((respaldo cifrado).","product":"CARBUNEX","schema":1})");

  const fs::path copy = out_.path() / "copia.db";
  {
    // The inner block closes the stream, flushing the file before SQLite opens it.
    std::ofstream(copy, std::ios::binary) << entries[0].bytes;
  }
  auto opened = Connection::open(copy.string());
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened->query_text("PRAGMA integrity_check"), "ok");
  // delete shows that the rewritten header bytes made the copy open as a rollback-journal
  // database.
  EXPECT_EQ(*opened->query_text("PRAGMA journal_mode"), "delete");
  EXPECT_EQ(testing::all_tables(*opened), before);

  // The export is recorded after the copy was taken.
  EXPECT_EQ(testing::query_column(conn(), "SELECT details FROM app_audit_log WHERE action = 'BACKUP_EXPORT'"),
            std::vector<std::string>{"Respaldo cifrado: " + target.string()});
}

TEST_F(BackupExportTest, TwoBackupsOfTheSameDataDifferAfterTheMagic) {
  auto a = write_encrypted_backup(store(), out_.path() / "a.krva", 1);
  auto b = write_encrypted_backup(store(), out_.path() / "b.krva", 1);
  ASSERT_TRUE(a && b);
  // The first 5 bytes, the magic, match; the next 12, the nonce, differ, and with them the whole
  // files.
  EXPECT_TRUE(std::equal(a->bytes.begin(), a->bytes.begin() + 5, b->bytes.begin()));
  EXPECT_NE(std::vector<std::uint8_t>(a->bytes.begin() + 5, a->bytes.begin() + 17),
            std::vector<std::uint8_t>(b->bytes.begin() + 5, b->bytes.begin() + 17));
  EXPECT_NE(a->bytes, b->bytes);
}

// A store with its own portable key seals with it; the default no longer
// opens the file.
TEST_F(BackupExportTest, SealsWithTheStoresOwnKeyWhenOneIsSet) {
  // 64 hex digits make a 32-byte key.
  const std::string hex(64, '7');
  testing::ScopedEnv key{kPortableKeyEnvVar, hex};
  auto written = write_encrypted_backup(store(), out_.path() / "propia.krva", 1);
  ASSERT_TRUE(written);
  const auto& f = written->bytes;
  std::string plain(f.size() - 33, '\0');
  unsigned long long len = 0;
  // Under the default key the tag does not verify, so decryption must fail.
  EXPECT_NE(crypto_aead_chacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &len, nullptr,
                                                      f.data() + 17, f.size() - 17, nullptr, 0, f.data() + 5,
                                                      default_portable_key().data()),
            0);
  EXPECT_FALSE(read_zip(decrypt(f, *portable_key_from_hex(hex))).empty());
}

TEST_F(BackupExportTest, ChoosesTheTargetAndRefusesTheLiveDatabase) {
  const fs::path live = db().db_path();
  const fs::path folder = out_.path() / "Descargas";
  struct Case {
    const char* name;
    std::optional<std::string> destination;
    std::optional<fs::path> expected;  // none: refused
  };
  // The later cases cover a path spelled through '.', which only the resolved comparison catches,
  // and folders given with and without a trailing separator, with surrounding spaces trimmed.
  const Case cases[] = {
      {"none", std::nullopt, folder / "carbunex_respaldo_20250304_050607.krva"},
      {"blank", std::string(" \t "), folder / "carbunex_respaldo_20250304_050607.krva"},
      {"trimmed path", "  " + (out_.path() / "x" / "mio.krva").string() + "\n", out_.path() / "x" / "mio.krva"},
      {"any extension", (out_.path() / "mio.bin").string(), out_.path() / "mio.bin"},
      {"the live database", live.string(), std::nullopt},
      {"its log", live.string() + "-wal", std::nullopt},
      {"its shared memory", live.string() + "-shm", std::nullopt},
      {"its rollback journal", live.string() + "-journal", std::nullopt},
      {"the live database by another spelling",
       (live.parent_path() / "." / live.filename()).string(), std::nullopt},
      {"an existing folder", out_.path().string(), out_.path() / "carbunex_respaldo_20250304_050607.krva"},
      {"a folder to be made", (out_.path() / "nueva").string() + "/",
       out_.path() / "nueva" / "carbunex_respaldo_20250304_050607.krva"},
      {"an existing folder with its separator", " " + out_.path().string() + "/ ",
       out_.path() / "carbunex_respaldo_20250304_050607.krva"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = backup_target_path(c.destination, folder, live, kMoment);
    if (c.expected) {
      ASSERT_TRUE(target) << target.error();
      EXPECT_EQ(*target, *c.expected);
    } else {
      EXPECT_FALSE(target);
    }
  }
  // A refusal carries the message shown to the user.
  EXPECT_EQ(backup_target_path(live.string(), folder, live, kMoment).error(),
            "El respaldo no puede guardarse sobre la base de datos en uso; elija otro archivo.");
}

TEST_F(BackupExportTest, ReplacesAnExistingFileAndReportsAFolderItCannotMake) {
  const fs::path target = out_.path() / "r.krva";
  // A file already at the target is replaced by the backup's bytes.
  std::ofstream(target) << "viejo";
  auto written = write_encrypted_backup(store(), target, 1);
  ASSERT_TRUE(written);
  EXPECT_EQ(testing::read_bytes(target), written->bytes);

  std::ofstream(out_.path() / "archivo") << "x";
  // A regular file where a parent folder should be makes creating the folders fail, and that
  // reaches the caller as an error.
  auto blocked = write_encrypted_backup(store(), out_.path() / "archivo" / "r.krva", 1);
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().empty());
}

// Another connection (a register selling through the main register's
// service) commits all the time; the export still finishes, with the rows
// of one moment.
TEST_F(BackupExportTest, FinishesWhileAnotherConnectionKeepsWriting) {
  // 400 blobs of 8000 bytes make about 3.2 MB of data, so a copy that restarted on every commit
  // would take long enough to notice.
  ASSERT_TRUE(conn().exec("CREATE TABLE relleno (b BLOB);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                          "INSERT INTO relleno SELECT randomblob(8000) FROM n;"
                          "CREATE TABLE ventas_otra_caja (i INTEGER);"));
  // The writer commits every millisecond or so, as a busy register would at
  // most; a copy restarted by every commit would still be running when the
  // writer gives up, a copy taken in one read is done long before.
  constexpr int kMaxWrites = 20000;
  std::atomic<bool> exported{false};
  std::atomic<int> writes{0};
  std::atomic<int> writes_when_done{-1};
  std::thread other([&] {
    auto c = Connection::open(db().db_path().string());
    ASSERT_TRUE(c);
    // The writer waits up to 5 seconds for locks instead of failing while the export reads.
    ASSERT_TRUE(c->exec("PRAGMA busy_timeout=5000"));
    while (!exported && writes < kMaxWrites) {
      ASSERT_TRUE(c->execute("INSERT INTO ventas_otra_caja VALUES (?1)", {std::int64_t{writes}}));
      ++writes;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The export starts only after three committed rows, so writes are already in progress.
  const bool writing = testing::wait_until([&] { return writes >= 3; }, std::chrono::seconds(30),
                                           std::chrono::milliseconds(1));
  if (!writing) {
    // The writer is stopped and joined before failing, so the thread is never left running.
    exported = true;
    other.join();
    FAIL() << "the other connection committed only " << writes.load() << " rows in 30 s";
  }
  const int before = writes;
  auto written = write_encrypted_backup(store(), out_.path() / "mientras.krva", 1);
  // Read before exported is set, so it is an upper bound on the rows the image could hold.
  writes_when_done = writes.load();
  exported = true;
  other.join();
  ASSERT_TRUE(written) << written.error();
  // Staying under kMaxWrites shows the export finished while the writer was still going, not after
  // it gave up.
  EXPECT_LT(writes_when_done.load(), kMaxWrites);

  auto entries = read_zip(decrypt(written->bytes, default_portable_key()));
  ASSERT_EQ(entries.size(), 2u);
  const fs::path copy = out_.path() / "copia.db";
  std::ofstream(copy, std::ios::binary) << entries[0].bytes;
  auto opened = Connection::open(copy.string());
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened->query_text("PRAGMA integrity_check"), "ok");
  const auto sold = testing::query_count(*opened, "SELECT COUNT(*) FROM ventas_otra_caja");
  // The image holds every row committed before the export began and no more than were committed
  // when it ended.
  EXPECT_GE(sold, before);
  EXPECT_LE(sold, writes_when_done.load());
  // All 400 filler rows come through the copy.
  EXPECT_EQ(testing::query_count(*opened, "SELECT COUNT(*) FROM relleno"), 400);
}

TEST(BackupNamesTest, FileNameUsesTheUtcSecond) {
  // The 999 ms past the second are dropped, not rounded up.
  EXPECT_EQ(backup_file_name(kMoment + 999ms), "carbunex_respaldo_20250304_050607.krva");
}

}  // namespace
}  // namespace carbunex
