// Decoding and writing of the catalogue records. Properties shared by all
// records are checked in commands/argument_records_test.cpp; here, the
// product editor's cases and the page's view of a product.

#include "catalog/catalog_records.h"

#include <gtest/gtest.h>

namespace carbunex {
namespace {

// Parses the text into JSON and returns decode_field's detail. The cases below treat "" as a
// successful decode.
template <class T>
std::string decode_text(std::string_view text, T& out) {
  return decode_field(Json::parse(text), out);
}

// An object-form variant in which only stock varies, so each case tests the stock rule alone. An
// empty sku and null id and barcode are accepted by the other fields.
Json variant_with_stock(const Json& stock) {
  Json j = Json::parse(R"({"id": null, "sku": "", "barcode": null, "size": "M", "color": "Rojo", "min_stock": 0})");
  j["stock"] = stock;
  return j;
}

// Stock must be a JSON integer inside the i32 range. Floats fail even when whole: "2.0" fails, and
// "2e1" is reported as 20.0. Strings and booleans give a type error. One past either i32 bound,
// and the u64 maximum, give a value error. Both bounds and 0 pass.
TEST(CatalogRecords, VariantStockMustBeAWholeI32) {
  struct Case {
    const char* stock;
    const char* detail;  // "" when accepted
  };
  const Case kCases[] = {
      {"2.5", "invalid type: floating point `2.5`, expected i32"},
      {"2.0", "invalid type: floating point `2.0`, expected i32"},
      {"2e1", "invalid type: floating point `20.0`, expected i32"},
      {R"("5")", "invalid type: string \"5\", expected i32"},
      {"true", "invalid type: boolean `true`, expected i32"},
      {"2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected i32"},
      {"2147483647", ""},
      {"-2147483648", ""},
      {"0", ""},
  };
  // Each case decodes into a fresh record, and the stock text is added to the failure message so a
  // failing case can be told apart.
  for (const auto& c : kCases) {
    ProductVariantDto out;
    EXPECT_EQ(decode_field(variant_with_stock(Json::parse(c.stock)), out), c.detail) << c.stock;
  }
}

// A product from the editor: new, with a new variant in array form and an
// edited one that the page decorated with a display field.
TEST(CatalogRecords, ProductFromTheEditorDecodes) {
  // The first variant is the positional array of seven values. The second is an object with an
  // extra "label" key that does not stop the decode. Product fields left out of the text, such as
  // wholesale_price2_usd, read as none.
  ProductWithVariantsDto p;
  ASSERT_EQ(decode_text(R"({
      "id": null, "name": "Franela", "category": "Franelas", "brand": "", "cost_usd": 4, "price_list1_usd": 9.5,
      "price_list2_usd": null, "wholesale_mode": "none", "wholesale_min_qty": null,
      "wholesale_price1_usd": null, "active": true,
      "variants": [[null, "", null, "S", "Azul", 3, 1],
                   {"id": 5, "sku": "SKU-0001-M", "barcode": "7591234567895", "size": "M", "color": "Azul",
                    "stock": 0, "min_stock": 0, "label": "M / Azul"}]})",
                        p),
            "");
  EXPECT_EQ(p.id, std::nullopt);
  // The JSON integer 4 is accepted for the double cost field.
  EXPECT_EQ(p.cost_usd, 4.0);
  EXPECT_EQ(p.wholesale_price2_usd, std::nullopt);  // absent
  ASSERT_EQ(p.variants.size(), 2u);
  // Comparing with a brace-built record checks that array positions follow the declared order: id,
  // sku, barcode, size, color, stock, min_stock.
  EXPECT_EQ(p.variants[0], (ProductVariantDto{std::nullopt, "", std::nullopt, "S", "Azul", 3, 1}));
  EXPECT_EQ(p.variants[1].id, 5);
  EXPECT_EQ(p.variants[1].barcode, "7591234567895");
}

// One variant given six values instead of seven makes the whole product's decode fail.
TEST(CatalogRecords, BadVariantFailsTheWholeProduct) {
  ProductWithVariantsDto p;
  std::string err = decode_text(R"({
      "name": "Franela", "category": "", "brand": "", "cost_usd": 4, "price_list1_usd": 9.5,
      "wholesale_mode": "none", "active": true,
      "variants": [[null, "", null, "S", "Azul", 3, 1], [null, "", null, "M", "Azul", 3]]})",
                                p);
  // The product decode reports the inner variant's length error unchanged.
  EXPECT_EQ(err, "invalid length 6, expected struct ProductVariantDto with 7 elements");
}

