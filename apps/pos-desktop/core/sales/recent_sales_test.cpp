/*
 * Tests the sale-summary reads and the dashboard figures against a sales database from the shared
 * fixture. Sales are added through add_sale, which ties each one to the cash register opened in
 * SetUp and to cashier 1. The rate is 40, so total_bs is always the usd amount times 40. The
 * dashboard tests set the zone to UTC-4, so UTC stamps near midnight land on a different local
 * day.
 */
#include "sales/recent_sales.h"

#include <gtest/gtest.h>

#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

class RecentSales : public testing::SalesDbTest {
 protected:
  void SetUp() override {
    SalesDbTest::SetUp();
    // Sales need a cash_register_id; every add_sale uses this row, register 1.
    exec("INSERT INTO cash_registers (opened_by, opened_at) VALUES (1, 't')");
  }
  std::int64_t add_sale(const std::string& created_at, double usd, const std::string& status = "completed",
                        std::optional<std::int64_t> seller = std::nullopt) {
    // The static counter is never reset, so ticket numbers stay distinct across calls and across
    // tests in one process.
    static int n = 0;
    exec("INSERT INTO sales (ticket_number, cash_register_id, cashier_id, seller_id, tariff_applied, "
         "bcv_rate_applied, subtotal_list1_usd, total_usd, total_bs, status, created_at) "
         "VALUES (?1, 1, 1, ?2, 'list1_bcv', 40.0, ?3, ?3, ?3 * 40.0, ?4, ?5)",
         {"T-" + std::to_string(++n), sql_opt(seller), usd, status, created_at});
    return last_id("sales");
  }
};

TEST_F(RecentSales, LimitsAndOrder) {
  // All 60 sales share one timestamp, so the order comes from the id alone, and the newest is id
  // 60.
  for (int i = 0; i < 60; ++i) add_sale("2025-01-01T00:00:00+00:00", 1.0);
  struct Case {
    std::optional<std::int64_t> limit;
    std::size_t expected;
  } cases[] = {{std::nullopt, 50}, {30, 30}, {0, 0}, {-1, 60}};
  for (const auto& c : cases) {
    auto list = list_recent_sales(conn(), c.limit);
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->size(), c.expected);
    if (!list->empty()) {
      EXPECT_EQ(list->front().id, 60);
    }
  }
}

TEST_F(RecentSales, RowsCarryNamesStatusAndFallbacks) {
  add_sale("2025-01-01T00:00:00+00:00", 5.0, "voided", supervisor_.id);
  auto list = list_recent_sales(conn(), std::nullopt);
  ASSERT_TRUE(list && list->size() == 1);
  const auto& s = list->front();
  EXPECT_EQ(s.status, "voided");
  EXPECT_EQ(s.seller_name, "Samuel Supervisor");
  // The insert leaves branch_code and terminal_name null, so these values come from the query's
  // COALESCE fallbacks. customer_name has no fallback in the query, so its value comes from the
  // table.
  EXPECT_EQ(s.branch_code, "SUC-01");
  EXPECT_EQ(s.terminal_name, "Caja Principal");
  EXPECT_EQ(s.customer_name, "Cliente General");
  EXPECT_EQ(s.cashier_name, text("SELECT full_name FROM users WHERE id = 1"));
  auto j = to_json(s);
  // The JSON keeps the field order, with id first and created_at last.
  EXPECT_EQ(j.begin().key(), "id");
  EXPECT_EQ((--j.end()).key(), "created_at");
}

TEST_F(RecentSales, EmptyDashboardIsAllZero) {
  auto d = get_dashboard_summary(store());
  ASSERT_TRUE(d);
  // With no rows, every figure equals that of a default-built summary.
  EXPECT_EQ(*d, DashboardSummaryDto{});
}

