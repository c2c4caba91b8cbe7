// Sales analytics on a small fixed store: several days, two branches, every
// payment channel and bolivar change taken from the channel the Parts pick,
// checked against figures worked out by hand; plus the query's clamps and
// the local-date bucketing under two time zones.

#include "cash/sales_analytics.h"

#include <gtest/gtest.h>

#include <chrono>

#include "db/test_support.h"
#include "base/time_text.h"

namespace carbunex {
namespace {

using testing::ScopedEnv;

// One payment row for the sale helper: the stored method code, the amount in its own currency and
// its dollar equivalent.
struct Pay {
  const char* method;
  double original;
  double usd_eq;
};

// Fixture with a cashier and three registers. The analytics read nothing until fill() or a test
// adds sales.
class AnalyticsStore : public testing::StoreDbTest {
 protected:
  void SetUp() override {
    StoreDbTest::SetUp();
    // Every sale the helper writes has cashier_id 2. Without this user, get_sales_analytics skips
    // every sale because it finds no cashier.
    exec("INSERT INTO users (id, full_name, role, pin_hash, created_at) VALUES (2, 'Ana', 'cashier', 'x', 't')");
    // Register 3 carries no sale, yet SUC-03 and Caja 9 still reach the available lists because
    // those lists read the registers as well as the sales.
    exec("INSERT INTO cash_registers (id, opened_by, opened_at, branch_code, terminal_name) VALUES "
         "(1, 1, '2025-01-01T00:00:00+00:00', 'SUC-01', 'Caja 1'),"
         "(2, 1, '2025-01-01T00:00:00+00:00', 'SUC-02', 'Caja 2'),"
         "(3, 1, '2025-01-01T00:00:00+00:00', 'SUC-03', 'Caja 9')");
  }

  void exec(const std::string& sql) {
    auto done = conn().exec(sql);
    // As an ASSERT inside a void helper, a failure leaves only this helper; the test itself keeps
    // running.
    ASSERT_TRUE(done) << done.error() << "\n" << sql;
  }

