/*
 * Exercises ensure_local_branch on a store whose setup has already made the local branch. It
 * covers doing nothing on a repeat call, seeding from stored keys including blank ones, falling
 * back to the store name or a fixed name, a code clash that inserts nothing, and reporting
 * database errors.
 */
#include "db/local_branch.h"

#include <gtest/gtest.h>

#include <regex>

#include "db/sync_meta.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

using testing::query_column;
using testing::query_count;

class LocalBranchTest : public testing::StoreDbTest {
 protected:
  // The state ensure_local_branch starts from on a store without branches.
  void forget_local_branch(bool keep_meta) {
    // Without the local row the function no longer returns early. Keeping or dropping the keys
    // chooses between the seeded path and the fallback path.
    ASSERT_TRUE(conn().exec("DELETE FROM branches"));
    if (!keep_meta) {
      ASSERT_TRUE(conn().exec("DELETE FROM sync_meta WHERE key LIKE 'local_branch%' OR key = 'branch_sync_secret'"));
    }
  }
  std::string meta(const char* key) { return sync_meta_get(conn(), key).value_or("<missing>"); }
  std::string local_row() {
    auto rows = query_column(conn(), "SELECT branch_uuid || '|' || code || '|' || name || '|' || city || '|' || "
                                     "address || '|' || sync_secret FROM branches WHERE is_local = 1");
    // Returning a row count instead of a value makes a missing or duplicated local row show up in
    // the failure message.
    return rows.size() == 1 ? rows[0] : "<" + std::to_string(rows.size()) + " rows>";
  }
};

TEST_F(LocalBranchTest, NewStoreGetsOneLocalBranchMirroredInSyncMeta) {
  // The pattern requires version nibble 4 and variant 8, 9, a or b, so both the uuid and the
  // secret must be random v4 UUIDs.
  const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  EXPECT_EQ(meta("local_branch_code"), "SUC-01");
  // The name comes from the store name in settings, because no local_branch_name key existed when
  // the row was made.
  EXPECT_EQ(meta("local_branch_name"), "Mi Tienda CARBUNEX");
  EXPECT_TRUE(std::regex_match(meta("local_branch_uuid"), uuid));
  EXPECT_TRUE(std::regex_match(meta("branch_sync_secret"), uuid));
  EXPECT_NE(meta("local_branch_uuid"), meta("branch_sync_secret"));
  // City and address are inserted as empty strings, which is what gives the run of separators.
  EXPECT_EQ(local_row(), meta("local_branch_uuid") + "|SUC-01|Mi Tienda CARBUNEX|||" + meta("branch_sync_secret"));

  // A second call must leave the row and the stored uuid as they are, not make new UUIDs.
  std::string before = local_row() + meta("local_branch_uuid");
  ASSERT_TRUE(ensure_local_branch(store()));
  EXPECT_EQ(local_row() + meta("local_branch_uuid"), before);
  EXPECT_EQ(query_count(conn(), "SELECT COUNT(*) FROM branches"), 1);
}

TEST_F(LocalBranchTest, SeedsTheRowFromStoredKeysEvenBlankOnes) {
  forget_local_branch(/*keep_meta=*/true);
  // A blank stored code is used as it stands and does not fall back to SUC-01.
  ASSERT_TRUE(set_sync_meta(conn(), "local_branch_code", ""));
  ASSERT_TRUE(set_sync_meta(conn(), "local_branch_name", "Sucursal Mérida"));
  ASSERT_TRUE(set_sync_meta(conn(), "local_branch_uuid", "u-1"));
  ASSERT_TRUE(set_sync_meta(conn(), "branch_sync_secret", "s-1"));
  ASSERT_TRUE(ensure_local_branch(store()));
  EXPECT_EQ(local_row(), "u-1||Sucursal Mérida|||s-1");
}

TEST_F(LocalBranchTest, WithoutKeysTakesTheStoreNameOrAFixedOne) {
  forget_local_branch(/*keep_meta=*/false);
  // An empty store name gives an empty branch name. Only deleting the settings row, further down,
  // brings in Sucursal Principal, which is then also written to sync_meta.
  ASSERT_TRUE(conn().execute("UPDATE store_settings SET store_name = '' WHERE id = 1"));
  ASSERT_TRUE(ensure_local_branch(store()));
  EXPECT_EQ(query_column(conn(), "SELECT code || '|' || name FROM branches"), std::vector<std::string>{"SUC-01|"});

  forget_local_branch(/*keep_meta=*/false);
  ASSERT_TRUE(conn().execute("DELETE FROM store_settings"));
  ASSERT_TRUE(ensure_local_branch(store()));
  EXPECT_EQ(query_column(conn(), "SELECT name FROM branches"), std::vector<std::string>{"Sucursal Principal"});
  EXPECT_EQ(meta("local_branch_name"), "Sucursal Principal");
}

TEST_F(LocalBranchTest, ACodeAlreadyTakenMakesNoLocalRowButKeysAreWritten) {
  forget_local_branch(/*keep_meta=*/false);
  // A non-local branch already holds SUC-01, so the local insert is ignored.
  ASSERT_TRUE(conn().execute(
      "INSERT INTO branches (branch_uuid, code, name, is_local, sync_secret, created_at) "
      "VALUES ('other', 'SUC-01', 'Otra', 0, 's', 't')"));
  ASSERT_TRUE(ensure_local_branch(store()));
  EXPECT_EQ(query_count(conn(), "SELECT COUNT(*) FROM branches WHERE is_local = 1"), 0);
  // The keys are written even though no local row exists.
  EXPECT_EQ(meta("local_branch_code"), "SUC-01");
}

TEST_F(LocalBranchTest, DatabaseErrorsAreReported) {
  ASSERT_TRUE(conn().exec("DROP TABLE branches"));
  auto r = ensure_local_branch(store());
  ASSERT_FALSE(r);
  // With branches dropped, the count fails and is passed over. The insert then fails, and its
  // SQLite text comes back with no prefix.
  EXPECT_EQ(r.error(), "no such table: branches");
}

}  // namespace
}  // namespace carbunex
