// Decoding of the label request: the quantity is unsigned, so a negative one
// never reaches the label commands; zero is theirs to judge.

#include "documents/label_records.h"

#include <gtest/gtest.h>

namespace carbunex {
namespace {

// Anything but a non-negative integer that fits in u64 is refused with its message. Zero and the
// u64 maximum pass, and the positional array form decodes the same way.
TEST(LabelRecords, ItemQuantityIsAnUnsigned64BitInteger) {
  struct Case {
    const char* json;
    const char* detail;  // "" when accepted
  };
  const Case kCases[] = {
      {R"({"variant_id": 4, "qty": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"variant_id": 4, "qty": 1.0})", "invalid type: floating point `1.0`, expected u64"},
      {R"({"variant_id": 4, "qty": "3"})", "invalid type: string \"3\", expected u64"},
      {R"({"variant_id": 4})", "missing field `qty`"},
      {R"({"variant_id": 4, "qty": 0})", ""},
      {R"({"variant_id": 4, "qty": 18446744073709551615})", ""},
      {"[4, 0]", ""},
      {"[4, -1]", "invalid value: integer `-1`, expected u64"},
  };
  for (const auto& c : kCases) {
    LabelPrintRequestItem out;
    EXPECT_EQ(decode_field(Json::parse(c.json), out), c.detail) << c.json;
  }

  // The maximum is kept exactly in qty, with no loss through a floating-point value.
  LabelPrintRequestItem big;
  ASSERT_EQ(decode_field(Json::parse(R"({"variant_id": 4, "qty": 18446744073709551615})"), big), "");
  EXPECT_EQ(big.qty, 18446744073709551615ULL);
}

TEST(LabelRecords, NegativeQuantityAnywhereFailsTheRequest) {
  LabelPrintRequest req;
  // The first item is valid, yet the second item's negative qty fails the whole request.
  std::string err = decode_field(Json::parse(R"({"items": [{"variant_id": 1, "qty": 2}, {"variant_id": 2, "qty": -1}],
                                                 "format": "carta", "include_price": true,
                                                 "include_store_name": false})"),
                                 req);
  EXPECT_EQ(err, "invalid value: integer `-1`, expected u64");
}

TEST(LabelRecords, RequestAsThePageSendsIt) {
  LabelPrintRequest req;
  // The unknown key "name" is ignored and a zero qty is accepted; dropping zero items is left to
  // get_label_print_bundle.
  ASSERT_EQ(decode_field(Json::parse(R"({"items": [{"variant_id": 1, "qty": 2, "name": "Franela M"},
                                                   {"variant_id": 2, "qty": 0}],
                                         "format": "thermal_pdf", "include_price": false,
                                         "include_store_name": true})"),
                         req),
            "");
  EXPECT_EQ(req, (LabelPrintRequest{{{1, 2}, {2, 0}}, "thermal_pdf", false, true}));
  // The encoder writes keys in alphabetical order, so the dump differs in order from the page's
  // JSON while the values round-trip.
  EXPECT_EQ(to_rpc_json(req).dump(),
            R"({"format":"thermal_pdf","include_price":false,"include_store_name":true,)"
            R"("items":[{"qty":2,"variant_id":1},{"qty":0,"variant_id":2}]})");
}

}  // namespace
}  // namespace carbunex