  // Writes one sale at a BCV rate of 40 with ticket "T-<id>", then its payments in the given
  // order. Their ascending payment ids fix the order of the method labels.
  void sale(std::int64_t id, std::int64_t reg, const char* branch, const char* terminal, const char* created,
            double total_usd, double total_bs, double change_usd, double change_bs, const char* change_method,
            std::vector<Pay> pays, const char* status = "completed") {
    const Connection& c = conn();
    auto r = c.execute(
        "INSERT INTO sales (id, ticket_number, cash_register_id, cashier_id, tariff_applied, bcv_rate_applied, "
        "subtotal_list1_usd, total_usd, total_bs, change_given_usd, change_given_bs, change_method_bs, status, "
        "created_at, branch_code, terminal_name) "
        "VALUES (?1, ?2, ?3, 2, 'list1_bcv', 40.0, ?4, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
        {id, "T-" + std::to_string(id), reg, total_usd, total_bs, change_usd, change_bs, std::string(change_method),
         std::string(status), std::string(created), std::string(branch), std::string(terminal)});
    ASSERT_TRUE(r) << r.error();
    for (const Pay& p : pays) {
      std::string m = p.method;
      // The currency column is filled only for realism; the analytics classify a payment by its
      // method alone.
      bool usd = m == "efectivo_usd" || m == "binance" || m == "cashea_financiado";
      auto pr = c.execute(
          "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          {id, m, std::string(usd ? "USD" : "VES"), p.original, p.usd_eq, std::string(created)});
      ASSERT_TRUE(pr) << pr.error();
    }
  }

  // The fixed store. Times are UTC; the comments give the local time in
  // UTC-4.
  void fill() {
    // Mar 10 10:00: $30 cash, $5 change.
    sale(1, 1, "SUC-01", "Caja 1", "2025-03-10T14:00:00+00:00", 25, 1000, 5, 0, "", {{"efectivo_usd", 30, 30}});
    // Mar 10 22:30 (Mar 11 in UTC): Bs 500 cash + Bs 400 Pago Móvil, Bs 100
    // change, no method: cash covers it.
    sale(2, 1, "SUC-01", "Caja 1", "2025-03-11T02:30:00+00:00", 20, 800, 0, 100, "",
         {{"efectivo_bs", 500, 12.5}, {"pago_movil", 400, 10}});
    // Mar 15: Binance, Cashea and card.
    sale(3, 2, "SUC-02", "Caja 2", "2025-03-15T16:00:00+00:00", 50, 2000, 0, 0, "",
         {{"binance", 20, 20}, {"cashea_financiado", 20, 20}, {"punto_venta", 400, 10}});
    // Mar 20: Bs 60 change, no method, only Bs 50 cash: Pago Móvil gives it.
    sale(4, 2, "SUC-02", "Caja 2", "2025-03-20T15:00:00+00:00", 10, 400, 0, 60, "",
         {{"efectivo_bs", 50, 1.25}, {"pago_movil", 410, 10.25}});
    // Voided: counted nowhere, and its register name is listed by nobody.
    sale(5, 1, "SUC-04", "Caja X", "2025-03-12T15:00:00+00:00", 99, 3960, 0, 0, "", {{"efectivo_usd", 99, 99}},
         "voided");
    // Feb 28 23:30 local (Mar 1 in UTC): change by Pago Móvil as recorded.
    sale(6, 1, "SUC-01", "Caja 1", "2025-02-28T23:30:00-04:00", 15, 600, 0, 40, "pago_movil",
         {{"efectivo_usd", 10, 10}, {"pago_movil", 240, 6}});
    // Another year.
    sale(7, 1, "SUC-01", "Caja 1", "2024-12-31T12:00:00+00:00", 5, 200, 0, 0, "", {{"efectivo_usd", 5, 5}});
  }

  // Owner is the default role, so every test passes the role check unless it asks otherwise.
  Outcome<SalesAnalyticsReportDto> run(SalesAnalyticsQuery q, UserRole role = UserRole::owner) {
    return get_sales_analytics(store(), role, q);
  }

  // TZ VET4 puts local time four hours behind UTC for the whole fixture. The local dates in fill()
  // and in the expected figures depend on it.
  ScopedEnv tz_{"TZ", "VET4"};
};

// Fields in declared order: count, gross $, gross Bs, paid $, paid Bs,
// paid Bs in $, cash $, Binance, Cashea, cash Bs, Pago Móvil Bs, card Bs,
// cash Bs in $, Pago Móvil in $, card in $.
constexpr SalesPeriodSummaryDto kMarch{4, 105, 4200, 45, 1600, 40, 25, 20, 20, 450, 750, 400, 11.25, 18.75, 10};
// March plus sale 6, which falls on 28 Feb in local time. For example, Pago Móvil Bs is 750 + (240
// - 40) = 950, because sale 6 records its change as Pago Móvil.
constexpr SalesPeriodSummaryDto kYear2025{5, 120, 4800, 55, 1800, 45, 35, 20, 20, 450, 950, 400, 11.25, 23.75, 10};
// Sales 1, 2 and 3. Paid $ is 25 cash + 20 Binance = 45, because Cashea never enters the paid
// totals. Paid Bs is (500 - 100) + 400 + 400 = 1200.
constexpr SalesPeriodSummaryDto kMar10To15{3, 95, 3800, 45, 1200, 30, 25, 20, 20, 400, 400, 400, 10, 10, 10};
// Sales 3 and 4 only: Pago Móvil is 400 + (410 - 60) = 350, because sale 4's Bs 50 in cash cannot
// cover its Bs 60 of change.
constexpr SalesPeriodSummaryDto kBranch2March{2, 60, 2400, 20, 800, 20, 0, 20, 20, 50, 350, 400, 1.25, 8.75, 10};
constexpr SalesPeriodSummaryDto kEmpty{};

// Argument order follows SalesAnalyticsQuery's fields: year, month, from, to, branch filter,
// terminal filter.
SalesAnalyticsQuery query(std::int32_t year, std::uint32_t month, const char* from, const char* to,
                          std::optional<std::string> branch = std::nullopt,
                          std::optional<std::string> terminal = std::nullopt) {
  return SalesAnalyticsQuery{year, month, from, to, std::move(branch), std::move(terminal)};
}

TEST_F(AnalyticsStore, FiguresOfTheFixedStoreMatchTheHandWork) {
  fill();
  struct Case {
    const char* name;
    SalesAnalyticsQuery q;
    SalesPeriodSummaryDto month, year, range;
    std::vector<std::int64_t> range_ids;
  };
  // Expected ids follow the report's sort: branch, then terminal, then newest local date and time.
  // That is why sale 2 (22:30 on the 10th) comes before sale 1 (10:00).
  const Case kCases[] = {
      {"no filter", query(2025, 3, "2025-03-10", "2025-03-15"), kMarch, kYear2025, kMar10To15, {2, 1, 3}},
      {"ALL and blank filters", query(2025, 3, "2025-03-15", "2025-03-10", "ALL", "   "), kMarch, kYear2025,
       kMar10To15, {2, 1, 3}},
      {"branch with spaces", query(2025, 3, "2025-03-01", "2025-03-31", " SUC-02 "), kBranch2March, kBranch2March,
       kBranch2March, {4, 3}},
      {"lower-case branch matches nothing", query(2025, 3, "2025-03-01", "2025-03-31", "suc-02"), kEmpty, kEmpty,
       kEmpty, {}},
      {"range across the year change", query(2025, 3, "2024-12-31", "2025-02-28"), kMarch, kYear2025,
       {2, 20, 800, 15, 200, 5, 15, 0, 0, 0, 200, 0, 0, 5, 0}, {6, 7}},
      // The newest sale lies in both the year and the range, the next ones
      // in the range alone.
      {"range from the year's last day on", query(2024, 12, "2024-12-31", "2025-03-31"),
       {1, 5, 200, 5, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 5, 200, 5, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0},
       {6, 125, 5000, 60, 1800, 45, 40, 20, 20, 450, 950, 400, 11.25, 23.75, 10}, {2, 1, 6, 7, 4, 3}},
      {"terminal filter", query(2025, 2, "2025-02-28", "", std::nullopt, "Caja 1"),
       {1, 15, 600, 10, 200, 5, 10, 0, 0, 0, 200, 0, 0, 5, 0},
       {3, 60, 2400, 35, 1000, 25, 35, 0, 0, 400, 600, 0, 10, 15, 0},
       {1, 15, 600, 10, 200, 5, 10, 0, 0, 0, 200, 0, 0, 5, 0}, {6}},
  };
  // The same fixed store answers every case; only the query changes.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = run(c.q);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->month_summary, c.month);
    EXPECT_EQ(r->year_summary, c.year);
    EXPECT_EQ(r->range_summary, c.range);
    std::vector<std::int64_t> ids;
    for (const auto& row : r->range_sales) ids.push_back(row.id);
    EXPECT_EQ(ids, c.range_ids);
    // The lists ignore the period and the filters, so they are the same in every case. SUC-04 and
    // Caja X appear only on voided sale 5 and stay out.
    EXPECT_EQ(r->available_branches, (std::vector<std::string>{"SUC-01", "SUC-02", "SUC-03"}));
    EXPECT_EQ(r->available_terminals, (std::vector<std::string>{"Caja 1", "Caja 2", "Caja 9"}));
  }
}

// A sale recorded late (synced from another register: a high id, an old
// date) counts in its own period, also when the year and the range lie
// apart and the sales between them are read by neither.
TEST_F(AnalyticsStore, LateRecordedSalesCountInTheirOwnPeriod) {
  fill();
  // Sale 40 has a high id but a 2024 date. It must still reach the 2024 year and its June, even
  // though sales 1 to 7 lie between it and the year by id.
  sale(40, 1, "SUC-01", "Caja 1", "2024-06-01T15:00:00+00:00", 8, 320, 0, 0, "", {{"efectivo_usd", 8, 8}});
  sale(41, 2, "SUC-02", "Caja 2", "2025-03-16T15:00:00+00:00", 12, 480, 0, 0, "", {{"binance", 12, 12}});
  auto r = run(query(2024, 6, "2025-03-15", "2025-03-20"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->year_summary, (SalesPeriodSummaryDto{2, 13, 520, 13, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r->month_summary, (SalesPeriodSummaryDto{1, 8, 320, 8, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r->calendar_days[0].sales_count, 1u);
  // Range 15–20 March holds sales 3, 41 and 4. Binance is 20 + 12 = 32 and gross $ is 50 + 12 + 10
  // = 72.
  EXPECT_EQ(r->range_summary, (SalesPeriodSummaryDto{3, 72, 2880, 32, 800, 20, 0, 32, 20, 50, 350, 400, 1.25, 8.75, 10}));
  std::vector<std::int64_t> ids;
  for (const auto& row : r->range_sales) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 41, 3}));
}

TEST_F(AnalyticsStore, CalendarAndRowsOfMarch) {
  fill();
  auto r = run(query(2025, 3, "2025-03-10", "2025-03-15"));
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->calendar_days.size(), 31u);
  // Each calendar index is day - 1. The 10th holds sales 1 and 2: paid $ is 25 + 0, and paid Bs is
  // 400 + 400.
  EXPECT_EQ(r->calendar_days[9], (SalesCalendarDayDto{"2025-03-10", 10, 2, 45, 25, 800, 20}));
  EXPECT_EQ(r->calendar_days[14], (SalesCalendarDayDto{"2025-03-15", 15, 1, 50, 20, 400, 10}));
  EXPECT_EQ(r->calendar_days[19], (SalesCalendarDayDto{"2025-03-20", 20, 1, 10, 0, 400, 10}));
  // Sale 2 is stored on 11 March in UTC but is local to the 10th, so the 11th stays at zero.
  EXPECT_EQ(r->calendar_days[10], (SalesCalendarDayDto{"2025-03-11", 11, 0, 0, 0, 0, 0}));

  ASSERT_EQ(r->range_sales.size(), 3u);
  const SaleAnalyticsRowDto& late = r->range_sales[0];
  // Sale 2's change came out of cash Bs, leaving 500 - 100 + 400 = 800. The helper never sets
  // customer_name, so the expected name is whatever the sales table supplies.
  EXPECT_EQ(late, (SaleAnalyticsRowDto{2, "T-2", "2025-03-10", "22:30", "SUC-01", "Caja 1", "Ana", "Cliente General",
                                        20, 800, 0, 800, 20, "Efectivo Bs., Pago Móvil", "completed"}));
  EXPECT_EQ(r->range_sales[1].payment_methods, "Efectivo $");
  // Thirty dollars paid less five dollars of change.
  EXPECT_EQ(r->range_sales[1].paid_usd, 25);
  EXPECT_EQ(r->range_sales[2].payment_methods, "Binance, Cashea, Punto");
}

TEST_F(AnalyticsStore, LocalDateFollowsTheMachineZone) {
  fill();
  // This override replaces the fixture's VET4 for this test only, so UTC dates decide the buckets.
  ScopedEnv utc{"TZ", "UTC0"};
  auto r = run(query(2025, 3, "2025-03-01", "2025-03-01"));
  ASSERT_TRUE(r) << r.error();
  // In UTC the late February sale is on 1 March and the late sale of the
  // 10th is on the 11th.
  EXPECT_EQ(r->month_summary.sales_count, 5u);
  EXPECT_EQ(r->range_summary.sales_count, 1u);
  EXPECT_EQ(r->calendar_days[0].sales_count, 1u);
  EXPECT_EQ(r->calendar_days[9].sales_count, 1u);
  EXPECT_EQ(r->calendar_days[10].sales_count, 1u);
}

TEST_F(AnalyticsStore, QueryClampsAndDefaults) {
  // The fixed day stands in for any blank or unreadable from date.
  const LocalDate today{2025, 6, 15};
  struct Case {
    SalesAnalyticsQuery q;
    std::int32_t year;
    std::uint32_t month;
    const char* from;
    const char* to;
  };
  const Case kCases[] = {
      {query(1999, 0, "", ""), 2020, 1, "2025-06-15", "2025-06-15"},
      {query(2500, 13, "2025-03-04", ""), 2100, 12, "2025-03-04", "2025-03-04"},
      {query(2024, 2, "2025-03-31", "2025-03-01"), 2024, 2, "2025-03-01", "2025-03-31"},
      {query(2024, 2, " 2025-03-01 ", "not a date"), 2024, 2, "2025-03-01", "2025-03-01"},
      {query(2024, 2, "2025-3-1", "2025-03-05"), 2024, 2, "2025-03-05", "2025-06-15"},
  };
  for (const Case& c : kCases) {
    auto n = normalize_analytics_query(c.q, today);
    EXPECT_EQ(n.year, c.year);
    EXPECT_EQ(n.month, c.month);
    EXPECT_EQ(n.range_start.to_text(), c.from) << c.q.date_from;
    EXPECT_EQ(n.range_end.to_text(), c.to) << c.q.date_from;
  }
  // February 2024 has 29 days, counted as the distance between 1 February and 1 March.
  auto leap = run(query(2024, 2, "2024-02-01", ""));
  ASSERT_TRUE(leap) << leap.error();
  EXPECT_EQ(leap->calendar_days.size(), 29u);
  // December takes the path that counts up to 1 January of the next year.
  auto dec = run(query(2025, 12, "2025-12-01", ""));
  ASSERT_TRUE(dec) << dec.error();
  ASSERT_EQ(dec->calendar_days.size(), 31u);
  EXPECT_EQ(dec->calendar_days.back().date, "2025-12-31");
  EXPECT_EQ(dec->year, 2025);
}

// A blank range is the command clock's local day: 01:00 UTC on 11 March is
// still the 10th in UTC-4, whose two sales the range holds.
TEST_F(AnalyticsStore, BlankRangeIsTodayOfTheCommandClock) {
  fill();
  using namespace std::chrono;
  // The blank range is taken from this fixed instant: 01:00 UTC on the 11th, which is 21:00 on the
  // 10th locally.
  fix_clock(sys_days{2025y / March / 11} + 1h);
  auto r = run(query(2025, 3, "", ""));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->date_from, "2025-03-10");
  EXPECT_EQ(r->date_to, "2025-03-10");
  EXPECT_EQ(r->range_summary.sales_count, 2u);
}

// Every case uses a rate of 40, so Bs 600 of change equals $15.
TEST(SaleSplit, ChangeComesOutOfTheRightChannel) {
  struct Case {
    const char* name;
    std::vector<AnalyticsPayment> pays;
    double change_usd, change_bs;
    const char* method;
    double cash_usd, cash_bs, pm_bs, cash_eq, pm_eq, paid_usd, paid_bs;
    const char* labels;
  };
  using P = PaymentChannel;
  const Case kCases[] = {
      {"dollar change", {{P::efectivo_usd, 10, 10}}, 2.5, 0, "", 7.5, 0, 0, 0, 0, 7.5, 0, "Efectivo $"},
      {"cash short: Pago Móvil pays", {{P::efectivo_bs, 500, 12.5}, {P::pago_movil, 300, 7.5}}, 0, 600, "",
       0, 500, -300, 12.5, -7.5, 0, 200, "Efectivo Bs., Pago Móvil"},
      {"recorded cash method", {{P::efectivo_bs, 100, 2.5}, {P::pago_movil, 300, 7.5}}, 0, 200, "efectivo_bs",
       0, -100, 300, -2.5, 7.5, 0, 200, "Efectivo Bs., Pago Móvil"},
      {"no payments", {}, 1, 0, "", -1, 0, 0, 0, 0, -1, 0, "—"},
      {"labels once each", {{P::efectivo_usd, 1, 1}, {P::efectivo_usd, 2, 2}, {P::binance, 3, 3}, {P::other, 1, 1}},
       0, 0, "", 3, 0, 0, 0, 0, 6, 0, "Efectivo $, Binance, Otro"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SaleSplit s = split_sale_payments(c.pays, 40.0, c.change_usd, c.change_bs, c.method);
    EXPECT_DOUBLE_EQ(s.cash_usd, c.cash_usd);
    EXPECT_DOUBLE_EQ(s.cash_bs, c.cash_bs);
    EXPECT_DOUBLE_EQ(s.pago_movil_bs, c.pm_bs);
    EXPECT_DOUBLE_EQ(s.cash_bs_usd_eq, c.cash_eq);
    EXPECT_DOUBLE_EQ(s.pago_movil_usd_eq, c.pm_eq);
    EXPECT_DOUBLE_EQ(s.paid_usd, c.paid_usd);
    EXPECT_DOUBLE_EQ(s.paid_bs, c.paid_bs);
    EXPECT_EQ(payment_method_labels(c.pays), c.labels);
  }
  const std::vector<AnalyticsPayment> financed{{P::cashea_financiado, 30, 30}};
  // Cashea is kept in its own field and enters none of the three paid totals.
  SaleSplit cashea = split_sale_payments(financed, 40.0, 0, 0, "");
  EXPECT_EQ(cashea.cashea_usd, 30);
  EXPECT_EQ(cashea.paid_usd + cashea.paid_bs + cashea.paid_bs_usd_eq, 0);
}

TEST_F(AnalyticsStore, RangeRowsKeepTheNewest2500) {
  {
    // The 3000 inserts share one transaction and one statement, which is reset after each step so
    // it can be bound again.
    auto tx = Transaction::begin(conn());
    ASSERT_TRUE(tx);
    auto st = conn().prepare(
        "INSERT INTO sales (id, ticket_number, cash_register_id, cashier_id, tariff_applied, bcv_rate_applied, "
        "subtotal_list1_usd, total_usd, total_bs, created_at) "
        "VALUES (?1, ?2, 1, 2, 'list1_bcv', 40.0, 1, 1, 40, '2025-04-02T15:00:00+00:00')");
    ASSERT_TRUE(st);
    for (std::int64_t i = 1; i <= 3000; ++i) {
      ASSERT_TRUE(st->bind_all({i, "T-" + std::to_string(i)}));
      ASSERT_TRUE(st->step());
      st->reset();
    }
    ASSERT_TRUE(tx->commit());
  }
  auto r = run(query(2025, 4, "2025-04-02", ""));
  ASSERT_TRUE(r) << r.error();
  // The summary counts every sale; only the listed rows are capped.
  EXPECT_EQ(r->range_summary.sales_count, 3000u);
  // Sales arrive highest id first, so the first 2500 kept are ids 3000 down to 501. They share
  // branch, terminal and time, so the final sort ties on id and keeps 3000 at the front.
  ASSERT_EQ(r->range_sales.size(), 2500u);
  EXPECT_EQ(r->range_sales.front().id, 3000);
  EXPECT_EQ(r->range_sales.back().id, 501);
  EXPECT_EQ(r->range_summary.gross_total_usd, 3000);
}

TEST_F(AnalyticsStore, CashierIsRefused) {
  // The role check comes before any read, so this needs no store data.
  auto r = run(query(2025, 1, "", ""), UserRole::cashier);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kPermissionDeniedText);
}

}  // namespace
}  // namespace carbunex