// The page reads products back with fields in declared order and none as null.
TEST(CatalogRecords, PageJsonKeepsDeclaredOrder) {
  // Built positionally in declared order. The two none prices must appear in the output as null,
  // not be dropped.
  ProductWithVariantsDto p{12,           "Jean", "Pantalones", "Lara", 10.0, 25.5, std::nullopt, "pack", 6, 20.0,
                           std::nullopt, false,  {{3, "SKU-0012-30", std::nullopt, "30", "Azul", 4, 1}}};
  // Whole doubles keep ".0" (10.0, 20.0), and the variant has no loaded_stock key because that
  // field is unset.
  EXPECT_EQ(to_json(p).dump(),
            R"({"id":12,"name":"Jean","category":"Pantalones","brand":"Lara","cost_usd":10.0,)"
            R"("price_list1_usd":25.5,"price_list2_usd":null,"wholesale_mode":"pack","wholesale_min_qty":6,)"
            R"("wholesale_price1_usd":20.0,"wholesale_price2_usd":null,"active":false,)"
            R"("variants":[{"id":3,"sku":"SKU-0012-30","barcode":null,"size":"30","color":"Azul",)"
            R"("stock":4,"min_stock":1}]})");

  // What the page gets it can send back unchanged.
  ProductWithVariantsDto back;
  // A round trip through the page JSON gives an equal record, so nulls and field order survive
  // both ways.
  ASSERT_EQ(decode_field(Json::parse(to_json(p).dump()), back), "");
  EXPECT_EQ(back, p);
}

// The stock a form was loaded with travels by name only: the 7-value array
// form and what older peers send and get stay as they were.
TEST(CatalogRecords, LoadedStockIsReadByNameAndWrittenOnlyWhenGiven) {
  struct Case {
    const char* json;
    std::optional<std::int32_t> loaded;
    const char* detail;
  };
  // loaded_stock is read only by name. An eighth array value is a length error. In the object form
  // it may be absent or null (both none) or an integer, and a float is refused just as it is for
  // stock.
  const Case kCases[] = {
      {R"([5, "A", null, "S", "Azul", 3, 1])", std::nullopt, ""},
      {R"([5, "A", null, "S", "Azul", 3, 1, 9])", std::nullopt,
       "invalid length 8, expected struct ProductVariantDto with 7 elements"},
      {R"({"id": 5, "sku": "A", "size": "S", "color": "Azul", "stock": 3, "min_stock": 1})", std::nullopt, ""},
      {R"({"id": 5, "sku": "A", "size": "S", "color": "Azul", "stock": 3, "min_stock": 1, "loaded_stock": null})",
       std::nullopt, ""},
      {R"({"id": 5, "sku": "A", "size": "S", "color": "Azul", "stock": 3, "min_stock": 1, "loaded_stock": 9})", 9, ""},
      {R"({"id": 5, "sku": "A", "size": "S", "color": "Azul", "stock": 3, "min_stock": 1, "loaded_stock": 2.5})",
       std::nullopt, "invalid type: floating point `2.5`, expected i32"},
  };
  for (const auto& c : kCases) {
    ProductVariantDto v;
    EXPECT_EQ(decode_field(Json::parse(c.json), v), c.detail) << c.json;
    // loaded_stock is checked only after a successful decode; *c.detail == 0 tests for the empty
    // detail.
    if (*c.detail == 0) {
      EXPECT_EQ(v.loaded_stock, c.loaded) << c.json;
    }
  }
  // Without loaded_stock, both writers leave the key out entirely rather than writing null.
  ProductVariantDto v{5, "A", std::nullopt, "S", "Azul", 3, 1};
  EXPECT_FALSE(to_rpc_json(v).contains("loaded_stock"));
  EXPECT_FALSE(to_json(v).contains("loaded_stock"));
  // Once set, both writers include it, and the page form puts it last, after min_stock.
  v.loaded_stock = 9;
  EXPECT_EQ(to_rpc_json(v)["loaded_stock"], 9);
  EXPECT_EQ(to_json(v).dump(),
            R"({"id":5,"sku":"A","barcode":null,"size":"S","color":"Azul","stock":3,"min_stock":1,"loaded_stock":9})");
}

