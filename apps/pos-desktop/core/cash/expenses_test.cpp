// Business expenses: the amounts in dollars and bolivars at the store rate,
// the normalised codes, taking cash out of this terminal's drawer, deleting,
// and the report as an owner and as a cashier sees it.

#include "cash/expenses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <tuple>

#include "base/amount_limits.h"
#include "db/sync_meta.h"
#include "db/test_support.h"
#include "base/time_text.h"

namespace carbunex {
namespace {

using testing::ScopedEnv;

// kCashier's id 2 matches the users row that SetUp inserts, so reports filtered by user 2 find
// Ana's expenses.
const ActiveUser kOwner{1, "Dueño / Administrador", UserRole::owner};
const ActiveUser kCashier{2, "Ana", UserRole::cashier};

class ExpensesTest : public testing::StoreDbTest {
 protected:
  // The base fixture must run first so its tables exist. Every test's conversions then assume rate
  // 40, for example 400 Bs giving $10.
  void SetUp() override {
    StoreDbTest::SetUp();
    exec("INSERT INTO users (id, full_name, role, pin_hash, created_at) VALUES (2, 'Ana', 'cashier', 'x', 't')");
    set_rate(40);
  }

  // Because ASSERT_TRUE sits inside a void helper, a failure ends only this helper and the test
  // goes on. The failing SQL is printed with the error.
  void exec(const std::string& sql) {
    auto done = conn().exec(sql);
    ASSERT_TRUE(done) << done.error() << "\n" << sql;
  }
  // std::to_string writes six decimals, so 36.5 becomes 36.500000. Zero and negative rates are
  // written as they are, which the normalisation cases rely on.
  void set_rate(double r) { exec("UPDATE store_settings SET bcv_rate = " + std::to_string(r) + " WHERE id = 1"); }

  // Returns the failure as an "ERROR: ..." string rather than aborting, so a mismatched EXPECT_EQ
  // shows what went wrong.
  std::string text(const std::string& sql) {
    auto v = conn().query_text(sql);
    return v ? *v : "ERROR: " + v.error();
  }

  // Every expense made here has the description "Concepto" and the padded note " nota ". The tests
  // expect the note to come back trimmed to "nota". Defaults are cash dollars dated 2025-03-10 on
  // Caja 1 with no drawer deduction.
  Outcome<ExpenseItemDto> add(const ActiveUser& u, std::string category, std::string currency, double amount,
                              std::string method = "efectivo_usd", std::optional<std::string> date = "2025-03-10",
                              bool deduct = false, std::string terminal = "Caja 1") {
    return create_expense(store(), u, terminal,
                          CreateExpenseInput{category, "Concepto", currency, amount, method, deduct, date, " nota "});
  }

  // The POSIX zone VET4 is UTC-4, which fixes the local dates the report tests assume: 03:30 UTC
  // on 1 April is still 31 March locally.
  ScopedEnv tz_{"TZ", "VET4"};
};

TEST_F(ExpensesTest, AmountsCurrencyAndMethodAreNormalised) {
  struct Case {
    const char* currency;
    double amount;
    const char* method;
    double rate;
    const char* stored_currency;
    const char* stored_method;
    double usd, bs, rate_used;
  };
  // Each case is traced at its own rate. VES 10 at 40 gives $0.25. "bs" reads as VES and turns a
  // cash-dollar method into efectivo_bs. " VES" with its leading space falls back to USD, so 2 at
  // 40 gives 80 Bs. Ves 1 at 3 rounds to $0.33. A rate of 0 or -3 is used as 0.01, so $5 gives
  // 0.05 Bs. EUR 1.006 is stored as USD 1.01.
  const Case kCases[] = {
      {"VES", 10, "efectivo_bs", 40, "VES", "efectivo_bs", 0.25, 10, 40},
      {"USD", 10, "zelle", 36.5, "USD", "zelle", 10, 365, 36.5},
      {"bs", 100, "Efectivo_usd", 40, "VES", "efectivo_bs", 2.5, 100, 40},
      {"Ves", 1, "otro", 3, "VES", "otro", 0.33, 1, 3},
      {" VES", 2, "Efectivo_usd", 40, "USD", "efectivo_usd", 2, 80, 40},
      {"EUR", 1.006, "binance", 0, "USD", "binance", 1.01, 0.01, 0.01},
      {"", 5, "transferencia", -3, "USD", "transferencia", 5, 0.05, 0.01},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.currency) + " " + c.method);
    set_rate(c.rate);
    // The empty category is expected back as "Otros" in every case.
    auto e = add(kOwner, "", c.currency, c.amount, c.method);
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(e->currency, c.stored_currency);
    EXPECT_EQ(e->payment_method, c.stored_method);
    EXPECT_DOUBLE_EQ(e->amount_usd, c.usd);
    EXPECT_DOUBLE_EQ(e->amount_bs, c.bs);
    EXPECT_DOUBLE_EQ(e->bcv_rate_used, c.rate_used);
    EXPECT_EQ(e->category, "Otros");
    EXPECT_EQ(e->notes, "nota");
    EXPECT_EQ(e->user_name, "Dueño / Administrador");
    // Reading the column back checks that the rounded dollar amount is what was stored, not only
    // what was returned.
    auto stored = conn().query_double("SELECT amount_usd FROM business_expenses WHERE id = ?1", {e->id});
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(*stored, c.usd);
  }
}

