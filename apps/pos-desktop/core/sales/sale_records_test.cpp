// Decoding of the counter's records as the page and secondary registers send
// them. Properties shared by all records are checked in
// commands/argument_records_test.cpp; here, the cases particular to a sale.

#include "sales/sale_records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace carbunex {
namespace {

// Parses the text and decodes it into `out`; the result is the decoder's error text, empty on
// success.
template <class T>
std::string decode_text(std::string_view text, T& out) {
  return decode_field(Json::parse(text), out);
}

// A sale as the sales counter builds it, without seller or Cashea order.
constexpr const char* kCounterSale = R"({
  "items": [{"variant_id": 42, "qty": 2}, [43, 1]],
  "payments": [
    {"method": "efectivo_usd", "currency": "USD", "amount_original": 20, "reference_code": "", "note_serial": "AB1"},
    ["pago_movil", "VES", 365.5, "0102-1234", ""]
  ],
  "requested_change_usd": 0,
  "change_method_bs": "efectivo_bs",
  "customer_name": "Contado / Cliente General",
  "customer_doc": "",
  "total_label": "ignored by the core"
})";

// The extra "total_label" member does not make the decode fail, and absent seller_id and
// cashea_order_ref leave nullopt.
TEST(SaleRecords, CounterSaleWithoutOptionalFieldsDecodesWithNone) {
  CreateSaleRequest req;
  ASSERT_EQ(decode_text(kCounterSale, req), "");
  EXPECT_EQ(req.seller_id, std::nullopt);
  EXPECT_EQ(req.cashea_order_ref, std::nullopt);
  // Object and array elements may be mixed inside one list.
  EXPECT_EQ(req.items, (std::vector<CartLineRequest>{{42, 2}, {43, 1}}));
  ASSERT_EQ(req.payments.size(), 2u);
  // The integer 20 decodes into the double amount, and the array form takes members in the order
  // method, currency, amount_original, reference_code, note_serial.
  EXPECT_EQ(req.payments[0], (PaymentLineInput{"efectivo_usd", "USD", 20.0, "", "AB1"}));
  EXPECT_EQ(req.payments[1], (PaymentLineInput{"pago_movil", "VES", 365.5, "0102-1234", ""}));
  EXPECT_EQ(req.customer_name, "Contado / Cliente General");
}

