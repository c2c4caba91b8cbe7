/*
 * Checks StockMoveBatch against an in-memory projection. Each case is applied once folded through
 * a batch and once write by write, and the resulting rows must match. A second test counts the
 * writes.
 */
#include "cloud_sync/stock_move_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace carbunex::cloud_sync {
namespace {

// The projection as the database keeps it: a seed only makes a missing
// row; a move makes a missing row from 0; both clamp at 0.
struct Projection {
  std::map<std::string, std::int64_t> rows;
  int writes = 0;

  Done write(StockChange::Kind kind, const std::string& variant, std::int64_t amount) {
    ++writes;
    auto found = rows.find(variant);
    if (found == rows.end()) {
      rows[variant] = std::max<std::int64_t>(0, amount);
    } else if (kind == StockChange::Kind::delta) {
      found->second = std::max<std::int64_t>(0, found->second + amount);
    }
    return {};
  }
};

StockChange move(const std::string& v, std::int32_t amount) { return {StockChange::Kind::delta, v, amount}; }
StockChange seed(const std::string& v, std::int32_t amount) { return {StockChange::Kind::seed, v, amount}; }

Projection folded(const Projection& start, const std::vector<StockChange>& changes) {
  Projection p = start;
  // Resets the counter so that writes counts only this run's calls, not those that built start.
  p.writes = 0;
  StockMoveBatch batch([&](StockChange::Kind k, const std::string& v, std::int64_t a) { return p.write(k, v, a); });
  // Each Done must be a success. Projection::write never fails, so a failure could only come from
  // the batch.
  for (const auto& c : changes) EXPECT_TRUE(batch.add(c));
  EXPECT_TRUE(batch.flush());
  return p;
}

Projection one_by_one(const Projection& start, const std::vector<StockChange>& changes) {
  Projection p = start;
  p.writes = 0;
  for (const auto& c : changes) EXPECT_TRUE(p.write(c.kind, c.variant_uuid, c.amount));
  return p;
}

TEST(StockMoveBatchTest, FoldedMovesLeaveTheProjectionOfMovesOneByOne) {
  struct Case {
    const char* what;
    std::vector<StockChange> changes;
  } cases[] = {
      {"a decrease below zero, then an increase", {move("a", -5), move("a", 3)}},
      {"an increase, then decreases past zero", {move("a", 4), move("a", -3), move("a", -9)}},
      {"a seed after moves is ignored like the row it finds", {move("b", -1), seed("b", 7), move("b", 2)}},
      {"a seed of a new variant, then sales", {seed("n", 6), move("n", -2), move("n", -2)}},
      {"independent variants", {move("a", -1), move("b", 2), move("a", -1), move("b", -5)}},
  };
  Projection start;
  // Every case starts from a at 2 and b at 1, so decreases can pass zero. Variants such as n start
  // missing.
  start.rows = {{"a", 2}, {"b", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(folded(start, c.changes).rows, one_by_one(start, c.changes).rows) << c.what;
  }

  // A fixed seed draws the same 500 sequences on every run, so a failing round can be repeated.
  // Variants a to d include c and d, which start missing. A kind of 0 out of 0..9 makes about one
  // change in ten a seed.
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<int> variant(0, 3), amount(-6, 6), kind(0, 9);
  for (int round = 0; round < 500; ++round) {
    std::vector<StockChange> changes;
    for (int i = 0; i < 12; ++i) {
      const std::string v(1, static_cast<char>('a' + variant(rng)));
      changes.push_back(kind(rng) == 0 ? seed(v, amount(rng)) : move(v, amount(rng)));
    }
    ASSERT_EQ(folded(start, changes).rows, one_by_one(start, changes).rows) << "round " << round;
  }
}

TEST(StockMoveBatchTest, ARunOfSalesOfOneVariantIsOneWrite) {
  Projection start;
  start.rows = {{"a", 10}};
  // From 10, the three sales sum to -6 in one pending delta, written once at flush and leaving 4.
  const auto after = folded(start, {move("a", -1), move("a", -2), move("a", -3)});
  EXPECT_EQ(after.writes, 1);
  EXPECT_EQ(after.rows.at("a"), 4);
}

}  // namespace
}  // namespace carbunex::cloud_sync
