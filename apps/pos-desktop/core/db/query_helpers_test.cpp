/*
 * Tests the two helpers against a store database. Register totals count only the completed sales
 * of the asked register, read whole-number sums as doubles, and read as zeros once the sales table
 * is gone. The variant walk keeps only pairs of two integers and stays ended after its last row or
 * a step error. The barcode backfill query picks the blank barcodes of active products.
 */
#include "db/query_helpers.h"

#include <gtest/gtest.h>

#include "db/test_support.h"

namespace carbunex {
namespace {

class RegisterTotalsTest : public testing::StoreDbTest {
 protected:
  std::int64_t open_register() {
    EXPECT_TRUE(conn().execute("INSERT INTO cash_registers (opened_by, opened_at) VALUES (1, 't')"));
    // Only the new register's row id matters to the tests.
    return conn().last_insert_rowid();
  }
  void sale(std::int64_t reg, const char* status, const SqlParam& usd, const SqlParam& bs) {
    // A static counter gives every sale of the run its own ticket number (T-1, T-2, and so on), so
    // no two inserted sales share one.
    static int n = 0;
    ASSERT_TRUE(conn().execute(
        "INSERT INTO sales (ticket_number, cash_register_id, cashier_id, tariff_applied, bcv_rate_applied, "
        "subtotal_list1_usd, total_usd, total_bs, status, created_at) "
        "VALUES (?1, ?2, 1, 'list1_bcv', 40, 0, ?3, ?4, ?5, 't')",
        {"T-" + std::to_string(++n), reg, usd, bs, std::string(status)}));
  }
};

TEST_F(RegisterTotalsTest, CountsAndSumsCompletedSalesOnly) {
  auto reg = open_register();
  auto other = open_register();
  // A register with no sales reads as zeros.
  EXPECT_EQ(register_sales_totals(conn(), reg), (RegisterSalesTotals{0, 0.0, 0.0}));
  // A voided sale is left out, so the totals stay at zero.
  sale(reg, "voided", 99.0, 9900.0);
  EXPECT_EQ(register_sales_totals(conn(), reg), (RegisterSalesTotals{0, 0.0, 0.0}));
  sale(reg, "completed", 0.1, 4.005);
  sale(reg, "completed", 0.2, 8.01);
  // This sale belongs to the other register, so the totals of reg count only the two sales above.
  sale(other, "completed", 5.0, 200.0);
  // Sums come back unrounded, exactly as SQLite adds them.
  EXPECT_EQ(register_sales_totals(conn(), reg), (RegisterSalesTotals{2, 0.1 + 0.2, 4.005 + 8.01}));
  // An id with no register reads the same as a register with no sales.
  EXPECT_EQ(register_sales_totals(conn(), 12345), (RegisterSalesTotals{0, 0.0, 0.0}));
}

TEST_F(RegisterTotalsTest, WholeNumberTotalsReadAsDoubles) {
  auto reg = open_register();
  sale(reg, "completed", std::int64_t{10}, std::int64_t{400});
  // The update writes total_usd from an integer expression. The totals must still come back as the
  // doubles 10.0 and 400.0.
  ASSERT_TRUE(conn().exec("UPDATE sales SET total_usd = CAST(10 AS INTEGER)"));
  EXPECT_EQ(register_sales_totals(conn(), reg), (RegisterSalesTotals{1, 10.0, 400.0}));
}

TEST_F(RegisterTotalsTest, FailuresReadAsZero) {
  auto reg = open_register();
  sale(reg, "completed", 3.0, 120.0);
  // Foreign keys are switched off so that sales and the tables dropped before it can go. Preparing
  // the totals query then fails, and the result is zeros.
  ASSERT_TRUE(conn().exec("PRAGMA foreign_keys = OFF; DROP TABLE sale_items; DROP TABLE sale_payments; "
                          "DROP TABLE cashea_receivables; DROP TABLE exchange_returns; DROP TABLE sales;"));
  EXPECT_EQ(register_sales_totals(conn(), reg), (RegisterSalesTotals{0, 0.0, 0.0}));
}

class VariantPairsTest : public testing::StoreDbTest {
 protected:
  // extra_calls asks for more pairs after the walk has ended. Each of those calls must give
  // nullopt.
  std::vector<std::pair<std::int64_t, std::int64_t>> walk(const char* sql, int extra_calls = 0) {
    auto st = conn().prepare(sql);
    EXPECT_TRUE(st) << st.error();
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    if (!st) return out;
    RowWalk rows(*st);
    while (auto p = next_variant_product_pair(rows)) out.push_back(*p);
    for (int i = 0; i < extra_calls; ++i) EXPECT_FALSE(next_variant_product_pair(rows)) << "call " << i;
    return out;
  }
};

TEST_F(VariantPairsTest, SkipsRowsThatAreNotTwoIntegers) {
  using P = std::pair<std::int64_t, std::int64_t>;
  // Of the five rows, only (5, 2) and (7, 3) are two integers. The NULL, the real 1.5 and the text
  // '9' make their rows skipped.
  EXPECT_EQ(walk("SELECT 5, 2 UNION ALL SELECT 6, NULL UNION ALL SELECT 8, 1.5 UNION ALL SELECT '9', 4 "
                 "UNION ALL SELECT 7, 3"),
            (std::vector<P>{{5, 2}, {7, 3}}));
}

TEST_F(VariantPairsTest, StaysEndedOnceTheRowsAreExhausted) {
  // A query with no rows ends at once and stays ended for the three extra calls.
  EXPECT_TRUE(walk("SELECT 1, 2 WHERE 0", /*extra_calls=*/3).empty());
  // Without the walk's own end mark SQLite would run the query again here.
  EXPECT_EQ(walk("SELECT 1, 2", /*extra_calls=*/3).size(), 1u);
}

TEST_F(VariantPairsTest, AStepErrorEndsTheWalkKeepingEarlierPairs) {
  // abs() of the smallest integer overflows when the third row is computed.
  auto st = conn().prepare("WITH r(v) AS (VALUES (1), (2), (-9223372036854775807 - 1)) SELECT abs(v), 1 FROM r");
  ASSERT_TRUE(st);
  RowWalk rows(*st);
  EXPECT_EQ(next_variant_product_pair(rows), (std::pair<std::int64_t, std::int64_t>{1, 1}));
  EXPECT_EQ(next_variant_product_pair(rows), (std::pair<std::int64_t, std::int64_t>{2, 1}));
  // The overflow on the third row ends the walk after the first two pairs were handed out. The
  // call after it shows that the walk stays ended.
  EXPECT_FALSE(next_variant_product_pair(rows));
  EXPECT_FALSE(next_variant_product_pair(rows));
}

TEST_F(VariantPairsTest, BarcodeBackfillQueryFindsBlankBarcodesOfActiveProducts) {
  ASSERT_TRUE(conn().exec(
      "INSERT INTO products (id, name, price_list1_usd, active, created_at) VALUES (1, 'a', 1, 1, 't'), (2, 'b', 1, 0, 't');"
      "INSERT INTO product_variants (id, product_id, sku, barcode) VALUES "
      "(10, 1, 'A1', NULL), (11, 1, 'A2', '  '), (12, 1, 'A3', '779123'), (13, 2, 'B1', NULL), (14, 1, 'A4', '');"));
  using P = std::pair<std::int64_t, std::int64_t>;
  // Variant 12 has a real barcode and variant 13 belongs to the inactive product 2, so both are
  // left out. The '  ' of variant 11 is blank after trim.
  EXPECT_EQ(walk("SELECT v.id, v.product_id\n"
                 "                 FROM product_variants v\n"
                 "                 JOIN products p ON p.id = v.product_id\n"
                 "                 WHERE p.active = 1 AND (v.barcode IS NULL OR trim(v.barcode) = '')\n"
                 "                 ORDER BY v.id ASC"),
            (std::vector<P>{{10, 1}, {11, 1}, {14, 1}}));
}

}  // namespace
}  // namespace carbunex