// Each case starts from kCounterSale, drops one member or overwrites one, and expects the
// decoder's exact message; customer_doc must be present even though an empty string is valid.
TEST(SaleRecords, RefusedSales) {
  struct Case {
    const char* what;
    const char* remove;  // member of kCounterSale to drop, or nullptr
    const char* key;     // member to set, or nullptr
    const char* value;   // its JSON text
    const char* detail;
  };
  // Optional seller_id is still type-checked: text, a float and 2^63 are all refused as i64.
  const Case kCases[] = {
      {"customer_doc absent", "customer_doc", nullptr, nullptr, "missing field `customer_doc`"},
      {"customer_doc null", nullptr, "customer_doc", "null", "invalid type: null, expected a string"},
      {"items absent", "items", nullptr, nullptr, "missing field `items`"},
      {"one bad cart line fails the list", nullptr, "items", R"([[42, 1], [43, 1.5]])",
       "invalid type: floating point `1.5`, expected i32"},
      {"cart line of three elements", nullptr, "items", R"([[42, 1, 0]])",
       "invalid length 3, expected struct CartLineRequest with 2 elements"},
      {"payment without note_serial", nullptr, "payments",
       R"([{"method": "binance", "currency": "USD", "amount_original": 5, "reference_code": ""}])",
       "missing field `note_serial`"},
      {"amount as text", nullptr, "requested_change_usd", R"("1.5")", "invalid type: string \"1.5\", expected f64"},
      {"seller id as text", nullptr, "seller_id", R"("5")", "invalid type: string \"5\", expected i64"},
      {"seller id as float", nullptr, "seller_id", "5.0", "invalid type: floating point `5.0`, expected i64"},
      {"seller id beyond i64", nullptr, "seller_id", "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected i64"},
  };
  // A fresh parse per case, so one case's edit never leaks into the next.
  for (const auto& c : kCases) {
    Json j = Json::parse(kCounterSale);
    if (c.remove) j.erase(c.remove);
    if (c.key) j[c.key] = Json::parse(c.value);
    CreateSaleRequest req;
    EXPECT_EQ(decode_field(j, req), c.detail) << c.what;
  }
}

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so equality with the integer literal
// shows the value never passed through a double; a negative qty also decodes.
TEST(SaleRecords, CartLineArrayFormMatchesObjectForm) {
  CartLineRequest from_object, from_array;
  ASSERT_EQ(decode_text(R"({"variant_id": 9007199254740993, "qty": -2})", from_object), "");
  ASSERT_EQ(decode_text("[9007199254740993, -2]", from_array), "");
  EXPECT_EQ(from_array, from_object);
  // Integers beyond a double's exact range keep every digit.
  EXPECT_EQ(from_array.variant_id, 9007199254740993LL);

  CartLineRequest out;
  // Any array length other than 2 is refused with the same message naming the length.
  EXPECT_EQ(decode_text("[42, 1, 0]", out), "invalid length 3, expected struct CartLineRequest with 2 elements");
  EXPECT_EQ(decode_text("[42]", out), "invalid length 1, expected struct CartLineRequest with 2 elements");
  EXPECT_EQ(decode_text("[]", out), "invalid length 0, expected struct CartLineRequest with 2 elements");
}

// qty decodes as i32, so 2147483647 and -2147483648 pass and one beyond either end fails;
// variant_id reaches the i64 minimum.
TEST(SaleRecords, QuantitiesKeepToTheirRange) {
  struct Case {
    const char* json;
    bool ok;
  };
  const Case kCases[] = {
      {R"({"variant_id": 1, "qty": 2147483647})", true},
      {R"({"variant_id": 1, "qty": -2147483648})", true},
      {R"({"variant_id": 1, "qty": 2147483648})", false},
      {R"({"variant_id": 1, "qty": -2147483649})", false},
      {R"({"variant_id": -9223372036854775808, "qty": 1})", true},
  };
  for (const auto& c : kCases) {
    CartLineRequest out;
    // Only success or failure is checked here, not the message.
    EXPECT_EQ(decode_text(c.json, out).empty(), c.ok) << c.json;
  }
}

// A key written twice counts once, with its later value.
TEST(SaleRecords, RepeatedKeyTakesTheLaterValue) {
  // "qty" appears twice, 1 then 4.
  ProcessExchangeRequest out;
  ASSERT_EQ(decode_text(R"({"original_sale_id": 1, "returned_variant_id": 2, "new_variant_id": 3,
                             "qty": 1, "qty": 4, "note": "x"})",
                        out),
            "");
  EXPECT_EQ(out.qty, 4);
}

// A decoder reused on a record that held an earlier value leaves nothing of
// it behind.
TEST(SaleRecords, DecodingReplacesEarlierContent) {
  // Earlier values are set so the decode must clear absent optionals and replace the one-element
  // items list.
  CreateSaleRequest req;
  req.seller_id = 9;
  req.cashea_order_ref = "OLD";
  req.items = {{1, 1}};
  ASSERT_EQ(decode_text(kCounterSale, req), "");
  EXPECT_EQ(req.seller_id, std::nullopt);
  EXPECT_EQ(req.cashea_order_ref, std::nullopt);
  EXPECT_EQ(req.items.size(), 2u);
}

