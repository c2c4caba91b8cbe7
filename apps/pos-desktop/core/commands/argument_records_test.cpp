// Properties every argument record must keep, checked over all of them: the
// RPC encoder and the decoder agree (round trip through text), the array
// form follows the declared field order, required fields are named when
// missing, optional ones read as none, unknown members are ignored and a
// value of the wrong JSON kind is refused. The field lists below are the
// records' contracts with the page and the main register, written out here
// independently of the code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "auth/users.h"
#include "branches/branch_records.h"
#include "cash/cash_records.h"
#include "catalog/catalog_records.h"
#include "documents/label_records.h"
#include "sales/sale_records.h"
#include "sync/sync_records.h"

namespace carbunex {
namespace {

using Names = std::vector<std::string>;

// One record under test: its name, its fields in declared order, which of
// them are optional, and a sample with every optional field present.
struct VariantShape {
  using Rec = ProductVariantDto;
  // The name must appear in the decoder's messages, as "struct ..." and "expected struct ...",
  // which the length and kind tests look for.
  static constexpr const char* name = "ProductVariantDto";
  // The order matters. as_array builds the array form in this order, and the first missing
  // required field is searched for in it.
  static Names fields() { return {"id", "sku", "barcode", "size", "color", "stock", "min_stock"}; }
  // Every field listed here must be non-null in sample(), or the first test fails.
  static Names optional() { return {"id", "barcode"}; }
  static Rec sample() { return {7, "SKU-0007", "7591234567895", "M", "Negro", 12, 2}; }
};

struct ProductShape {
  using Rec = ProductWithVariantsDto;
  static constexpr const char* name = "ProductWithVariantsDto";
  // Thirteen fields, ending with the nested variants list.
  static Names fields() {
    return {"id",          "name",          "category", "brand", "cost_usd", "price_list1_usd",
            "price_list2_usd", "wholesale_mode", "wholesale_min_qty", "wholesale_price1_usd",
            "wholesale_price2_usd", "active", "variants"};
  }
  static Names optional() {
    return {"id", "price_list2_usd", "wholesale_min_qty", "wholesale_price1_usd", "wholesale_price2_usd"};
  }
  static Rec sample() {
    return {3,    "Franela básica", "Franelas", "Ñandú", 4.25, 9.5, 8.75, "unit", 6, 8.5, 7.25, true,
            {VariantShape::sample(), {std::nullopt, "", std::nullopt, "L", "Blanco", 0, 0}}};
  }
};

struct EntryItemShape {
  using Rec = MerchandiseEntryItemInput;
  static constexpr const char* name = "MerchandiseEntryItemInput";
  static Names fields() { return {"variant_id", "qty_added", "new_cost_usd"}; }
  static Names optional() { return {"new_cost_usd"}; }
  // The cost is present here. The second item in EntryShape leaves it out, so the list mixes both
  // cases.
  static Rec sample() { return {11, 24, 3.5}; }
};

struct EntryShape {
  using Rec = RecordMerchandiseEntryRequest;
  static constexpr const char* name = "RecordMerchandiseEntryRequest";
  static Names fields() { return {"supplier_note", "items"}; }
  // An empty list makes every field required, so MissingFieldsByKind expects an error for each
  // one.
  static Names optional() { return {}; }
  // The note holds a non-ASCII dash, which must survive the round trip through text.
  static Rec sample() { return {"Factura 0042 — Textiles Lara", {EntryItemShape::sample(), {12, 6, std::nullopt}}}; }
};

struct BulkRowShape {
  using Rec = BulkImportProductRow;
  static constexpr const char* name = "BulkImportProductRow";
  static Names fields() {
    return {"name",     "sku",  "barcode", "category", "brand", "cost_usd", "price_list1_usd", "price_list2_usd",
            "size", "color", "stock", "min_stock"};
  }
  static Names optional() {
    // Ten of the twelve fields are optional. Only name and price_list1_usd are required, so "name"
    // is the first missing field reported.
    return {"sku", "barcode", "category", "brand", "cost_usd", "price_list2_usd", "size", "color", "stock", "min_stock"};
  }
  static Rec sample() {
    return {"Jean clásico", "SKU-0100", "7590000001003", "Pantalones", "Lara", 12.5, 25.5, 22.5, "32", "Azul", 10, 3};
  }
};

struct ExpenseShape {
  using Rec = CreateExpenseInput;
  static constexpr const char* name = "CreateExpenseInput";
  static Names fields() {
    return {"category", "description", "currency", "amount", "payment_method", "deduct_from_register",
            "expense_date", "notes"};
  }
  // Only expense_date is optional. notes is required even though the sample gives it an empty
  // string, which is a value and not a none.
  static Names optional() { return {"expense_date"}; }
  // amount is a float, so IntegerIsAcceptedForAnAmount sets it to 20 and expects 20.0 back.
  static Rec sample() { return {"Servicios", "Luz del local", "VES", 1520.75, "pago_movil", true, "2024-05-03", ""}; }
};

struct AnalyticsShape {
  using Rec = SalesAnalyticsQuery;
  static constexpr const char* name = "SalesAnalyticsQuery";
  static Names fields() { return {"year", "month", "date_from", "date_to", "branch_filter", "terminal_filter"}; }
  static Names optional() { return {"branch_filter", "terminal_filter"}; }
  // year and month are integers, so the kind test feeds them "7", 7.0, 7.5 and 1e3.
  static Rec sample() { return {2024, 5, "2024-05-01", "2024-05-31", "SUC-01", "Caja #1"}; }
};

struct BlindCloseShape {
  using Rec = BlindCloseInput;
  static constexpr const char* name = "BlindCloseInput";
  static Names fields() {
    return {"declared_cash_usd",    "declared_cash_bs",    "declared_pago_movil_bs", "declared_punto_bs",
            "declared_binance_usd", "declared_cashea_usd", "close_notes"};
  }
  // All seven fields are required, six of them floats.
  static Names optional() { return {}; }
  static Rec sample() { return {120.5, 3400.25, 1800.5, 950.75, 40.5, 60.25, "Sin novedad"}; }
};

struct CartLineShape {
  using Rec = CartLineRequest;
  static constexpr const char* name = "CartLineRequest";
  static Names fields() { return {"variant_id", "qty"}; }
  static Names optional() { return {}; }
  static Rec sample() { return {42, 3}; }
};

struct PaymentShape {
  using Rec = PaymentLineInput;
  static constexpr const char* name = "PaymentLineInput";
  static Names fields() { return {"method", "currency", "amount_original", "reference_code", "note_serial"}; }
  static Names optional() { return {}; }
  // An empty reference_code is still a present, required string.
  static Rec sample() { return {"efectivo_usd", "USD", 20.5, "", "AB12345678"}; }
};

struct SaleShape {
  using Rec = CreateSaleRequest;
  static constexpr const char* name = "CreateSaleRequest";
  static Names fields() {
    return {"items",     "payments",      "requested_change_usd", "change_method_bs",
            "seller_id", "customer_name", "customer_doc",         "cashea_order_ref", "request_uuid"};
  }
  // Three of the nine fields are optional. items is first in order and required, so it is the
  // field reported for an empty object.
  static Names optional() { return {"seller_id", "cashea_order_ref", "request_uuid"}; }
  static Rec sample() {
    // The nested lists mix the shared samples with inline records. The second payment has an empty
    // note_serial.
    return {{CartLineShape::sample(), {43, 1}},
            {PaymentShape::sample(), {"cashea_financiado", "USD", 10.5, "ORD-77", ""}},
            1.5,
            "pago_movil",
            5,
            "María Pérez",
            "V-12345678",
            "ORD-77",
            "0f8e2d4c-5b6a-4978-8c1d-2e3f4a5b6c7d"};
  }
};

struct ExchangeShape {
  using Rec = ProcessExchangeRequest;
  static constexpr const char* name = "ProcessExchangeRequest";
  static Names fields() { return {"original_sale_id", "returned_variant_id", "new_variant_id", "qty", "note"}; }
  static Names optional() { return {}; }
  // Every field is required, four of them integers.
  static Rec sample() { return {900, 41, 44, 1, "Talla grande"}; }
};

struct LayawayShape {
  using Rec = CreateLayawayRequest;
  static constexpr const char* name = "CreateLayawayRequest";
  static Names fields() {
    return {"customer_name",    "customer_phone",          "variant_id",    "qty", "initial_method",
            "initial_currency", "initial_amount_original", "reference_code"};
  }
  static Names optional() { return {}; }
  static Rec sample() { return {"José Rivas", "0414-5550101", 42, 2, "efectivo_bs", "VES", 730.5, ""}; }
};

struct LayawayPaymentShape {
  using Rec = AddLayawayPaymentRequest;
  static constexpr const char* name = "AddLayawayPaymentRequest";
  static Names fields() { return {"layaway_id", "method", "currency", "amount_original", "reference_code"}; }
  static Names optional() { return {}; }
  static Rec sample() { return {8, "pago_movil", "VES", 365.25, "0102-889911"}; }
};

struct LabelItemShape {
  using Rec = LabelPrintRequestItem;
  static constexpr const char* name = "LabelPrintRequestItem";
  static Names fields() { return {"variant_id", "qty"}; }
  static Names optional() { return {}; }
  static Rec sample() { return {42, 4}; }
};

struct LabelShape {
  using Rec = LabelPrintRequest;
  static constexpr const char* name = "LabelPrintRequest";
  static Names fields() { return {"items", "format", "include_price", "include_store_name"}; }
  static Names optional() { return {}; }
  // The second item has qty 0. The round trip accepts it, so the decoder checks only JSON kinds,
  // not value ranges.
  static Rec sample() { return {{LabelItemShape::sample(), {43, 0}}, "thermal_raw", true, false}; }
};

struct JoinCloudShape {
  using Rec = JoinCloudStoreInput;
  static constexpr const char* name = "JoinCloudStoreInput";
  static Names fields() { return {"cloud_url", "store_code", "sync_token", "terminal_name"}; }
  static Names optional() { return {}; }
  static Rec sample() { return {"https://sync.example.com", "TIENDA-7", "tok-abc", "Caja #2"}; }
};

struct BranchCloudShape {
  using Rec = ConnectBranchCloudInput;
  static constexpr const char* name = "ConnectBranchCloudInput";
  static Names fields() { return {"cloud_url", "hub_store_code", "hub_sync_token"}; }
  static Names optional() { return {}; }
  static Rec sample() { return {"https://sync.example.com", "CASA-MATRIZ", "tok-hub"}; }
};

struct WifiShape {
  using Rec = JoinWifiClientInput;
  static constexpr const char* name = "JoinWifiClientInput";
  static Names fields() { return {"host_ip", "port", "store_code", "sync_token", "terminal_name"}; }
  static Names optional() { return {}; }
  // port is an integer, so text, floats and 1e3 are all refused for it.
  static Rec sample() { return {"192.168.1.20", 8787, "TIENDA-7", "tok-wifi", "Caja #3"}; }
};

struct BranchShape {
  using Rec = CreateBranchInput;
  static constexpr const char* name = "CreateBranchInput";
  static Names fields() { return {"name", "city", "address"}; }
  static Names optional() { return {}; }
  static Rec sample() { return {"Sucursal Centro", "Barquisimeto", "Av. 20 con calle 30"}; }
};

struct SaveUserShape {
  using Rec = SaveUserInput;
  static constexpr const char* name = "SaveUserInput";
  static Names fields() { return {"id", "full_name", "role", "pin", "commission_pct", "active"}; }
  // id and pin may be left out. role travels as text.
  static Names optional() { return {"id", "pin"}; }
  // active is false, so a boolean false must round-trip and not read as absent.
  static Rec sample() { return {12, "María Pérez", "cashier", "4821", 2.5, false}; }
};

template <class Shape>
class ArgumentRecords : public ::testing::Test {
 protected:
  using Rec = typename Shape::Rec;

