/*
 * Checks that page_json_text, which writes page JSON straight from a declaration, gives the same
 * bytes as building the value with page_value and dumping it with malformed UTF-8 replaced. Plain
 * values are compared first: doubles, texts, integers at their extremes, booleans, empty optionals
 * and vectors, and an enum. Then records are compared that nest records, optionals, vectors, a
 * field added later, non-finite numbers and malformed text.
 */
#include "base/record_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace carbunex {

// Test records live in the library's namespace, where the encoders find
// them as they find every real record.
enum class RecordTextKind { plain, special };
// write_page_value has no enum branch, so an enum falls through to the raw library dump; this
// macro gives the library the text to write, "special" in quotes.
NLOHMANN_JSON_SERIALIZE_ENUM(RecordTextKind, {{RecordTextKind::plain, "plain"}, {RecordTextKind::special, "special"}})

struct RecordTextLine {
  std::int64_t id = 0;
  double amount = 0.0;
  std::optional<std::string> note;
  std::optional<double> discount;
  // The only field marked added_later: it is left out while nullopt and written once set, as the
  // expectations at the end show.
  std::optional<std::int32_t> later_qty;
};
constexpr auto fields(const RecordTextLine*) {
  using R = RecordTextLine;
  return record("RecordTextLine", field("id", &R::id), field("amount", &R::amount), field("note", &R::note),
                field("discount", &R::discount), field("later_qty", &R::later_qty).added_later());
}

struct RecordTextOrder {
  std::string name;
  // count and small reach the unsigned and signed integer branches; small is widened to int64
  // before writing.
  std::uint64_t count = 0;
  std::int32_t small = 0;
  bool printed = false;
  RecordTextKind kind = RecordTextKind::plain;
  std::vector<RecordTextLine> lines;
  std::optional<RecordTextLine> first;
  std::vector<std::string> tags;
  std::vector<std::optional<double>> amounts;
};
constexpr auto fields(const RecordTextOrder*) {
  using R = RecordTextOrder;
  return record("RecordTextOrder", field("name", &R::name), field("count", &R::count), field("small", &R::small),
                field("printed", &R::printed), field("kind", &R::kind), field("lines", &R::lines),
                field("first", &R::first), field("tags", &R::tags), field("amounts", &R::amounts));
}