// to_rpc_json keeps absent optionals as explicit nulls, and its dump lists keys alphabetically
// rather than in field order.
TEST(SaleRecords, RpcParametersUseSnakeCaseAndNullForNone) {
  CreateSaleRequest req;
  ASSERT_EQ(decode_text(kCounterSale, req), "");
  Json j = to_rpc_json(req);
  EXPECT_TRUE(j.at("seller_id").is_null());
  EXPECT_TRUE(j.at("cashea_order_ref").is_null());
  EXPECT_EQ(j.at("items").dump(), R"([{"qty":2,"variant_id":42},{"qty":1,"variant_id":43}])");
  // Brace order is layaway_id, method, currency, amount_original, reference_code.
  EXPECT_EQ(to_rpc_json(AddLayawayPaymentRequest{8, "pago_movil", "VES", 365.25, "0102"}).dump(),
            R"({"amount_original":365.25,"currency":"VES","layaway_id":8,"method":"pago_movil","reference_code":"0102"})");
}

// The page reads results by field order and the secondary register reads
// the main register's reply back into the same record.
TEST(SaleRecords, ResultsKeepFieldOrderAndReadBack) {
  // to_json gives an OrderedJson in declaration order, first tariff_applied and last
  // normalized_payments.
  CalculatedSaleTotals t;
  t.tariff_applied = "list1_bcv";
  t.total_usd = 10.0;
  t.line_breakdown = {{7, 5.0, 10.0}};
  t.normalized_payments = {{PaymentLineInput{"pago_movil", "VES", 365.0, "1234", ""}, 10.0}};
  OrderedJson j = to_json(t);
  EXPECT_EQ(j.begin().key(), "tariff_applied");
  EXPECT_EQ((--j.end()).key(), "normalized_payments");
  // Each normalized payment is written as a two-element array: the payment object, then its dollar
  // amount.
  EXPECT_EQ(j["normalized_payments"].dump(),
            R"([[{"method":"pago_movil","currency":"VES","amount_original":365.0,"reference_code":"1234","note_serial":""},10.0]])");
  EXPECT_EQ(j["line_breakdown"].dump(), R"([{"variant_id":7,"unit_price_usd":5.0,"line_total_usd":10.0}])");
  CalculatedSaleTotals back;
  // Read back through plain Json, so decoding does not depend on the key order.
  ASSERT_EQ(decode_field(Json::parse(j.dump()), back), "");
  EXPECT_EQ(back, t);

  // Fields in brace order match the keys of the dump below.
  ActiveRegisterDto reg{3, "SUC-01", "Caja #1", "Ana", "2025-01-01T00:00:00+00:00", 10.0, 0.0, 2, 30.0, 1095.0};
  EXPECT_EQ(to_json(reg).dump(),
            R"({"id":3,"branch_code":"SUC-01","terminal_name":"Caja #1","opened_by_name":"Ana",)"
            R"("opened_at":"2025-01-01T00:00:00+00:00","opening_usd":10.0,"opening_bs":0.0,"sales_count":2,)"
            R"("total_sold_usd":30.0,"total_sold_bs":1095.0})");
  ActiveRegisterDto reg_back;
  ASSERT_EQ(decode_field(Json::parse(to_json(reg).dump()), reg_back), "");
  EXPECT_EQ(reg_back, reg);

  SaleSummaryDto sale;
  sale.id = 1;
  // NaN has no JSON number, so total_usd comes out null; an unset seller_name is null too.
  sale.total_usd = std::nan("");
  OrderedJson sj = to_json(sale);
  EXPECT_TRUE(sj["total_usd"].is_null());   // no JSON form for NaN
  EXPECT_TRUE(sj["seller_name"].is_null());  // no seller
  // A default DashboardSummaryDto dumps doubles as 0.0 and counts as 0.
  EXPECT_EQ(to_json(DashboardSummaryDto{}).dump(),
            R"({"today_sales_count":0,"today_sales_usd":0.0,"today_sales_bs":0.0,"low_stock_variants":0,)"
            R"("pending_cashea_usd":0.0,"active_layaways_count":0})");
}

}  // namespace
}  // namespace carbunex
