// Decoding of the cash side's records: the analytics month is unsigned, an
// expense's date may be left out, and a blind close needs all seven values;
// and the wire forms the page and the main register read.

#include "cash/cash_records.h"

#include <gtest/gtest.h>

#include "cash/cash_audit.h"

namespace carbunex {
namespace {

// Each case decodes one JSON text into SalesAnalyticsQuery and compares the returned detail with
// the expected one. Both a keyed object and a positional array are accepted. A month of -1 or
// 4294967296 (one past the u32 range) fails with the range message, and so does a year of
// 2147483648 (one past the i32 range). A missing date_to is named in the detail, and an integer
// where a text belongs is a type error.
TEST(CashRecords, AnalyticsQueryRanges) {
  struct Case {
    const char* json;
    const char* detail;  // "" when accepted
  };
  const Case kCases[] = {
      {R"({"year": 2024, "month": 5, "date_from": "2024-05-01", "date_to": "2024-05-31"})", ""},
      {R"([2024, 12, "2024-12-01", "2024-12-31", null, "Caja #1"])", ""},
      {R"({"year": 2024, "month": -1, "date_from": "", "date_to": ""})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"year": 2024, "month": 4294967296, "date_from": "", "date_to": ""})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"year": 2147483648, "month": 1, "date_from": "", "date_to": ""})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"year": 2024, "month": 5, "date_from": "2024-05-01"})", "missing field `date_to`"},
      {R"({"year": 2024, "month": 5, "date_from": "2024-05-01", "date_to": "2024-05-31", "branch_filter": 1})",
       "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : kCases) {
    SalesAnalyticsQuery out;
    // The JSON text is streamed on failure so the failing case is named in the output.
    EXPECT_EQ(decode_field(Json::parse(c.json), out), c.detail) << c.json;
  }

  SalesAnalyticsQuery q;
  // The array form fills the fields in declared order, and its null fifth element becomes
  // std::nullopt.
  ASSERT_EQ(decode_field(Json::parse(R"([2024, 12, "2024-12-01", "2024-12-31", null, "Caja #1"])"), q), "");
  EXPECT_EQ(q, (SalesAnalyticsQuery{2024, 12, "2024-12-01", "2024-12-31", std::nullopt, "Caja #1"}));
}

// An expense object without expense_date decodes with the date absent and reads the integer amount
// 12 as 12.0. The RPC form still carries the expense_date key, with null.
TEST(CashRecords, ExpenseDateMayBeLeftOut) {
  CreateExpenseInput e;
  ASSERT_EQ(decode_field(Json::parse(R"({"category": "Servicios", "description": "Agua", "currency": "USD",
                                         "amount": 12, "payment_method": "zelle",
                                         "deduct_from_register": false, "notes": ""})"),
                         e),
            "");
  EXPECT_EQ(e.expense_date, std::nullopt);
  EXPECT_EQ(e.amount, 12.0);
  EXPECT_TRUE(to_rpc_json(e).at("expense_date").is_null());
}

// A blind close is rejected when any of its seven values is missing, whether as a six-element
// array (a length error) or as an object without close_notes. An empty notes text is enough, and
// the second position lands in declared_cash_bs.
TEST(CashRecords, BlindCloseNeedsNotesToo) {
  BlindCloseInput in;
  EXPECT_EQ(decode_field(Json::parse("[1, 2, 3, 4, 5, 6]"), in),
            "invalid length 6, expected struct BlindCloseInput with 7 elements");
  EXPECT_EQ(decode_field(Json::parse(R"({"declared_cash_usd": 1, "declared_cash_bs": 2, "declared_pago_movil_bs": 3,
                                         "declared_punto_bs": 4, "declared_binance_usd": 5,
                                         "declared_cashea_usd": 6})"),
                         in),
            "missing field `close_notes`");
  ASSERT_EQ(decode_field(Json::parse(R"([0, 0.5, 0, 0, 0, 0, ""])"), in), "");
  EXPECT_EQ(in.declared_cash_bs, 0.5);
}

// The page reads fields in declared order with an absent register id as
// null; the main register reads sorted keys; the page's type keeps its
// narrower currency.
TEST(CashRecords, WireForms) {
  ExpenseItemDto item{3,  "SUC-01", std::nullopt, "Renta", "Local", "USD", 100, 100, 4000, 40, "zelle", false,
                      "2025-03-01", "Ana", "", "2025-03-01T12:00:00+00:00"};
  // Amounts held as doubles print with a decimal point, so 100 appears as 100.0, and the absent
  // register id is written as null.
  EXPECT_EQ(to_json(item).dump(),
            R"({"id":3,"branch_code":"SUC-01","cash_register_id":null,"category":"Renta","description":"Local",)"
            R"("currency":"USD","amount_original":100.0,"amount_usd":100.0,"amount_bs":4000.0,"bcv_rate_used":40.0,)"
            R"("payment_method":"zelle","deduct_from_register":false,"expense_date":"2025-03-01","user_name":"Ana",)"
            R"("notes":"","created_at":"2025-03-01T12:00:00+00:00"})");
  const CreateExpenseInput in{"Servicios", "Agua", "VES", 12.5, "pago_movil", true, "2025-03-02", "n"};
  // Unlike to_json, the RPC form writes its keys in sorted order.
  EXPECT_EQ(to_rpc_json(in).dump(),
            R"({"amount":12.5,"category":"Servicios","currency":"VES","deduct_from_register":true,)"
            R"("description":"Agua","expense_date":"2025-03-02","notes":"n","payment_method":"pago_movil"})");
  // The generated interface types currency as CurrencyCode rather than string and the optional
  // date as string | null.
  EXPECT_EQ(typescript_interface<CreateExpenseInput>(),
            "export interface CreateExpenseInput {\n  category: string;\n  description: string;\n"
            "  currency: CurrencyCode;\n  amount: number;\n  payment_method: string;\n"
            "  deduct_from_register: boolean;\n  expense_date: string | null;\n  notes: string;\n}\n");

  // The audit lines travel between registers with one bold flag per line.
  AuditPdfBundleDto bundle;
  ASSERT_EQ(decode_field(Json::parse(R"({"register_id": 7, "lines": ["A", "B"], "bold": [true, false]})"), bundle),
            "");
  // Decoding keeps lines and bold flags paired by position, and encoding sorts the keys again.
  EXPECT_EQ(bundle, (AuditPdfBundleDto{7, {"A", "B"}, {true, false}}));
  EXPECT_EQ(to_rpc_json(bundle).dump(), R"({"bold":[true,false],"lines":["A","B"],"register_id":7})");
}

}  // namespace
}  // namespace carbunex
