// The account reads other layers use instead of their own SQL on users.
#include "auth/user_lookups.h"

#include <gtest/gtest.h>

#include <vector>

#include "db/test_support.h"

namespace carbunex {
namespace {

// Each test runs on a prepared store database that already holds one owner account.
class UserLookupsTest : public testing::StoreDbTest {};

TEST_F(UserLookupsTest, FirstOwnerCarriesItsSyncUuidOrNothing) {
  // With the key cleared, find_first_owner must still succeed and read it as "".
  ASSERT_TRUE(conn().exec("UPDATE users SET sync_uuid = NULL WHERE role = 'owner'"));
  auto seeded = find_first_owner(conn());
  ASSERT_TRUE(seeded) << seeded.error();
  ASSERT_TRUE(*seeded);
  const std::int64_t seeded_id = (*seeded)->id;
  EXPECT_EQ((*seeded)->sync_uuid, "");

  // A later owner does not displace the first one.
  ASSERT_TRUE(conn().exec("UPDATE users SET sync_uuid = 'own-1' WHERE role = 'owner';"
                          "INSERT INTO users (sync_uuid, full_name, role, pin_hash, created_at) "
                          "VALUES ('own-2', 'Otra', 'owner', 'h', 't')"));
  // own-2 has a higher id, so the ascending order keeps the seeded owner first.
  auto first = find_first_owner(conn());
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->id, seeded_id);
  EXPECT_EQ((*first)->sync_uuid, "own-1");

  // With no owners left, the read still succeeds: the outer value is set and the inner one is
  // empty.
  ASSERT_TRUE(conn().exec("UPDATE users SET role = 'cashier'"));
  auto none = find_first_owner(conn());
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);
}

TEST_F(UserLookupsTest, UserIdsComeInIdOrder) {
  // 9 is inserted before 5, so the ascending order must come from the query and not from insertion
  // order.
  ASSERT_TRUE(conn().exec("INSERT INTO users (id, full_name, role, pin_hash, created_at) VALUES "
                          "(9, 'B', 'cashier', 'h', 't'), (5, 'A', 'seller', 'h', 't')"));
  auto ids = list_user_ids(conn());
  ASSERT_TRUE(ids) << ids.error();
  ASSERT_EQ(ids->size(), 3u);
  EXPECT_EQ((std::vector<std::int64_t>{(*ids)[1], (*ids)[2]}), (std::vector<std::int64_t>{5, 9}));
  // The seeded account's id is below 5, so it sorts first.
  EXPECT_LT((*ids)[0], 5);
}

}  // namespace
}  // namespace carbunex
