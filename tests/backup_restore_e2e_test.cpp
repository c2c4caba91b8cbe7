// A restore killed at any point, in a process of its own, leaves the store
// file holding either the whole old database or the whole new one. The
// child is the small backup_restore_child program (never this test binary);
// it stops at a named stage and is killed there with SIGKILL.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "app/open_database.h"
#include "branches/backup_export.h"
#include "branches/backup_restore.h"
#include "branches/backup_test_support.h"
#include "db/test_support.h"
#include "support/carbunex_process.h"

namespace carbunex {
namespace {

namespace fs = std::filesystem;

class KilledRestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto other = testing::open_test_db(other_dir_);
    ASSERT_NE(other, nullptr);
    auto lock = other->lock();
    ASSERT_TRUE(lock);
    testing::add_shop_rows(lock->conn(), "NUEVA");
    new_tables_ = testing::all_tables(lock->conn());
    backup_path_ = out_.path() / "respaldo.krva";
    auto written = write_encrypted_backup(Store{lock->conn(), system_clock()}, backup_path_, 1);
    ASSERT_TRUE(written) << written.error();  // its own audit row comes after the copy
  }

  // A fresh live store with its own rows; its contents.
  testing::TableContents make_live(const fs::path& dir) {
    auto db = open_database_in(dir);
    EXPECT_TRUE(db);
    auto lock = (*db)->lock();
    testing::add_shop_rows(lock->conn(), "VIEJA");
    return testing::all_tables(lock->conn());
  }

  testing::ScopedEnv no_key_{kPortableKeyEnvVar, std::nullopt};
  testing::TempDir other_dir_;
  testing::TempDir out_;
  fs::path backup_path_;
  testing::TableContents new_tables_;
};

TEST_F(KilledRestoreTest, StoreFileIsWholeOldOrWholeNewWhereverTheRestoreDies) {
  struct Case {
    const char* stage;
    bool expect_new;
  };
  const Case cases[] = {
      {"staged", false}, {"live_closed", false}, {"previous_kept", false}, {"replaced", true}, {"reopened", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    testing::TempDir data;
    const auto old_tables = make_live(data.path());

    std::string error;
    auto child = testing::ChildProcess::spawn(BACKUP_RESTORE_CHILD,
                                              {data.path().string(), backup_path_.string(), c.stage}, {}, &error);
    ASSERT_TRUE(child) << error;
    const std::string wanted = std::string("stage ") + c.stage;
    std::optional<std::string> line;
    do {
      line = child->read_line(30000);
    } while (line && *line != wanted && !line->starts_with("error"));
    ASSERT_EQ(line.value_or("(nada)"), wanted);
    ::kill(child->pid(), SIGKILL);
    auto status = child->wait_exit(10000);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status));

    // What the program finds at its next start.
    auto reopened = open_database_in(data.path());
    ASSERT_TRUE(reopened) << reopened.error();
    auto lock = (*reopened)->lock();
    EXPECT_EQ(*lock->conn().query_text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(testing::all_tables(lock->conn()), c.expect_new ? new_tables_ : old_tables);

    // And a restore run again to its end cleans up what the killed one left.
    auto file = testing::read_bytes(backup_path_);
    auto again = restore_backup_file(file, lock->mutable_conn(), RestoreTarget{data.path()}, system_clock());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(testing::all_tables(lock->conn()), new_tables_);
    for (const auto& e : fs::directory_iterator(data.path())) {
      EXPECT_FALSE(e.path().filename().string().starts_with(kRestoreStagingPrefix)) << e.path();
    }
  }
}

}  // namespace
}  // namespace carbunex
