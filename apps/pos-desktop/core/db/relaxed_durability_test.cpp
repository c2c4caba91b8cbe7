/*
 * Checks that RelaxedDurability lowers synchronous to NORMAL (1) on a write-ahead-log connection
 * only inside its scope and puts back the earlier level afterwards. A rollback-journal connection
 * keeps FULL (2) throughout.
 */
#include "db/relaxed_durability.h"

#include <gtest/gtest.h>

#include "db/test_support.h"

namespace carbunex {
namespace {

std::int64_t synchronous(const Connection& c) { return c.query_int("PRAGMA synchronous").value_or(-1); }

TEST(RelaxedDurability, RelaxesAWriteAheadLogOnlyForItsScope) {
  testing::TempDir dir;
  auto wal = Connection::open((dir.path() / "wal.db").string());
  ASSERT_TRUE(wal);
  ASSERT_TRUE(wal->exec("PRAGMA journal_mode=WAL"));
  ASSERT_EQ(synchronous(*wal), 2);
  {
    RelaxedDurability relaxed(*wal);
    EXPECT_EQ(synchronous(*wal), 1);
    ASSERT_TRUE(wal->exec("CREATE TABLE t (x)"));
  }
  EXPECT_EQ(synchronous(*wal), 2);

  ASSERT_TRUE(wal->exec("PRAGMA synchronous = EXTRA"));
  { RelaxedDurability relaxed(*wal); }
  EXPECT_EQ(synchronous(*wal), 3);

  // A rollback journal keeps its setting: a relaxed commit there could damage the file.
  auto journal = Connection::open((dir.path() / "journal.db").string());
  ASSERT_TRUE(journal);
  {
    RelaxedDurability relaxed(*journal);
    // A newly opened file is in a rollback-journal mode, so the constructor leaves synchronous at
    // 2.
    EXPECT_EQ(synchronous(*journal), 2);
  }
}

}  // namespace
}  // namespace carbunex
