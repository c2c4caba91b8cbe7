// Rows into declared records: fields found by column name whatever the
// order, each value only of its own storage class, NULL only into an
// optional member, and a record per row to the end of the statement.
#include "db/row_records.h"

#include <gtest/gtest.h>

#include "db/test_support.h"

namespace carbunex {
namespace {

using testing::TempDir;

// The record has one member of each kind the reads handle: integers of two widths, text, real,
// flag, three optionals, and a list that is never read from a row.
struct Garment {
  std::int64_t id = 0;
  std::string name;
  double price = 0.0;
  bool active = false;
  // The member is 32 bits wide, so an integer outside that range is refused as damaged.
  std::int32_t stock = 0;
  std::optional<std::string> barcode;
  std::optional<double> offer;
  std::optional<std::int64_t> min_qty;
  std::vector<std::string> sizes;  // filled by the caller, never from the row
};
// Declares the record's shape. Each field name is the column name looked up in every query, and
// this order sets the order of the per-statement index.
constexpr auto fields(const Garment*) {
  using G = Garment;
  return record("Garment", field("id", &G::id), field("name", &G::name), field("price", &G::price),
                field("active", &G::active), field("stock", &G::stock), field("barcode", &G::barcode),
                field("offer", &G::offer), field("min_qty", &G::min_qty), field("sizes", &G::sizes));
}

class RowRecordsTest : public ::testing::Test {
 protected:
  // Each test opens a fresh database file in its own temporary directory.
  void SetUp() override {
    auto c = Connection::open((dir_.path() / "t.db").string());
    ASSERT_TRUE(c) << c.error();
    conn_ = std::move(*c);
  }

