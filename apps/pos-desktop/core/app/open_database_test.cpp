/*
 * Checks that open_database_in creates the store file under the name kStoreDbFileName in the
 * folder it is given and puts it in WAL mode, that two handles on one file see each other's
 * writes, and that failures carry SQLite's text. It also checks that open_app_database places the
 * file under LOCALAPPDATA/CARBUNEX/data. Each test points LOCALAPPDATA at its own temporary
 * folder.
 */
#include "app/open_database.h"

#include <gtest/gtest.h>

#include <fstream>

#include "db/test_support.h"

namespace carbunex {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(OpenDatabase, CreatesTheStoreFileInTheDataFolder) {
  TempDir dir;
  ScopedEnv home("LOCALAPPDATA", dir.path().string());
  auto db = open_database_in(dir.path(), system_clock());
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ((*db)->db_path(), dir.path() / "carbunex_pos.db");
  EXPECT_EQ((*db)->data_dir(), dir.path());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "carbunex_pos.db"));
  auto lock = (*db)->lock();
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock->conn().query_text("PRAGMA journal_mode"), "wal");
}

TEST(OpenDatabase, TwoHoldersOfOneFileBothWork) {
  // The window and the background service of a main register share the file.
  TempDir dir;
  ScopedEnv home("LOCALAPPDATA", dir.path().string());
  auto first = open_database_in(dir.path(), system_clock());
  ASSERT_TRUE(first) << first.error();
  auto second = open_database_in(dir.path(), system_clock());
  ASSERT_TRUE(second) << second.error();
  {
    auto lock = (*first)->lock();
    ASSERT_TRUE(lock->conn().execute("UPDATE store_settings SET store_name = 'Compartida'"));
  }
  auto lock = (*second)->lock();
  EXPECT_EQ(lock->conn().query_text("SELECT store_name FROM store_settings"), "Compartida");
  // The second open ran the migrations again on a file that was already seeded, and there is still
  // one user row.
  EXPECT_EQ(testing::query_count(lock->conn(), "SELECT COUNT(*) FROM users"), 1);
}

TEST(OpenDatabase, ReportsWhatWentWrong) {
  TempDir dir;
  ScopedEnv home("LOCALAPPDATA", dir.path().string());
  auto missing = open_database_in(dir.path() / "no-such-folder", system_clock());
  ASSERT_FALSE(missing);
  // Only a failure of Connection::open gets the "Error abriendo SQLite" prefix.
  EXPECT_EQ(missing.error(), "Error abriendo SQLite: unable to open database file");

  // Opening this file succeeds; a later step fails, and open_database_in passes SQLite's text on
  // without the prefix.
  std::ofstream(dir.path() / "carbunex_pos.db") << std::string(4096, 'x');
  auto garbage = open_database_in(dir.path(), system_clock());
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error(), "file is not a database");
}

TEST(OpenDatabase, AppDatabaseLivesUnderLocalAppData) {
  TempDir dir;
  ScopedEnv home("LOCALAPPDATA", dir.path().string());
  auto db = open_app_database();
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ((*db)->db_path(), dir.path() / "CARBUNEX" / "data" / "carbunex_pos.db");
}

}  // namespace
}  // namespace carbunex