TEST_F(ExpensesTest, RefusalsWriteNothing) {
  struct Case {
    CreateExpenseInput in;
    ActiveUser user;
    const char* message;
  };
  // The cases check blank description, zero, negative, infinite and NaN amounts, a slashed date,
  // cash deduction with no open register, and a seller.
  const Case kCases[] = {
      {{"", "   ", "USD", 5, "efectivo_usd", false, std::nullopt, ""}, kOwner,
       "Ingrese una descripción o concepto para el gasto."},
      {{"", "x", "USD", 0, "efectivo_usd", false, std::nullopt, ""}, kOwner, "El monto del gasto debe ser mayor a cero."},
      {{"", "x", "USD", -1, "efectivo_usd", false, std::nullopt, ""}, kOwner,
       "El monto del gasto debe ser mayor a cero."},
      {{"", "x", "USD", std::numeric_limits<double>::infinity(), "efectivo_usd", false, std::nullopt, ""}, kOwner,
       "El monto del gasto debe ser mayor a cero."},
      {{"", "x", "USD", std::nan(""), "efectivo_usd", false, std::nullopt, ""}, kOwner,
       "El monto del gasto debe ser mayor a cero."},
      {{"", "x", "USD", 1, "efectivo_usd", false, "2025/03/01", ""}, kOwner,
       "Fecha inválida '2025/03/01'. Use formato YYYY-MM-DD."},
      {{"", "x", "USD", 1, "efectivo_usd", true, std::nullopt, ""}, kOwner,
       "No hay una caja abierta en 'Caja 1' para descontar el gasto en efectivo."},
      {{"", "x", "USD", 1, "efectivo_usd", false, std::nullopt, ""}, ActiveUser{3, "V", UserRole::seller},
       kPermissionDeniedText},
  };
  // Another terminal's open register does not help.
  exec("INSERT INTO cash_registers (opened_by, opened_at, terminal_name) VALUES (1, 't', 'Caja 2')");
  // The terminal is passed padded as " Caja 1 ". The deduction case must still be refused, because
  // the only open register belongs to Caja 2.
  for (const Case& c : kCases) {
    auto e = create_expense(store(), c.user, " Caja 1 ", c.in);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), c.message);
  }
  // After every refusal the table must still be empty, so no refused input wrote a partial row.
  EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM business_expenses"), "0");
}

// The bound sits in the expense's own currency, so a bolivar amount is held
// to the same figure as a dollar one.
TEST_F(ExpensesTest, AmountsAboveTheBoundAreRefused) {
  struct Case {
    const char* currency;
    double amount;
    bool accepted;
  };
  // kMaxTypedAmount itself passes in both currencies, while the next double above it fails. 4e13
  // Bs is refused even though in dollars it would be far smaller.
  const Case kCases[] = {
      {"USD", kMaxTypedAmount, true},
      {"VES", kMaxTypedAmount, true},
      {"USD", std::nextafter(kMaxTypedAmount, std::numeric_limits<double>::infinity()), false},
      {"VES", 4e13, false},
      {"USD", std::numeric_limits<double>::max(), false},
  };
  // Counts only accepted cases, so the final row count checks that the refused ones wrote nothing.
  int stored = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.currency) + " " + std::to_string(c.amount));
    auto e = add(kOwner, "Renta", c.currency, c.amount);
    if (c.accepted) {
      ASSERT_TRUE(e) << e.error();
      EXPECT_DOUBLE_EQ(e->amount_original, c.amount);
      ++stored;
    } else {
      ASSERT_FALSE(e);
      EXPECT_EQ(e.error(), kExpenseAmountTooLargeText);
    }
  }
  EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM business_expenses"), std::to_string(stored));
}

