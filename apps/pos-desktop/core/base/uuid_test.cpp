/*
 * Checks the UUID, token and uniform-integer helpers: their text form by regular expression,
 * freshness by counting distinct values in a set, the bounds of random_uniform, and that eight
 * threads calling new_uuid_v4 at once get no duplicates.
 */
#include "base/uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace carbunex {
namespace {

TEST(Uuid, IsVersionFourLowerCaseAndFresh) {
  // The third group must start with 4 and the fourth with 8, 9, a or b: the version and variant
  // bits that uuid_v4_text forces.
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    std::string u = new_uuid_v4();
    ASSERT_TRUE(std::regex_match(u, form)) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 2000u);
}

// A batch gives the same form, fresh across its refills and from another
// batch's.
TEST(Uuid, ABatchGivesTheSameFormAndFreshOnesAcrossRefills) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  UuidBatch a, b;
  for (int i = 0; i < 1000; ++i) {  // four refills of each
    // Alternating the two batches interleaves their pools, so a repeat within a batch, across its
    // refills or between batches would leave fewer than 2000 in the set.
    for (UuidBatch* batch : {&a, &b}) {
      std::string u = batch->next();
      ASSERT_TRUE(std::regex_match(u, form)) << u;
      seen.insert(u);
    }
  }
  EXPECT_EQ(seen.size(), 2000u);
}

TEST(Uuid, TokensAre32LowerHexDigits) {
  const std::regex form("^[0-9a-f]{32}$");
  std::string a = random_hex_token();
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_NE(a, random_hex_token());
}

TEST(Uuid, UniformStaysInsideItsBoundsAndReachesThem) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    auto v = random_uniform(1000, 1003);
    ASSERT_GE(v, 1000u);
    ASSERT_LE(v, 1003u);
    seen.insert(v);
  }
  // With only four possible values over 2000 draws, each of 1000 to 1003 is expected to appear, so
  // both ends are reached.
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(random_uniform(7, 7), 7u);
  (void)random_uniform(0, UINT32_MAX);  // the full range must not overflow
}

TEST(Uuid, SafeFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::set<std::string>> per_thread(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Each thread writes only its own set, so the sets need no lock; they are merged after every
      // join.
      for (int i = 0; i < 200; ++i) per_thread[t].insert(new_uuid_v4());
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& s : per_thread) all.insert(s.begin(), s.end());
  EXPECT_EQ(all.size(), 1600u);
}

}  // namespace
}  // namespace carbunex
