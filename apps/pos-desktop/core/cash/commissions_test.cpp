// The commissions report: who is listed, which sales count on which local
// day, the rounding of totals and commissions, and the order of the list.

#include "cash/commissions.h"

#include <gtest/gtest.h>

#include "db/test_support.h"

namespace carbunex {
namespace {

using testing::ScopedEnv;

// The fixture seeds five users, one of them inactive, with percentages from 0 to 10. It also seeds
// sales placed to test status, local date and the earner list.
class CommissionsTest : public testing::StoreDbTest {
 protected:
  void SetUp() override {
    StoreDbTest::SetUp();
    exec("INSERT INTO users (id, full_name, role, pin_hash, commission_pct, active, created_at) VALUES "
         "(2, 'Zoe', 'seller', 'x', 10, 1, 't'),"
         "(3, 'Bea', 'seller', 'x', 0, 1, 't'),"
         "(4, 'Caro', 'cashier', 'x', 2, 1, 't'),"
         "(5, 'Inactiva', 'seller', 'x', 5, 0, 't'),"
         "(6, 'Ana', 'seller', 'x', 5, 1, 't')");
    exec("INSERT INTO cash_registers (id, opened_by, opened_at) VALUES (1, 1, 't')");
    int id = 0;
    // Each call takes the next id, which is also used for the ticket number; a failing ASSERT
    // returns from the lambda only.
    auto sale = [&](std::int64_t seller, double total, const char* created, const char* status = "completed") {
      ++id;
      auto r = conn().execute(
          "INSERT INTO sales (id, ticket_number, cash_register_id, cashier_id, seller_id, tariff_applied, "
          "bcv_rate_applied, subtotal_list1_usd, total_usd, total_bs, status, created_at) "
          "VALUES (?1, ?2, 1, 1, ?3, 'list1_bcv', 40, ?4, ?4, 0, ?5, ?6)",
          {std::int64_t{id}, "T" + std::to_string(id), seller, total, std::string(status), std::string(created)});
      ASSERT_TRUE(r) << r.error();
    };
    // Three sales of 10.004 sum to 30.012, which rounds to 30.01.
    for (int i = 0; i < 3; ++i) sale(2, 10.004, "2025-03-02T15:00:00+00:00");
    // 02:30 UTC on 1 March is still 28 February in UTC-4.
    sale(2, 500, "2025-03-01T02:30:00+00:00");
    sale(2, 500, "2025-03-03T15:00:00+00:00", "voided");
    sale(4, 30.012, "2025-03-04T15:00:00+00:00");
    sale(5, 80, "2025-03-04T15:00:00+00:00");
    sale(1, 90, "2025-03-04T15:00:00+00:00");  // the owner is no candidate
    // 23:59 at -04:00 is 03:59 UTC on 1 April but still 31 March locally, so it counts in March.
    sale(6, 30.02, "2025-03-31T23:59:00-04:00");
  }

  void exec(const std::string& sql) {
    auto done = conn().exec(sql);
    ASSERT_TRUE(done) << done.error();
  }

  // Sets TZ to UTC-4 so every local date in these tests is computed in that zone.
  ScopedEnv tz_{"TZ", "VET4"};
};

TEST_F(CommissionsTest, MarchByLocalDate) {
  auto r = get_commissions_report(conn(), UserRole::owner, " 2025-03-01 ", "2025-03-31");
  ASSERT_TRUE(r) << r.error();
  // Caro and Zoe tie at 30.01, so their names decide the order. Ana gets 5 % of 30.02 = 1.501,
  // shown as 1.5, and Caro 2 % of 30.012 = 0.60024, shown as 0.6. Bea is listed with zeros, while
  // the inactive seller and the owner are absent.
  const std::vector<CommissionSummaryDto> expected{
      {6, "Ana", 5, 1, 30.02, 1.5},
      {4, "Caro", 2, 1, 30.01, 0.6},
      {2, "Zoe", 10, 3, 30.01, 3.0},  // 10 % of the unrounded 30.012
      {3, "Bea", 0, 0, 0, 0},
  };
  EXPECT_EQ(*r, expected);
}

TEST_F(CommissionsTest, DatesAndRoles) {
  // A single February day picks up only the sale stored early on 1 March UTC: 500 at 10 % gives
  // 50.
  auto feb = get_commissions_report(conn(), UserRole::supervisor, "2025-02-28", "2025-02-28");
  ASSERT_TRUE(feb) << feb.error();
  ASSERT_FALSE(feb->empty());
  EXPECT_EQ(feb->front().seller_name, "Zoe");
  EXPECT_EQ(feb->front().total_sold_usd, 500);
  EXPECT_EQ(feb->front().commission_earned_usd, 50);

  // A reversed range is not an error: all four earners come back with no sales.
  auto reversed = get_commissions_report(conn(), UserRole::owner, "2025-03-31", "2025-03-01");
  ASSERT_TRUE(reversed) << reversed.error();
  EXPECT_EQ(reversed->size(), 4u);
  for (const auto& c : *reversed) EXPECT_EQ(c.sales_count, 0);

  struct Case {
    UserRole role;
    const char* from;
    const char* to;
    const char* message;
  };
  // A cashier is refused and a slash date or month 13 is rejected. With both dates empty, the
  // start date is the one reported.
  const Case kCases[] = {
      {UserRole::cashier, "2025-03-01", "2025-03-31", kPermissionDeniedText},
      {UserRole::owner, "2025/03/01", "2025-03-31", "Fecha inicial inválida (use YYYY-MM-DD)."},
      {UserRole::owner, "2025-03-01", "2025-13-01", "Fecha final inválida (use YYYY-MM-DD)."},
      {UserRole::owner, "", "", "Fecha inicial inválida (use YYYY-MM-DD)."},
  };
  for (const Case& c : kCases) {
    auto r = get_commissions_report(conn(), c.role, c.from, c.to);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
  }
}

}  // namespace
}  // namespace carbunex