namespace {

// What the page got before the direct text: the value, then the library's dump.
template <class T>
std::string through_value(const T& v) {
  // The reference writer: a compact dump, with malformed UTF-8 replaced rather than thrown on.
  return page_value(v).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The doubles whose spelling differs between writers: halves, tenths that
// have no exact form, whole numbers either side of where the library stops
// writing them in full, the smallest and largest, negative zero.
const double kDoubles[] = {0.0,    -0.0,    6.5,    0.1,     0.2 + 0.1, 15.0,   45.67,  1e-4,
                           1e-5,   123456.789, 1e15, 1e16,   9007199254740993.0, 1e21, 1e300, -2.5e-300,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(), 36.55 * 200, kInf, -kInf, kNaN};

// Mixes valid multi-byte text, every escaped character, an embedded NUL (length 13 keeps it) and
// malformed bytes, including a text that ends partway through a sequence.
const std::string kTexts[] = {"",
                              "Franela básica",
                              "ñ á € 👕 漢字",
                              "comillas \" y barra \\ y /",
                              "salto\nretorno\rtab\tretroceso\bpágina\f",
                              "control \x01 \x1f y DEL \x7f",
                              std::string("nulo \0 dentro", 13),
                              "malo \xFF fin",
                              "\xC0\xAF",
                              "\xED\xA0\x80 sustituto",
                              "cortado \xE2\x82",
                              "\xF4\x90\x80\x80 fuera",
                              "\xE2\x82\xAC al final \xF0\x9F"};

TEST(RecordText, PlainValuesAreWrittenAsTheLibraryDumpsThem) {
  for (double d : kDoubles) {
    EXPECT_EQ(page_json_text(d), through_value(d)) << d;
    // Wrapping each double in an optional sends it through the optional branch first, including
    // inf and NaN, which both writers must write as null.
    EXPECT_EQ(page_json_text(std::optional<double>(d)), through_value(std::optional<double>(d))) << d;
  }
  for (const std::string& t : kTexts) EXPECT_EQ(page_json_text(t), through_value(t)) << t;
  for (std::int64_t i : {std::int64_t{0}, std::int64_t{-7}, std::int64_t{9007199254740993},
                         std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    EXPECT_EQ(page_json_text(i), through_value(i));
  }
  for (std::uint64_t u : {std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max()}) {
    EXPECT_EQ(page_json_text(u), through_value(u));
  }
  // int32 min checks the widening from a narrower signed type.
  EXPECT_EQ(page_json_text(std::numeric_limits<std::int32_t>::min()),
            through_value(std::numeric_limits<std::int32_t>::min()));
  EXPECT_EQ(page_json_text(true), "true");
  EXPECT_EQ(page_json_text(std::optional<std::string>()), "null");
  EXPECT_EQ(page_json_text(std::vector<std::int64_t>{}), "[]");
  EXPECT_EQ(page_json_text(RecordTextKind::special), "\"special\"");
}

TEST(RecordText, RecordsAreWrittenAsTheirValuesDump) {
  std::vector<RecordTextLine> lines;
  // One line per double, so every entry of kDoubles, non-finite ones included, appears as an
  // amount. The i%2, i%3 and i%4 tests spread the optionals: i=1 sets none, i=6 sets note and
  // discount, i=12 sets all three.
  for (std::size_t i = 0; i < std::size(kDoubles); ++i) {
    RecordTextLine l;
    // The multiplier pushes ids past the 32-bit range: i=3 gives 3,000,000,021.
    l.id = static_cast<std::int64_t>(i) * 1'000'000'007LL;
    l.amount = kDoubles[i];
    if (i % 2 == 0) l.note = kTexts[i % std::size(kTexts)];
    // Discount reads kDoubles from the far end, so a line's discount differs from its amount.
    if (i % 3 == 0) l.discount = kDoubles[std::size(kDoubles) - 1 - i];
    // i=0 gives -10 and i=4 gives -6; lines with other i keep later_qty empty, which must be left
    // out.
    if (i % 4 == 0) l.later_qty = static_cast<std::int32_t>(i) - 10;  // written only while set
    lines.push_back(l);
  }
  struct Case {
    const char* name;
    RecordTextOrder order;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", RecordTextOrder{}});
  // Every integer field is at an extreme. first is lines[4], which has a note and later_qty -6 but
  // no discount.
  cases.push_back({"full", RecordTextOrder{"Pedido ñandú \"1\"", std::numeric_limits<std::uint64_t>::max(),
                                           std::numeric_limits<std::int32_t>::min(), true, RecordTextKind::special,
                                           lines, lines[4], {"a", "", "€", "\x7f"}, {6.5, std::nullopt, 0.1, kNaN}}});
  // lines[7] has all three optionals empty. The malformed tag must be replaced while "bien" after
  // it is still written.
  cases.push_back({"malformed text inside", RecordTextOrder{"ok", 1, 2, false, RecordTextKind::plain, {lines[7]},
                                                            std::nullopt, {"malo \xFF", "bien"}, {}}});
  for (const auto& c : cases) {
    const std::string text = page_json_text(c.order);
    EXPECT_EQ(text, through_value(c.order)) << c.name;
    // Also compared with to_json's own dump, so the record path of page_value and to_json agree as
    // well.
    EXPECT_EQ(text, to_json(c.order).dump(-1, ' ', false, OrderedJson::error_handler_t::replace)) << c.name;
  }
  EXPECT_EQ(page_json_text(lines), through_value(lines));
  // An empty later_qty is absent, while an empty discount, not added later, is written null.
  EXPECT_EQ(page_json_text(RecordTextLine{3, 6.5, std::nullopt, 0.1, std::nullopt}),
            R"({"id":3,"amount":6.5,"note":null,"discount":0.1})");
  // Once set, later_qty is written last in declared order; 15.0 keeps its ".0".
  EXPECT_EQ(page_json_text(RecordTextLine{3, 15.0, "x", std::nullopt, 2}),
            R"({"id":3,"amount":15.0,"note":"x","discount":null,"later_qty":2})");
}

}  // namespace
}  // namespace carbunex