TEST_F(ExpensesTest, DrawerDeductionOnlyForCashWithAnOpenRegister) {
  // Register 7 is open on Caja 1, the terminal that add uses by default.
  exec("INSERT INTO cash_registers (id, opened_by, opened_at, terminal_name) VALUES (7, 1, 't', 'Caja 1')");
  // The padded date " 2025-03-09 " is expected back trimmed, and a cash payment with deduction
  // takes register 7.
  auto cash = add(kCashier, "Comida", "USD", 3, "efectivo_usd", " 2025-03-09 ", true);
  ASSERT_TRUE(cash) << cash.error();
  EXPECT_EQ(cash->cash_register_id, 7);
  EXPECT_TRUE(cash->deduct_from_register);
  EXPECT_EQ(cash->expense_date, "2025-03-09");
  // Pago móvil is not cash, so the deduction request is dropped: no register and a false flag. The
  // missing date becomes the local day.
  auto mobile = add(kCashier, "Comida", "USD", 3, "pago_movil", std::nullopt, true);
  ASSERT_TRUE(mobile) << mobile.error();
  EXPECT_EQ(mobile->cash_register_id, std::nullopt);
  EXPECT_FALSE(mobile->deduct_from_register);
  EXPECT_EQ(mobile->expense_date, local_today().to_text());
  // The audit text shows $3 and 120 Bs at rate 40, marked as taken from the drawer because of the
  // cash expense.
  EXPECT_EQ(text("SELECT details FROM app_audit_log WHERE action = 'EXPENSE_CREATE' ORDER BY id LIMIT 1"),
            "Gasto #1: Concepto (Comida) $3.00 / Bs 120.00 [Descontado de caja]");
}

TEST_F(ExpensesTest, DeleteOnceAndEventsWhileSyncIsOn) {
  ASSERT_TRUE(set_sync_meta(conn(), "cloud_enabled", "1"));
  // With cloud sync enabled, creating an expense also writes an expense_upsert event whose payload
  // has 14 keys. Its amount_usd is 10, from 400 Bs at 40.
  auto e = add(kOwner, "Renta", "VES", 400);
  ASSERT_TRUE(e) << e.error();
  auto up = Json::parse(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'expense_upsert'"));
  EXPECT_EQ(up.size(), 14u);
  EXPECT_EQ(up["amount_usd"], 10.0);
  EXPECT_EQ(up["deduct_from_register"], false);
  const std::string uuid = up["sync_uuid"];
  // The payload's sync_uuid must equal the row's, since the later delete event carries only that
  // uuid.
  EXPECT_EQ(text("SELECT sync_uuid FROM business_expenses"), uuid);

  // A cashier's delete is refused before anything changes. The owner's first delete succeeds, and
  // a second delete reports that the expense is not found.
  auto cashier = delete_expense(store(), 2, UserRole::cashier, e->id);
  ASSERT_FALSE(cashier);
  EXPECT_EQ(cashier.error(), kPermissionDeniedText);
  ASSERT_TRUE(delete_expense(store(), 1, UserRole::owner, e->id));
  auto twice = delete_expense(store(), 1, UserRole::owner, e->id);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "No se encontró el gasto indicado.");
  EXPECT_EQ(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'expense_delete'"),
            "{\"sync_uuid\":\"" + uuid + "\"}");
  EXPECT_EQ(text("SELECT details FROM app_audit_log WHERE action = 'EXPENSE_DELETE'"),
            "Gasto #" + std::to_string(e->id) + " eliminado");
}

