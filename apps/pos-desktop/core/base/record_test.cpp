/*
 * Tests the declared-field machinery of record.h on two small records. It checks strict decoding
 * by key or by position with the exact error texts, and the or_default fallback. It checks the
 * page encoder's declared order and null for numbers that are not finite, and the RPC encoder's
 * sorted keys with a round trip through decode_field. It also checks the generated TypeScript
 * interfaces.
 */
#include "base/record.h"

#include <gtest/gtest.h>

#include <limits>

namespace carbunex {

// Test records live in the library's namespace, where the generic
// decoders find them as they find every real record.
struct RecordTestLine {
  std::int64_t id = 0;
  double amount = 0.0;
  std::optional<std::string> note;
  bool operator==(const RecordTestLine&) const = default;
};
constexpr auto fields(const RecordTestLine*) {
  // Three fields, none added later, so the array form must have exactly three elements; two gives
  // the "invalid length 2" error.
  return record("RecordTestLine", field("id", &RecordTestLine::id), field("amount", &RecordTestLine::amount), field("note", &RecordTestLine::note));
}

struct RecordTestOrder {
  std::string role;
  std::vector<RecordTestLine> lines;
  bool printed = false;
  bool operator==(const RecordTestOrder&) const = default;
};
constexpr auto fields(const RecordTestOrder*) {
  // .ts("UserRole") changes only the TypeScript type. or_default(true) is what printed reads when
  // the key is absent. lines nests the other record, so each encoder recurses into it.
  return record("RecordTestOrder", field("role", &RecordTestOrder::role).ts("UserRole"), field("lines", &RecordTestOrder::lines),
                field("printed", &RecordTestOrder::printed).or_default(true));
}

namespace {

struct DecodeCase {
  const char* name;
  const char* json;
  // decode_field returns an empty text on success, so "" here means the case must decode.
  const char* error;  // empty: decodes
};

TEST(Record, DecodesStrictlyByKeyOrPosition) {
  const DecodeCase kCases[] = {
      {"object", R"({"id": 7, "amount": 1.5, "note": "x"})", ""},
      {"array in declared order", R"([7, 1.5, "x"])", ""},
      {"absent optional", R"({"id": 7, "amount": 1.5})", ""},
      {"missing required", R"({"amount": 1.5})", "missing field `id`"},
      {"wrong length", R"([7, 1.5])", "invalid length 2, expected struct RecordTestLine with 3 elements"},
      {"integer from float", R"({"id": 7.5, "amount": 1})", "invalid type: floating point `7.5`, expected i64"},
      {"not a record", R"("x")", "invalid type: string \"x\", expected struct RecordTestLine"},
  };
  for (const auto& c : kCases) {
    RecordTestLine out;
    EXPECT_EQ(decode_field(Json::parse(c.json), out), c.error) << c.name;
  }
  RecordTestLine out;
  // A null in the array form reads as nullopt for the optional note.
  ASSERT_EQ(decode_field(Json::parse(R"([7, 1.5, null])"), out), "");
  EXPECT_EQ(out, (RecordTestLine{7, 1.5, std::nullopt}));
}

TEST(Record, AFieldWithADefaultReadsItWhenTheObjectLacksIt) {
  // The same record is decoded twice; decode_field resets it to T{} first, so the second result
  // comes from the text alone.
  RecordTestOrder o;
  ASSERT_EQ(decode_field(Json::parse(R"({"role": "owner", "lines": []})"), o), "");
  EXPECT_TRUE(o.printed);
  ASSERT_EQ(decode_field(Json::parse(R"({"role": "owner", "lines": [], "printed": false})"), o), "");
  EXPECT_FALSE(o.printed);
}

TEST(Record, PageEncoderKeepsDeclaredOrderAndWritesNonFiniteAsNull) {
  // The infinite amount is written null, and the empty note is written null rather than left out
  // because note is not added later.
  RecordTestOrder o{"owner", {{1, std::numeric_limits<double>::infinity(), "a"}, {2, 2.5, std::nullopt}}, false};
  EXPECT_EQ(to_json(o).dump(),
            R"({"role":"owner","lines":[{"id":1,"amount":null,"note":"a"},{"id":2,"amount":2.5,"note":null}],)"
            R"("printed":false})");
}

TEST(Record, RpcEncoderSortsKeysAndReadsBack) {
  RecordTestOrder o{"cashier", {{3, 0.1, "b"}}, true};
  Json rpc = to_rpc_json(o);
  // Keys are sorted at every depth: "amount" comes before "id" inside lines, and "lines" before
  // "role" outside.
  EXPECT_EQ(rpc.dump(), R"({"lines":[{"amount":0.1,"id":3,"note":"b"}],"printed":true,"role":"cashier"})");
  RecordTestOrder back;
  // The sorted-key object decodes by key back to an equal record; printed stays true because the
  // key is present, not through its default.
  ASSERT_EQ(decode_field(rpc, back), "");
  EXPECT_EQ(back, o);
}

TEST(Record, TypeScriptInterface) {
  EXPECT_EQ(typescript_interface<RecordTestLine>(),
            "export interface RecordTestLine {\n  id: number;\n  amount: number;\n  note: string | null;\n}\n");
  // role shows its .ts type rather than string; lines shows the nested record's name with [].
  EXPECT_EQ(typescript_interface<RecordTestOrder>(),
            "export interface RecordTestOrder {\n  role: UserRole;\n  lines: RecordTestLine[];\n  printed: boolean;\n}\n");
}

}  // namespace
}  // namespace carbunex