  TempDir dir_;
  Connection conn_;
};

TEST_F(RowRecordsTest, FieldsAreFoundByColumnNameInAnyOrder) {
  // Reversed order, an alias, a qualified column and a column the record
  // does not declare.
  ASSERT_TRUE(conn_.exec("CREATE TABLE t (id INTEGER, name TEXT); INSERT INTO t VALUES (7, 'Franela');"));
  // ?1 binds 7. The select lists the columns in the reverse of the field order, and every field is
  // still found by its name.
  auto rows = query_rows<Garment>(conn_,
                                  "SELECT 'ignorado' AS extra, NULL AS min_qty, 12.5 AS offer, 'A1' AS barcode, "
                                  "3 AS stock, 1 AS active, 9 AS price, t.name, t.id FROM t WHERE t.id = ?1",
                                  {std::int64_t{7}});
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  const Garment& g = rows->front();
  EXPECT_EQ(g.id, 7);
  EXPECT_EQ(g.name, "Franela");
  EXPECT_DOUBLE_EQ(g.price, 9.0);  // an integer reads as a real
  EXPECT_TRUE(g.active);
  EXPECT_EQ(g.stock, 3);
  EXPECT_EQ(g.barcode, "A1");
  EXPECT_EQ(g.offer, 12.5);
  // A NULL in the optional min_qty gives nullopt, not a fault.
  EXPECT_EQ(g.min_qty, std::nullopt);
  // sizes is a list, so no column is looked up for it.
  EXPECT_TRUE(g.sizes.empty());
}

TEST_F(RowRecordsTest, AMissingColumnIsRefusedUnlessTheCallerFillsIt) {
  const char* sql = "SELECT 1 AS id, 'x' AS name, 2.0 AS price, 0 AS active, NULL AS barcode, NULL AS offer, "
                    "NULL AS min_qty";
  // Every column except stock is selected, and stock is not named as unread, so the read is
  // refused.
  auto missing = query_rows<Garment>(conn_, sql);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Missing column for field: stock");
  // Refused before any row: a query with no rows is refused the same way.
  EXPECT_EQ(query_rows<Garment>(conn_, std::string(sql) + " WHERE 0").error(), "Missing column for field: stock");

  // Naming stock in unread skips its lookup, and the member keeps its default of 0.
  auto filled = query_rows<Garment>(conn_, sql, {}, {"stock"});
  ASSERT_TRUE(filled) << filled.error();
  ASSERT_EQ(filled->size(), 1u);
  EXPECT_EQ(filled->front().stock, 0);
}

TEST_F(RowRecordsTest, EachMemberTakesOnlyItsStorageClass) {
  // The row of valid values, one column replaced per case.
  struct Case {
    const char* name;
    const char* column;  // "<value> AS <name>"
    std::string error;   // "" when the row reads
  };
  const std::string bad = "Invalid column type at index: ";
  const std::string null = "Invalid column type Null at index: ";
  // The column indexes in the faults follow the order of valid: id 0, name 1, price 2, active 3,
  // stock 4, barcode 5, offer 6, min_qty 7. 2147483648 is one above the int32 maximum, so it is
  // refused; -2147483648 is the lowest int32 value and reads.
  const Case cases[] = {
      {"text into integer", "'7' AS id", bad + "0"},
      {"real into integer", "7.0 AS id", bad + "0"},
      {"NULL into integer", "NULL AS id", null + "0, name: id"},
      {"integer into text", "5 AS name", bad + "1"},
      {"blob into text", "x'41' AS name", bad + "1"},
      {"NULL into text", "NULL AS name", null + "1, name: name"},
      {"text into real", "'9.5' AS price", bad + "2"},
      {"integer into real", "9 AS price", ""},
      {"real into flag", "1.0 AS active", bad + "3"},
      {"NULL into flag", "NULL AS active", null + "3, name: active"},
      {"real into int32", "2.5 AS stock", bad + "4"},
      {"int32 beyond its range", "2147483648 AS stock", bad + "4"},
      {"int32 at its lowest", "-2147483648 AS stock", ""},
      {"integer into optional text", "5 AS barcode", bad + "5"},
      {"NULL into optional text", "NULL AS barcode", ""},
      {"text into optional real", "'x' AS offer", bad + "6"},
      {"NULL into optional real", "NULL AS offer", ""},
      {"real into optional integer", "1.5 AS min_qty", bad + "7"},
      {"integer into optional integer", "4 AS min_qty", ""},
  };
  // A row that reads without fault. Each case swaps in one column.
  const std::vector<std::string> valid = {"7 AS id",   "'Franela' AS name",  "9.5 AS price",  "1 AS active",
                                          "3 AS stock", "'A1' AS barcode", "NULL AS offer", "NULL AS min_qty"};
  for (const auto& c : cases) {
    std::vector<std::string> columns = valid;
    // The target is the word after the last space; for example, "2147483648 AS stock" replaces the
    // valid column named stock.
    const std::string target = std::string(c.column).substr(std::string(c.column).rfind(' ') + 1);
    for (auto& col : columns) {
      if (col.substr(col.rfind(' ') + 1) == target) col = c.column;
    }
    std::string sql = "SELECT ";
    // Joins the columns with commas into a single SELECT with no FROM.
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
    auto rows = query_rows<Garment>(conn_, sql);
    if (c.error.empty()) {
      EXPECT_TRUE(rows) << c.name << ": " << rows.error();
    } else {
      ASSERT_FALSE(rows) << c.name;
      EXPECT_EQ(rows.error(), c.error) << c.name;
    }
  }
}

TEST_F(RowRecordsTest, EveryRowBecomesARecordInOrder) {
  // Builds 5000 rows. Price is i * 0.5 and active is set for odd i. Stock is i % 7, barcode is
  // NULL on every third row, offer is always NULL, and min_qty is set only on every fifth row.
  ASSERT_TRUE(conn_.exec(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, price REAL, active INTEGER, stock INTEGER, barcode TEXT, "
      "offer REAL, min_qty INTEGER);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
      "INSERT INTO t SELECT i, 'P' || i, i * 0.5, i % 2, i % 7, CASE WHEN i % 3 = 0 THEN NULL ELSE 'B' || i END, "
      "NULL, CASE WHEN i % 5 = 0 THEN i END FROM n;"));
  // SELECT * gives the columns in table order, and they are matched to the fields by name.
  auto rows = query_rows<Garment>(conn_, "SELECT * FROM t ORDER BY id");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 5000u);
  for (std::int64_t i = 1; i <= 5000; ++i) {
    const Garment& g = (*rows)[static_cast<std::size_t>(i - 1)];
    ASSERT_EQ(g.id, i);
    ASSERT_EQ(g.name, "P" + std::to_string(i));
    ASSERT_DOUBLE_EQ(g.price, i * 0.5);
    ASSERT_EQ(g.active, i % 2 == 1);
    ASSERT_EQ(g.stock, i % 7);
    ASSERT_EQ(g.barcode.has_value(), i % 3 != 0);
    ASSERT_EQ(g.min_qty.has_value(), i % 5 == 0);
  }
  // A damaged row in the middle stops the read with its fault, or is
  // passed over where the caller asks for that.
  ASSERT_TRUE(conn_.execute("UPDATE t SET stock = 'x' WHERE id = 2500"));
  // With the default report, the damaged stock (index 4) stops the whole read.
  EXPECT_EQ(query_rows<Garment>(conn_, "SELECT * FROM t ORDER BY id").error(), "Invalid column type at index: 4");
  auto kept = query_rows<Garment>(conn_, "SELECT * FROM t ORDER BY id", {}, {}, DamagedRow::skip);
  ASSERT_TRUE(kept) << kept.error();
  // With skip, only row 2500 is dropped, so index 2499 holds id 2501.
  EXPECT_EQ(kept->size(), 4999u);
  EXPECT_EQ((*kept)[2499].id, 2501);
}

TEST_F(RowRecordsTest, OneRowFormsTellNoRowApart) {
  // WHERE ?1 > 0 gives one row for a positive id and no row for 0.
  const char* sql = "SELECT ?1 AS id, 'x' AS name, 1.0 AS price, 1 AS active, 0 AS stock, NULL AS barcode, "
                    "NULL AS offer, NULL AS min_qty WHERE ?1 > 0";
  auto found = query_one<Garment>(conn_, sql, {std::int64_t{4}});
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->id, 4);
  auto none = query_one<Garment>(conn_, sql, {std::int64_t{0}});
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // query_required turns the empty result into kNoRowsText, while query_one gave an empty optional
  // for it.
  EXPECT_EQ(query_required<Garment>(conn_, sql, {std::int64_t{0}}).error(), kNoRowsText);
  EXPECT_EQ(query_required<Garment>(conn_, sql, {std::int64_t{5}})->id, 5);
  // A fault of the query itself passes through as SQLite's text.
  EXPECT_FALSE(query_one<Garment>(conn_, "SELECT * FROM nowhere"));
}