class ExpenseReportTest : public ExpensesTest {
 protected:
  void SetUp() override {
    ExpensesTest::SetUp();
    // Register 1 has no terminal name; the sales below point at it. Product costs 4 and 7.5 drive
    // the COGS figures, through variants 1 and 2.
    exec("INSERT INTO cash_registers (id, opened_by, opened_at) VALUES (1, 1, 't')");
    exec("INSERT INTO products (id, name, cost_usd, price_list1_usd, created_at) VALUES (1, 'Camisa', 4, 10, 't'),"
         "(2, 'Pantalón', 7.5, 20, 't')");
    exec("INSERT INTO product_variants (id, product_id, sku) VALUES (1, 1, 'C'), (2, 2, 'P')");
    // Local dates (UTC-4): 1 Mar, 31 Mar 23:30 (1 Apr in UTC), 1 Apr, and a
    // voided sale.
    sale(1, "2025-03-01T15:00:00+00:00", 30, "completed", {{1, 2}, {2, 1}});
    sale(2, "2025-04-01T03:30:00+00:00", 20, "completed", {{2, 2}});
    sale(3, "2025-04-01T15:00:00+00:00", 50, "completed", {{1, 1}});
    sale(4, "2025-03-05T15:00:00+00:00", 99, "voided", {{1, 9}});
    // In March these are $100 rent, 400 Bs of food ($10), $5 food and $15 electricity. The $1 rent
    // of 1 April falls outside March ranges.
    for (auto [cat, cur, amt, date] :
         std::vector<std::tuple<const char*, const char*, double, const char*>>{
             {"Renta", "USD", 100, "2025-03-01"},
             {"Comida", "VES", 400, "2025-03-15"},
             {"Comida", "USD", 5, "2025-03-31"},
             {"Luz", "USD", 15, "2025-03-20"},
             {"Renta", "USD", 1, "2025-04-01"}}) {
      ASSERT_TRUE(add(kOwner, cat, cur, amt, "efectivo_usd", date));
    }
  }

  // total fills both the list-1 subtotal and total_usd. Item prices are placeholders of 1, because
  // the cost of goods comes from the products' cost_usd times qty.
  void sale(int id, const char* created, double total, const char* status,
            std::vector<std::pair<int, int>> items) {
    const Connection& c = conn();
    ASSERT_TRUE(c.execute("INSERT INTO sales (id, ticket_number, cash_register_id, cashier_id, tariff_applied, "
                          "bcv_rate_applied, subtotal_list1_usd, total_usd, total_bs, status, created_at) "
                          "VALUES (?1, ?2, 1, 1, 'list1_bcv', 40, ?3, ?3, 0, ?4, ?5)",
                          {std::int64_t{id}, "T" + std::to_string(id), total, std::string(status),
                           std::string(created)}));
    for (auto [variant, qty] : items) {
      ASSERT_TRUE(c.execute("INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, "
                            "unit_price_usd, line_total_usd) VALUES (?1, ?2, 'x', 'M', 'Azul', ?3, 1, 1)",
                            {std::int64_t{id}, std::int64_t{variant}, std::int64_t{qty}}));
    }
  }

  // user defaults to 1, the owner; cashier tests pass 2.
  Outcome<ExpensesReportDto> report(UserRole role, std::optional<std::string> from, std::optional<std::string> to,
                                    std::optional<std::string> category = std::nullopt, std::int64_t user = 1) {
    return list_expenses(store(), user, role, from, to, category);
  }
};

TEST_F(ExpenseReportTest, OwnerSeesCategoriesSalesCostAndNet) {
  auto r = report(UserRole::owner, "2025-03-01", "2025-03-31");
  ASSERT_TRUE(r) << r.error();
  // Voided sale 4 and April sale 3 are left out. Sale 1 costs 2×4 + 7.5 = 15.5 and sale 2 costs
  // 2×7.5 = 15. That gives gross 50 − 30.5 = 19.5 and net 19.5 − 130 = −110.5. The bolivar total
  // is 130×40.
  EXPECT_EQ(r->count, 4u);
  EXPECT_DOUBLE_EQ(r->total_expenses_usd, 130);  // 100 + 10 + 5 + 15
  EXPECT_DOUBLE_EQ(r->total_expenses_bs, 5200);
  EXPECT_DOUBLE_EQ(r->period_sales_usd, 50);  // sales 1 and 2 (31 Mar local)
  EXPECT_DOUBLE_EQ(r->period_cogs_usd, 30.5);  // 2×4 + 7.5, then 2×7.5
  EXPECT_DOUBLE_EQ(r->period_gross_profit_usd, 19.5);
  EXPECT_DOUBLE_EQ(r->period_net_profit_usd, -110.5);
  ASSERT_EQ(r->by_category.size(), 3u);
  EXPECT_EQ(r->by_category[0], (ExpenseCategoryTotalDto{"Renta", 1, 100, 4000}));
  // Equal dollar totals keep the alphabetical order.
  EXPECT_EQ(r->by_category[1], (ExpenseCategoryTotalDto{"Comida", 2, 15, 600}));
  EXPECT_EQ(r->by_category[2], (ExpenseCategoryTotalDto{"Luz", 1, 15, 600}));
  std::vector<std::string> dates;
  for (const auto& e : r->items) dates.push_back(e.expense_date);
  // Items come newest date first.
  EXPECT_EQ(dates, (std::vector<std::string>{"2025-03-31", "2025-03-20", "2025-03-15", "2025-03-01"}));
}