// The page's types of the product records, as its types file declares them.
TEST(CatalogRecords, TypeScriptOfTheProductRecords) {
  // loaded_stock is the only property marked optional with "?:", which matches the writers
  // omitting it. Every other nullable field is declared with "| null".
  EXPECT_EQ(typescript_interface<ProductVariantDto>(),
            "export interface ProductVariantDto {\n  id: number | null;\n  sku: string;\n  barcode: string | null;\n"
            "  size: string;\n  color: string;\n  stock: number;\n  min_stock: number;\n"
            "  loaded_stock?: number | null;\n}\n");
  // wholesale_mode is typed as WholesaleMode or any string, since the record holds it as text such
  // as "none" or "pack".
  EXPECT_EQ(typescript_interface<ProductWithVariantsDto>(),
            "export interface ProductWithVariantsDto {\n  id: number | null;\n  name: string;\n  category: string;\n"
            "  brand: string;\n  cost_usd: number;\n  price_list1_usd: number;\n  price_list2_usd: number | null;\n"
            "  wholesale_mode: WholesaleMode | string;\n  wholesale_min_qty: number | null;\n"
            "  wholesale_price1_usd: number | null;\n  wholesale_price2_usd: number | null;\n  active: boolean;\n"
            "  variants: ProductVariantDto[];\n}\n");
}

TEST(CatalogRecords, MerchandiseEntryArrayFormIsNoteThenItems) {
  RecordMerchandiseEntryRequest from_array, from_object;
  // The array form is note first and items second, with each item as [variant_id, qty_added,
  // new_cost_usd]. The object form lists its keys in any order and may omit new_cost_usd. Both
  // decode to equal requests.
  ASSERT_EQ(decode_text(R"(["Factura 12", [[7, 10, null], [8, 5, 3.25]]])", from_array), "");
  ASSERT_EQ(decode_text(R"({"items": [{"variant_id": 7, "qty_added": 10},
                                      {"variant_id": 8, "qty_added": 5, "new_cost_usd": 3.25}],
                            "supplier_note": "Factura 12"})",
                        from_object),
            "");
  EXPECT_EQ(from_array, from_object);
  EXPECT_EQ(from_array.items[1].new_cost_usd, 3.25);

  // Swapping the order fails at the first element, which must be the note string.
  RecordMerchandiseEntryRequest out;
  EXPECT_EQ(decode_text(R"([[[7, 10, null]], "Factura 12"])", out),
            "invalid type: sequence, expected a string");
}

// Name and list-1 price are required; a blank cost or stock cell travels as
// none (an update keeps the stored value), and older peers' numbers still read.
TEST(CatalogRecords, BulkRowNeedsOnlyItsNameAndPrice) {
  BulkImportProductRow row;
  ASSERT_EQ(decode_text(R"({"name": "Gorra", "cost_usd": 2, "price_list1_usd": 5, "stock": 0})", row), "");
  // Only name, cost, list-1 price and stock are given. Every other field comes out empty or none,
  // as the brace-built record shows.
  EXPECT_EQ(row, (BulkImportProductRow{"Gorra", {}, {}, {}, {}, 2.0, 5.0, {}, {}, {}, 0, {}}));

  struct Case {
    const char* json;
    const char* detail;
  };
  // A missing name or price_list1_usd is an error. cost_usd and stock may be missing or null,
  // which decodes as none. A numeric sku is refused rather than turned into text.
  const Case kCases[] = {
      {R"({"cost_usd": 2, "price_list1_usd": 5, "stock": 0})", "missing field `name`"},
      {R"({"name": "Gorra", "price_list1_usd": 5, "stock": 0})", ""},
      {R"({"name": "Gorra", "cost_usd": 2, "stock": 0})", "missing field `price_list1_usd`"},
      {R"({"name": "Gorra", "cost_usd": 2, "price_list1_usd": 5})", ""},
      {R"({"name": "Gorra", "cost_usd": null, "price_list1_usd": 5, "stock": null})", ""},
      // A spreadsheet cell read as a number is not a SKU.
      {R"({"name": "Gorra", "sku": 1001, "cost_usd": 2, "price_list1_usd": 5, "stock": 0})",
       "invalid type: integer `1001`, expected a string"},
  };
  // Each case decodes into a fresh row, so a failed case cannot leave fields behind for the next.
  for (const auto& c : kCases) {
    BulkImportProductRow out;
    EXPECT_EQ(decode_text(c.json, out), c.detail) << c.json;
  }
}

}  // namespace
}  // namespace carbunex