TEST_F(RowRecordsTest, AKeyedRowCarriesItsOwnersKey) {
  const char* sql = "SELECT 'x' AS name, ?1 AS owner_id, 3 AS id, 1.0 AS price, 1 AS active, 0 AS stock, "
                    "NULL AS barcode, NULL AS offer, NULL AS min_qty";
  // owner_id is not a Garment field. It is read only as the key, which is 42 here.
  auto rows = query_keyed_rows<Garment>(conn_, sql, {std::int64_t{42}}, "owner_id");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().key, 42);
  EXPECT_EQ(rows->front().record.id, 3);
  // Binding the text '42' puts TEXT in the key column, which is refused with the key's index 1.
  EXPECT_EQ(query_keyed_rows<Garment>(conn_, sql, {std::string("42")}, "owner_id").error(),
            "Invalid column type at index: 1");
  // With skip, that single row is passed over, leaving no records and no error.
  EXPECT_EQ(query_keyed_rows<Garment>(conn_, sql, {std::string("42")}, "owner_id", {}, DamagedRow::skip)->size(), 0u);
  // A key column that the query lacks is refused before any row is read, with the missing-column
  // text.
  EXPECT_EQ(query_keyed_rows<Garment>(conn_, sql, {std::int64_t{1}}, "product_id").error(),
            "Missing column for field: product_id");
}

TEST_F(RowRecordsTest, AWalkStopsAtTheCallersFault) {
  auto st = conn_.prepare(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
      "SELECT i AS id, 'x' AS name, 0.0 AS price, 0 AS active, 0 AS stock, NULL AS barcode, NULL AS offer, "
      "NULL AS min_qty FROM n");
  ASSERT_TRUE(st);
  std::vector<std::int64_t> seen;
  // The callback returns a Done, so its fault ends the walk and is returned as it is.
  auto ok = for_each_record<Garment>(*st, [&](Garment&& g) -> Done {
    seen.push_back(g.id);
    if (g.id == 3) return fail("alto");
    return {};
  });
  EXPECT_EQ(ok.error(), "alto");
  // Rows 4 to 10 are never stepped into or handed on.
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
}

// A keyed walk hands each row's key beside its record, passes over a row
// whose key does not read where asked, and stops at the caller's fault.
TEST_F(RowRecordsTest, AKeyedWalkHandsTheKeyAndStopsAtTheCallersFault) {
  // Row 2 gets the text 'x' as its key, and every other row gets i * 10.
  const char* sql =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6) "
      "SELECT CASE WHEN i = 2 THEN 'x' ELSE i * 10 END AS owner_id, i AS id, 'x' AS name, 0.0 AS price, "
      "0 AS active, 0 AS stock, NULL AS barcode, NULL AS offer, NULL AS min_qty FROM n";
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  auto ok = for_each_keyed_record<Garment>(
      conn_, sql, {}, "owner_id",
      [&](std::int64_t key, Garment&& g) -> Done {
        seen.emplace_back(key, g.id);
        if (g.id == 4) return fail("alto");
        return {};
      },
      {}, DamagedRow::skip);
  EXPECT_EQ(ok.error(), "alto");
  // Row 2 is skipped for its key, and the walk stops at the callback's fault on row 4.
  EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{10, 1}, {30, 3}, {40, 4}}));
  // With the default report, row 2's text key stops the walk at index 0, the owner_id column. The
  // callback returns nothing here, so that fault is the only way the walk can fail.
  EXPECT_EQ(for_each_keyed_record<Garment>(conn_, sql, {}, "owner_id", [](std::int64_t, Garment&&) {}).error(),
            "Invalid column type at index: 0");
}

}  // namespace
}  // namespace carbunex