  // Returns an empty string on success; otherwise the decoder's message.
  static std::string decode(const Json& v, Rec& out) { return decode_field(v, out); }

  // The sample as it travels: encoded, written and read back as text.
  static Json wire() { return Json::parse(to_rpc_json(Shape::sample()).dump()); }

  // A linear search through the shape's optional names.
  static bool is_optional(const std::string& f) {
    auto opt = Shape::optional();
    return std::find(opt.begin(), opt.end(), f) != opt.end();
  }

  // at() requires every declared field to be present in the object. The first test guarantees this
  // for wire().
  static Json as_array(const Json& object) {
    Json arr = Json::array();
    for (const auto& f : Shape::fields()) arr.push_back(object.at(f));
    return arr;
  }
};

using AllRecords =
    ::testing::Types<VariantShape, ProductShape, EntryItemShape, EntryShape, BulkRowShape, ExpenseShape, AnalyticsShape,
                     BlindCloseShape, CartLineShape, PaymentShape, SaleShape, ExchangeShape, LayawayShape,
                     LayawayPaymentShape, LabelItemShape, LabelShape, JoinCloudShape, BranchCloudShape, WifiShape,
                     BranchShape, SaveUserShape>;
// Every typed test below runs once for each of the 21 shapes.
TYPED_TEST_SUITE(ArgumentRecords, AllRecords);

// Set equality: the encoder writes no extra key and leaves no declared field out.
TYPED_TEST(ArgumentRecords, EncoderWritesExactlyTheDeclaredFields) {
  Json j = TestFixture::wire();
  ASSERT_TRUE(j.is_object());
  std::set<std::string> keys;
  for (const auto& [k, _] : j.items()) keys.insert(k);
  auto fields = TypeParam::fields();
  EXPECT_EQ(keys, std::set<std::string>(fields.begin(), fields.end()));
  // Every optional field of the sample is present, so the round trips below
  // carry values and not only nones.
  for (const auto& f : TypeParam::optional()) EXPECT_FALSE(j.at(f).is_null()) << f;
}

// The array form must decode to the same record as the object form.
TYPED_TEST(ArgumentRecords, RoundTripsThroughTheWireInBothForms) {
  const auto sample = TypeParam::sample();
  typename TestFixture::Rec from_object{}, from_array{};
  Json j = TestFixture::wire();
  ASSERT_EQ(TestFixture::decode(j, from_object), "");
  EXPECT_EQ(from_object, sample);
  ASSERT_EQ(TestFixture::decode(TestFixture::as_array(j), from_array), "");
  EXPECT_EQ(from_array, sample);
}

// The array is tried one element short and one null too long. Each error must give the received
// length and the record's name.
TYPED_TEST(ArgumentRecords, ArrayOfTheWrongLengthIsRefused) {
  Json arr = TestFixture::as_array(TestFixture::wire());
  Json shorter = arr;
  shorter.erase(shorter.size() - 1);
  Json longer = arr;
  longer.push_back(nullptr);
  for (const Json& bad : {shorter, longer}) {
    typename TestFixture::Rec out{};
    std::string err = TestFixture::decode(bad, out);
    EXPECT_NE(err.find("invalid length " + std::to_string(bad.size())), std::string::npos) << err;
    EXPECT_NE(err.find(std::string("struct ") + TypeParam::name), std::string::npos) << err;
  }
}

// None of these values is an object or an array, so each must be refused, naming the record.
TYPED_TEST(ArgumentRecords, ValueThatIsNoRecordIsRefusedNamingTheRecord) {
  for (const Json& bad : {Json(nullptr), Json("texto"), Json(5), Json(true), Json(2.5)}) {
    typename TestFixture::Rec out{};
    std::string err = TestFixture::decode(bad, out);
    EXPECT_NE(err.find(std::string("expected struct ") + TypeParam::name), std::string::npos)
        << bad.dump() << ": " << err;
  }
}

// Added keys of several kinds must not change the decoded record.
TYPED_TEST(ArgumentRecords, UnknownMembersAreIgnored) {
  Json j = TestFixture::wire();
  j["display_label"] = "Franela M Negro";  // what a page might add for itself
  j["extra"] = Json::array({1, 2, 3});
  j["nested"] = Json{{"x", nullptr}};
  typename TestFixture::Rec out{};
  ASSERT_EQ(TestFixture::decode(j, out), "");
  EXPECT_EQ(out, TypeParam::sample());
}

// Removing a field: a required one is refused naming it (even when the same
// name is present with other capitals); an optional one reads as none,
// whether absent or null, and leaves every other field as it was.
TYPED_TEST(ArgumentRecords, MissingFieldsByKind) {
  // For each field, its value is removed and then re-added under an uppercased key.
  for (const auto& f : TypeParam::fields()) {
    Json j = TestFixture::wire();
    Json value = j.at(f);
    j.erase(f);
    std::string upper = f;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // Field lookup is case-sensitive, so the uppercased key does not count as the field.
    j[upper] = value;

    typename TestFixture::Rec out{};
    std::string err = TestFixture::decode(j, out);
    // A required field fails with this exact message.
    if (!TestFixture::is_optional(f)) {
      EXPECT_EQ(err, "missing field `" + f + "`");
      continue;
    }
    ASSERT_EQ(err, "") << f;
    // The re-encoded record matches the sample except for a null in the removed field, so a none
    // is written back as null.
    Json expected = TestFixture::wire();
    expected[f] = nullptr;
    EXPECT_EQ(to_rpc_json(out), expected) << f;

    // An explicit null must decode the same as an absent field.
    Json with_null = TestFixture::wire();
    with_null[f] = nullptr;
    typename TestFixture::Rec out_null{};
    ASSERT_EQ(TestFixture::decode(with_null, out_null), "") << f;
    EXPECT_EQ(out_null, out) << f;
  }
}

// The first missing field in declared order is the one reported.
TYPED_TEST(ArgumentRecords, FirstMissingRequiredFieldIsReported) {
  // The first field in declared order that is not optional. For VariantShape that is "sku", since
  // "id" is optional.
  std::string first;
  for (const auto& f : TypeParam::fields()) {
    if (!TestFixture::is_optional(f)) {
      first = f;
      break;
    }
  }
  // Every shape needs at least one required field, or this test has nothing to check.
  ASSERT_FALSE(first.empty());
  typename TestFixture::Rec out{};
  // An empty object lacks every field, yet only the first required one is named.
  EXPECT_EQ(TestFixture::decode(Json::object(), out), "missing field `" + first + "`");
}

// Each field given a value of another JSON kind is refused: texts never come
// from numbers, numbers never from texts, integers never from floats, lists
// and flags only from their own kinds. A required field never takes null.
TYPED_TEST(ArgumentRecords, WrongKindOfValueIsRefused) {
  for (const auto& f : TypeParam::fields()) {
    Json good = TestFixture::wire().at(f);
    std::vector<Json> bad;
    // The float check must come before is_number, because a float also counts as a number. The
    // last branch therefore covers integers, where 7.0 and 1e3 are floats and must be refused.
    if (good.is_string()) bad = {Json(7), Json(true), Json::array()};
    else if (good.is_boolean()) bad = {Json("true"), Json(1)};
    else if (good.is_array()) bad = {Json("[]"), Json::object(), Json(0)};
    else if (good.is_number_float()) bad = {Json("7.5"), Json(false)};
    else if (good.is_number()) bad = {Json("7"), Json(7.0), Json(7.5), Json(1e3)};
    else FAIL() << f << " has an unexpected kind";
    // Null is a wrong kind only for required fields. Optional ones accept it (see
    // MissingFieldsByKind).
    if (!TestFixture::is_optional(f)) bad.push_back(nullptr);

    for (const Json& value : bad) {
      Json j = TestFixture::wire();
      j[f] = value;
      typename TestFixture::Rec out{};
      std::string err = TestFixture::decode(j, out);
      // Only the message prefix is checked, since the rest depends on the field and the value.
      EXPECT_TRUE(err.starts_with("invalid type: ")) << f << " = " << value.dump() << ": " << err;
      // The same fault in array form.
      typename TestFixture::Rec out_arr{};
      // The array form must fail with exactly the same text as the object form.
      EXPECT_EQ(TestFixture::decode(TestFixture::as_array(j), out_arr), err) << f;
    }
  }
}

// A whole JSON number is a valid amount: the page may send 20 for 20.0.
TYPED_TEST(ArgumentRecords, IntegerIsAcceptedForAnAmount) {
  // Only float-valued fields of the sample are tried.
  for (const auto& f : TypeParam::fields()) {
    if (!TestFixture::wire().at(f).is_number_float()) continue;
    Json j = TestFixture::wire();
    j[f] = 20;
    typename TestFixture::Rec out{};
    ASSERT_EQ(TestFixture::decode(j, out), "") << f;
    // An integer 20 read into a float field re-encodes as 20.0.
    EXPECT_EQ(to_rpc_json(out).at(f), Json(20.0)) << f;
  }
}

}  // namespace
}  // namespace carbunex