TEST_F(RecentSales, DashboardCountsTheLocalDay) {
  testing::ScopedEnv tz("TZ", "America/Caracas");  // UTC-4
  LocalDate today{2025, 3, 14};
  add_sale("2025-03-15T01:30:00+00:00", 10.005);  // 21:30 local on the 14th
  add_sale("2025-03-14T12:00:00+00:00", 5.0);
  add_sale("2025-03-14", 1.0);                    // a plain date counts as that day
  add_sale("2025-03-14T12:00:00+00:00", 99.0, "voided");
  add_sale("2025-03-15T05:00:00+00:00", 7.0);     // 01:00 local on the 15th
  add_sale("2025-03-13T12:00:00+00:00", 7.0);
  add_sale("garbage", 7.0);

  // Stock at its minimum counts as low.
  auto v = add_garment(10.0, 2);
  add_garment(10.0, 3);
  (void)v;
  // Pending Cashea of a completed sale counts; of a voided sale or settled, not.
  for (auto [sale_status, receivable, amount] :
       {std::tuple{"completed", "pending", 60.0}, std::tuple{"voided", "pending", 30.0},
        std::tuple{"completed", "settled", 20.0}}) {
    // Dated in 2000 so that these sales stay out of today's figures and count only for Cashea.
    auto sale = add_sale("2000-01-01", 1.0, sale_status);
    exec("INSERT INTO cashea_receivables (sale_id, order_ref, financed_usd, mdr_percent, expected_net_usd, status, "
         "created_at) VALUES (?1, 'o', ?2, 6.0, 0.0, ?3, 't')",
         {sale, amount, std::string(receivable)});
  }

  DashboardSummaryDto d = dashboard_summary_for(conn(), today);
  // Three sales count: 10.005 (21:30 local on the 14th), 5.0, and the plain-dated 1.0. The voided
  // sale, the sales on the 15th and the 13th, and the unreadable date do not count.
  EXPECT_EQ(d.today_sales_count, 3);
  // 16.005 rounds to 16.01; the bs total is the same unrounded sum times 40, rounded once.
  EXPECT_DOUBLE_EQ(d.today_sales_usd, 16.01);
  EXPECT_DOUBLE_EQ(d.today_sales_bs, round(16.005 * 40.0 * 100) / 100);
  EXPECT_EQ(d.low_stock_variants, 1);
  // Only the 60.0 counts: the 30.0 belongs to a voided sale and the 20.0 is settled.
  EXPECT_DOUBLE_EQ(d.pending_cashea_usd, 60.0);
  EXPECT_EQ(d.active_layaways_count, 0);
}

// The dashboard's day is the command clock's local date.
TEST_F(RecentSales, DashboardDayComesFromTheCommandsClock) {
  testing::ScopedEnv tz("TZ", "America/Caracas");  // UTC-4
  add_sale("2025-03-15T01:30:00+00:00", 10.0);      // 21:30 local on the 14th
  add_sale("2025-03-15T12:00:00+00:00", 4.0);
  // 03:00 UTC on the 15th is 23:00 local on the 14th. Only the 10.0 sale, at 21:30 local that day,
  // counts; the 12:00 UTC sale falls on the 15th.
  fix_clock(std::chrono::sys_days{std::chrono::year{2025} / 3 / 15} + std::chrono::hours{3});  // 23:00 on the 14th
  auto d = get_dashboard_summary(store());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->today_sales_count, 1);
  EXPECT_DOUBLE_EQ(d->today_sales_usd, 10.0);
}

TEST_F(RecentSales, OneSaleByIdReadsAsInTheList) {
  add_sale("2025-01-01T00:00:00+00:00", 5.0, "completed", supervisor_.id);
  auto id = add_sale("2025-01-02T00:00:00+00:00", 7.0);
  auto list = list_recent_sales(conn(), std::nullopt);
  ASSERT_TRUE(list && list->size() == 2);
  auto one = read_sale_summary(conn(), id);
  ASSERT_TRUE(one && *one) << (one ? "none" : one.error());
  // The single read uses the same select as the list, so it equals the newest listed sale field
  // for field.
  EXPECT_EQ(**one, list->front());
  // An id past every sale is a success holding nothing.
  auto none = read_sale_summary(conn(), id + 100);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace carbunex
