// The snapshot row reads the sync payloads stand on: each typed read takes
// only its own storage class, NULL only where a read allows it, and the
// first fault is the one reported.
#include "db/row_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "db/test_support.h"

namespace carbunex {
namespace {

using testing::TempDir;

class RowReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = Connection::open((dir_.path() / "t.db").string());
    ASSERT_TRUE(c) << c.error();
    conn_ = std::move(*c);
  }

  // One row of text, integer, real, NULL and blob (columns 0 to 4).
  Outcome<Statement> sample() { return one_row(conn_, "SELECT 'texto', 7, 2.5, NULL, x'00'", {}); }

  TempDir dir_;
  Connection conn_;
};

TEST_F(RowReaderTest, EachReadTakesOnlyItsStorageClass) {
  struct Case {
    const char* name;
    int col;
    std::function<std::string(RowReader&)> read;  // the value read, as text
    std::string value;                            // what the read gives
    std::string error;                            // the fault it leaves, "" for none
  };
  auto text = [](int c) { return [c](RowReader& r) { return r.text(c); }; };
  auto opt_text = [](int c) { return [c](RowReader& r) { return r.opt_text(c).value_or("<null>"); }; };
  auto real = [](int c) { return [c](RowReader& r) { return std::to_string(r.real(c)); }; };
  auto integer = [](int c) { return [c](RowReader& r) { return std::to_string(r.integer(c)); }; };
  auto opt_integer = [](int c) {
    return [c](RowReader& r) {
      auto v = r.opt_integer(c);
      return v ? std::to_string(*v) : std::string("<null>");
    };
  };
  auto flag = [](int c) { return [c](RowReader& r) { return std::string(r.flag(c) ? "true" : "false"); }; };
  const std::string bad = "Invalid column type at index: ";
  const Case cases[] = {
      {"text of text", 0, text(0), "texto", ""},
      {"text of an integer", 1, text(1), "", bad + "1"},
      {"text of NULL", 3, text(3), "", bad + "3"},
      {"optional text of NULL", 3, opt_text(3), "<null>", ""},
      {"optional text of text", 0, opt_text(0), "texto", ""},
      {"optional text of a real", 2, opt_text(2), "", bad + "2"},
      {"real of a real", 2, real(2), std::to_string(2.5), ""},
      {"real of text", 0, real(0), std::to_string(0.0), bad + "0"},
      {"integer of an integer", 1, integer(1), "7", ""},
      {"integer of a real", 2, integer(2), "0", bad + "2"},
      {"integer of a blob", 4, integer(4), "0", bad + "4"},
      {"optional integer of NULL", 3, opt_integer(3), "<null>", ""},
      {"optional integer of text", 0, opt_integer(0), "0", bad + "0"},
      {"flag of a non-zero integer", 1, flag(1), "true", ""},
      {"flag of NULL", 3, flag(3), "false", bad + "3"},
  };
  for (const auto& c : cases) {
    auto st = sample();
    ASSERT_TRUE(st) << st.error();
    RowReader r{*st, {}};
    EXPECT_EQ(c.read(r), c.value) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
}

TEST_F(RowReaderTest, FirstFaultIsKeptAndLaterReadsAreEmpty) {
  auto st = sample();
  ASSERT_TRUE(st) << st.error();
  RowReader r{*st, {}};
  EXPECT_EQ(r.integer(0), 0);
  // Good columns after the fault read empty and leave the first fault in place.
  EXPECT_EQ(r.text(0), "");
  EXPECT_EQ(r.integer(1), 0);
  EXPECT_EQ(r.opt_text(0), std::nullopt);
  EXPECT_EQ(r.real(0), 0.0);
  EXPECT_EQ(r.error, "Invalid column type at index: 0");
}

}  // namespace
}  // namespace carbunex