// A sale recorded after later-dated ones (synced late) still counts in its
// period, with its cost.
TEST_F(ExpenseReportTest, LateRecordedSaleCountsWithItsCost) {
  // Sale 5 has the highest id but a 10 March date. It adds $12 in sales and one unit of product 2
  // at cost 7.5.
  sale(5, "2025-03-10T15:00:00+00:00", 12, "completed", {{2, 1}});
  auto r = report(UserRole::owner, "2025-03-01", "2025-03-31");
  ASSERT_TRUE(r) << r.error();
  EXPECT_DOUBLE_EQ(r->period_sales_usd, 62);
  EXPECT_DOUBLE_EQ(r->period_cogs_usd, 38);  // 30.5 + 7.5
}

TEST_F(ExpenseReportTest, CategoryFilterNarrowsItemsNotTheNetResult) {
  // The padded " Comida " still matches after trimming. The list and its total narrow to that
  // category, but by_category and the net result keep all four expenses.
  auto r = report(UserRole::supervisor, "2025-03-01", "2025-03-31", " Comida ");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->count, 2u);
  EXPECT_DOUBLE_EQ(r->total_expenses_usd, 15);
  EXPECT_EQ(r->by_category.size(), 3u);
  EXPECT_DOUBLE_EQ(r->period_net_profit_usd, -110.5);
  // "ALL" means no filter. Matching is case-sensitive, so "comida" finds nothing.
  auto all = report(UserRole::owner, "2025-03-01", "2025-03-31", "ALL");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->count, 4u);
  auto lower = report(UserRole::owner, "2025-03-01", "2025-03-31", "comida");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->count, 0u);
}

TEST_F(ExpenseReportTest, ReversedRangeEmptyRangeAndBadDates) {
  // A reversed range is not an error; it yields an empty report with zero sales.
  auto reversed = report(UserRole::owner, "2025-03-31", "2025-03-01");
  ASSERT_TRUE(reversed) << reversed.error();
  EXPECT_EQ(reversed->count, 0u);
  EXPECT_TRUE(reversed->by_category.empty());
  EXPECT_EQ(reversed->period_sales_usd, 0);
  // On 20 March only the $15 electricity bill falls and there are no sales, so the net is −15.
  auto no_sales = report(UserRole::owner, "2025-03-20", "2025-03-20");
  ASSERT_TRUE(no_sales);
  EXPECT_EQ(no_sales->period_sales_usd, 0);
  EXPECT_EQ(no_sales->period_cogs_usd, 0);
  EXPECT_DOUBLE_EQ(no_sales->period_net_profit_usd, -15);
  auto bad = report(UserRole::owner, "2025-02-30", std::nullopt);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Fecha inválida '2025-02-30'. Use formato YYYY-MM-DD.");
  // A missing start and a blank end both become the local today.
  auto today = report(UserRole::owner, std::nullopt, " ");
  ASSERT_TRUE(today);
  EXPECT_EQ(today->date_from, local_today().to_text());
  EXPECT_EQ(today->date_to, local_today().to_text());
}

