// The promises of the SQLite wrapper that every body relies on: a guard
// that is dropped rolls back, savepoints undo only their own part, updates
// never return rows and one-row queries say when there was none.
#include "db/sqlite.h"

#include <gtest/gtest.h>

#include "db/test_support.h"

namespace carbunex {
namespace {

using testing::query_count;
using testing::TempDir;

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = Connection::open((dir_.path() / "t.db").string());
    ASSERT_TRUE(c) << c.error();
    conn_ = std::move(*c);
    ASSERT_TRUE(conn_.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL UNIQUE)"));
  }
  std::int64_t rows() { return query_count(conn_, "SELECT COUNT(*) FROM t"); }

  TempDir dir_;
  Connection conn_;
};

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
  {
    auto tx = Transaction::begin(conn_);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn_.execute("INSERT INTO t (v) VALUES (?1)", {std::string("a")}));
    // No commit: leaving the scope undoes the insert (an early return of a body).
  }
  EXPECT_EQ(rows(), 0);
  {
    auto tx = Transaction::begin(conn_);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn_.execute("INSERT INTO t (v) VALUES (?1)", {std::string("b")}));
    ASSERT_TRUE(tx->commit());
    EXPECT_FALSE(tx->commit());  // committing twice is refused, not repeated
  }
  EXPECT_EQ(rows(), 1);
  // The connection is usable for the next transaction.
  EXPECT_TRUE(Transaction::begin(conn_));
}

TEST_F(SqliteTest, SavepointUndoesOnlyItsOwnPart) {
  auto tx = Transaction::begin(conn_);
  ASSERT_TRUE(tx);
  ASSERT_TRUE(conn_.execute("INSERT INTO t (v) VALUES ('kept')"));
  {
    auto sp = Savepoint::begin(conn_, "row");
    ASSERT_TRUE(sp);
    ASSERT_TRUE(conn_.execute("INSERT INTO t (v) VALUES ('dropped')"));
  }
  {
    auto sp = Savepoint::begin(conn_, "row");
    ASSERT_TRUE(sp);
    ASSERT_TRUE(conn_.execute("INSERT INTO t (v) VALUES ('released')"));
    ASSERT_TRUE(sp->release());
  }
  ASSERT_TRUE(tx->commit());
  EXPECT_EQ(testing::query_column(conn_, "SELECT v FROM t ORDER BY id"),
            (std::vector<std::string>{"kept", "released"}));
}

TEST_F(SqliteTest, ExecuteRefusesAStatementThatReturnsRows) {
  auto r = conn_.execute("SELECT 1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Execute returned results - did you mean to call query?");
}

TEST_F(SqliteTest, ErrorsArriveAsTheDatabasesOwnText) {
  struct Case {
    const char* name;
    Outcome<std::int64_t> got;
    const char* text;
  };
  ASSERT_TRUE(conn_.execute("INSERT INTO t (v) VALUES ('x')"));
  const Case cases[] = {
      {"no row", conn_.query_int("SELECT id FROM t WHERE v = 'missing'"), "Query returned no rows"},
      {"constraint", conn_.execute("INSERT INTO t (v) VALUES ('x')"), "UNIQUE constraint failed: t.v"},
      {"parameter count", conn_.execute("INSERT INTO t (v) VALUES (?1)"),
       "Wrong number of parameters passed to query. Got 0, needed 1"},
      {"wrong type", conn_.query_int("SELECT v FROM t"), "Invalid column type at index: 0"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got) << c.name;
    EXPECT_EQ(c.got.error(), c.text) << c.name;
  }
}

TEST_F(SqliteTest, OneRowStopsOnTheRowOrSaysWhy) {
  ASSERT_TRUE(conn_.execute("INSERT INTO t (id, v) VALUES (1, 'uno')"));
  auto found = one_row(conn_, "SELECT v FROM t WHERE id = ?1", {std::int64_t{1}});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->get_text(0), "uno");

  auto none = one_row(conn_, "SELECT v FROM t WHERE id = ?1", {std::int64_t{2}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), kNoRowsText);
  auto unbound = one_row(conn_, "SELECT v FROM t WHERE id = ?1", {});
  ASSERT_FALSE(unbound);
  EXPECT_EQ(unbound.error(), "Wrong number of parameters passed to query. Got 0, needed 1");
  auto missing = one_row(conn_, "SELECT v FROM missing", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "no such table: missing");
}

TEST_F(SqliteTest, ParametersAreBoundAsValuesNeverAsSql) {
  std::string hostile = "x'); DROP TABLE t; --";
  ASSERT_TRUE(conn_.execute("INSERT INTO t (v) VALUES (?1)", {hostile}));
  EXPECT_EQ(conn_.query_text("SELECT v FROM t"), hostile);
  ASSERT_TRUE(conn_.execute("INSERT INTO t (id, v) VALUES (?1, ?2)", {sql_opt(std::optional<int>{}), std::string("n")}));
  EXPECT_EQ(rows(), 2);
}

// Statements of one text are kept and reused: a reused one starts from its
// first row with no value left bound, two of one text can run at once, one
// left half-read ends no transaction, and one that outlives its connection
// still ends cleanly.
TEST_F(SqliteTest, AReusedStatementStartsAfresh) {
  ASSERT_TRUE(conn_.execute("INSERT INTO t (v) VALUES ('a'), ('b')"));
  const char* select = "SELECT v FROM t WHERE id >= ?1 ORDER BY id";
  sqlite3_stmt* first_handle = nullptr;
  {
    auto first = conn_.prepare(select);
    ASSERT_TRUE(first);
    first_handle = first->raw();
    ASSERT_TRUE(first->bind_all({std::int64_t{2}}));
    ASSERT_TRUE(*first->step());
    EXPECT_EQ(first->get_text(0), "b");
  }
  auto again = conn_.prepare(select);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->raw(), first_handle);
  // Nothing bound: ?1 is NULL and no row matches.
  EXPECT_FALSE(*again->step());
  again->reset();
  ASSERT_TRUE(again->bind_all({std::int64_t{1}}));
  ASSERT_TRUE(*again->step());
  // The same text while the first is in use is a statement of its own.
  auto beside = conn_.prepare(select);
  ASSERT_TRUE(beside);
  EXPECT_NE(beside->raw(), again->raw());
  ASSERT_TRUE(beside->bind_all({std::int64_t{1}}));
  ASSERT_TRUE(*beside->step());
  EXPECT_EQ(beside->get_text(0), "a");
  ASSERT_TRUE(*again->step());
  EXPECT_EQ(again->get_text(0), "b");
}

TEST_F(SqliteTest, AHalfReadStatementGivenBackHoldsNoLock) {
  ASSERT_TRUE(conn_.execute("INSERT INTO t (v) VALUES ('a'), ('b')"));
  {
    auto half = conn_.prepare("SELECT v FROM t");
    ASSERT_TRUE(half);
    ASSERT_TRUE(*half->step());
  }
  auto other = Connection::open((dir_.path() / "t.db").string());
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->execute("INSERT INTO t (v) VALUES ('c')"));
  EXPECT_EQ(rows(), 3);
}

TEST_F(SqliteTest, AStatementMayOutliveItsConnection) {
  Statement kept;
  {
    auto c = Connection::open((dir_.path() / "t.db").string());
    ASSERT_TRUE(c);
    auto st = c->prepare("SELECT COUNT(*) FROM t");
    ASSERT_TRUE(st);
    kept = std::move(*st);
  }
  // The connection is gone: the statement is finalized, not kept.
  kept = Statement();
  SUCCEED();
}

}  // namespace
}  // namespace carbunex
