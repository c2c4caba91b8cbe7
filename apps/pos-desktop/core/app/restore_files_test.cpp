#include "app/restore_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/open_database.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct LeftFile {
  const char* name;
  bool stale;
};
// What a restore killed midway leaves, beside what is never touched.
const LeftFile kLeftFiles[] = {
    {"carbunex_restore_1741064767000000000.db", true},
    {"carbunex_restore_1741064767000000000.db-journal", true},
    {".carbunex_restore_1741064767000000000.db.4242.0.tmp", true},
    {"carbunex_pos_antes_de_restaurar_20250304_050607.db", false},
    {".carbunex_pos.db.4242.0.tmp", false},
    {"notas.txt", false},
};

void leave_files(const fs::path& dir) {
  for (const auto& f : kLeftFiles) std::ofstream(dir / f.name) << "x";
}

TEST(RestoreFiles, StartUpRemovesWhatAnInterruptedRestoreLeft) {
  TempDir dir;
  leave_files(dir.path());
  auto db = open_database_in(dir.path(), system_clock());
  ASSERT_TRUE(db) << db.error();
  for (const auto& f : kLeftFiles) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(fs::exists(dir.path() / f.name), !f.stale);
  }
}

// A restore running in another process or thread owns its staging files:
// a start meanwhile (the service starting, a test opening the store)
// leaves them.
TEST(RestoreFiles, StartUpLeavesTheFilesOfARunningRestore) {
  TempDir dir;
  leave_files(dir.path());
  auto claim = claim_restore(dir.path());
  ASSERT_TRUE(claim) << claim.error();
  auto db = open_database_in(dir.path(), system_clock());
  ASSERT_TRUE(db) << db.error();
  for (const auto& f : kLeftFiles) EXPECT_TRUE(fs::exists(dir.path() / f.name)) << f.name;
}

TEST(RestoreFiles, OneClaimAtATimeAcrossThreads) {
  TempDir dir;
  std::optional<Outcome<platform::FileLock>> other;
  {
    auto claim = claim_restore(dir.path());
    ASSERT_TRUE(claim) << claim.error();
    std::thread([&] { other.emplace(claim_restore(dir.path())); }).join();
    ASSERT_TRUE(other.has_value());
    ASSERT_FALSE(*other);
    EXPECT_EQ(other->error(), kRestoreBusyText);
  }
  // Released with its owner.
  std::thread([&] { other.emplace(claim_restore(dir.path())); }).join();
  EXPECT_TRUE(*other);
}

}  // namespace
}  // namespace carbunex