// A row whose amount is not a number is passed over, in the list and in the
// category totals; a register id or a text column holding a stray value
// still reads, as SQLite converts it.
TEST_F(ExpenseReportTest, DamagedRowIsPassedOverAndStrayValuesStillRead) {
  // Text in amount_usd makes the row unreadable as a number, so the electricity bill drops from
  // the list, the totals and the categories, leaving 115.
  exec("UPDATE business_expenses SET amount_usd = 'x' WHERE category = 'Luz'");
  // The text register id is expected to read as 0, and the blob notes as the text that the test
  // checks below.
  exec("UPDATE business_expenses SET cash_register_id = 'caja', notes = X'6869' "
       "WHERE category = 'Renta' AND expense_date = '2025-03-01'");
  auto r = report(UserRole::owner, "2025-03-01", "2025-03-31");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->count, 3u);
  EXPECT_DOUBLE_EQ(r->total_expenses_usd, 115);
  ASSERT_EQ(r->by_category.size(), 2u);
  EXPECT_EQ(r->by_category[0].category, "Renta");
  EXPECT_EQ(r->by_category[1].category, "Comida");
  // Items run newest first, so the last one is the 1 March rent.
  const ExpenseItemDto& rent = r->items.back();
  EXPECT_EQ(rent.category, "Renta");
  EXPECT_EQ(rent.cash_register_id, std::optional<std::int64_t>(0));
  EXPECT_EQ(rent.notes, "hi");
  EXPECT_DOUBLE_EQ(r->period_net_profit_usd, 19.5 - 115);
}

TEST_F(ExpenseReportTest, CashierSeesOnlyOwnExpensesOfToday) {
  // Of these three, only the cashier's own expense dated today should appear.
  ASSERT_TRUE(add(kCashier, "Comida", "USD", 2, "efectivo_usd", std::nullopt));
  ASSERT_TRUE(add(kOwner, "Comida", "USD", 4, "efectivo_usd", std::nullopt));
  ASSERT_TRUE(add(kCashier, "Comida", "USD", 8, "efectivo_usd", "2025-03-01"));
  // A cashier's requested March range is replaced by today. The report shows no category totals,
  // sales or net.
  auto r = report(UserRole::cashier, "2025-03-01", "2025-03-31", std::nullopt, 2);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->date_from, local_today().to_text());
  ASSERT_EQ(r->count, 1u);
  EXPECT_EQ(r->items[0].user_name, "Ana");
  EXPECT_DOUBLE_EQ(r->total_expenses_usd, 2);
  EXPECT_TRUE(r->by_category.empty());
  EXPECT_EQ(r->period_sales_usd, 0);
  EXPECT_EQ(r->period_net_profit_usd, 0);
}

// "Today" is the command's: 23:30 local time on 10 March (already the 11th
// in UTC) dates a blank expense the 10th, stamps it with that instant, and a
// cashier's report of any range shows that day alone.
TEST_F(ExpenseReportTest, CashierTodayComesFromTheCommandClock) {
  using namespace std::chrono;
  // 03:30 UTC on 11 March is 23:30 on 10 March under UTC-4.
  fix_clock(sys_days{2025y / March / 11} + 3h + 30min);
  auto blank = add(kCashier, "Comida", "USD", 2, "efectivo_usd", std::nullopt);
  ASSERT_TRUE(blank) << blank.error();
  EXPECT_EQ(blank->expense_date, "2025-03-10");
  EXPECT_EQ(blank->created_at, "2025-03-11T03:30:00+00:00");
  EXPECT_EQ(text("SELECT created_at FROM app_audit_log WHERE action = 'EXPENSE_CREATE' ORDER BY id DESC LIMIT 1"),
            "2025-03-11T03:30:00+00:00");
  // These two expenses test the filters: the cashier's 11 March one falls outside today, and the
  // owner's 10 March one belongs to another user.
  ASSERT_TRUE(add(kCashier, "Comida", "USD", 8, "efectivo_usd", "2025-03-11"));
  ASSERT_TRUE(add(kOwner, "Comida", "USD", 4, "efectivo_usd", "2025-03-10"));

  auto r = report(UserRole::cashier, "2025-03-01", "2025-03-31", std::nullopt, 2);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->date_from, "2025-03-10");
  EXPECT_EQ(r->date_to, "2025-03-10");
  ASSERT_EQ(r->count, 1u);
  EXPECT_EQ(r->items[0].id, blank->id);

  // An owner with no dates also gets the command's today, so both 10 March expenses appear.
  auto owner = report(UserRole::owner, std::nullopt, std::nullopt);
  ASSERT_TRUE(owner) << owner.error();
  EXPECT_EQ(owner->date_from, "2025-03-10");
  EXPECT_EQ(owner->count, 2u);  // the blank one and the owner's own
}

}  // namespace
}  // namespace carbunex
