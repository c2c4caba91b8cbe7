// The product editor's save and the catalogue list on a real database: SKU
// forms, trimming and fallbacks, generated barcodes, the refusals that write
// nothing, the kardex row of a hand-edited stock and the list's order.

#include "catalog/products.h"

#include <gtest/gtest.h>

#include <map>

#include "catalog/catalog_test_support.h"
#include "catalog/catalog_text.h"
#include "catalog/ean13.h"
#include "catalog/stock_movements.h"

namespace carbunex {
namespace {

using testing::CatalogTest;

ProductVariantDto variant(std::string sku, std::string size = "M", std::int32_t stock = 0,
                          std::optional<std::string> barcode = {}) {
  return {std::nullopt, std::move(sku), std::move(barcode), std::move(size), "Negro", stock, 2};
}

ProductWithVariantsDto product(std::vector<ProductVariantDto> variants, std::string name = "Camisa Lino") {
  ProductWithVariantsDto p;
  p.name = std::move(name);
  p.category = "Ropa";
  p.cost_usd = 5.0;
  p.price_list1_usd = 12.5;
  p.wholesale_mode = "none";
  p.variants = std::move(variants);
  return p;
}

TEST(SkuForms, PaddedToFourDigitsWithPositionForSeveralVariants) {
  struct Case {
    std::int64_t product;
    std::size_t k, n;
    const char* sku;
  };
  const Case kCases[] = {{7, 1, 1, "SKU-0007"},       {7, 3, 3, "SKU-0007-3"}, {1, 1, 2, "SKU-0001-1"},
                         {10250, 1, 1, "SKU-10250"}, {9999, 2, 2, "SKU-9999-2"}};
  for (const auto& c : kCases) EXPECT_EQ(generated_variant_sku(c.product, c.k, c.n), c.sku);
}

class ProductSaveTest : public CatalogTest {
 protected:
  std::int64_t save(const ProductWithVariantsDto& p, bool auto_barcode = false) {
    auto id = save_product_with_variants(store(), owner_, auto_barcode, p);
    EXPECT_TRUE(id) << id.error();
    return id.value_or(-1);
  }
  std::string refusal(const ProductWithVariantsDto& p, UserRole role = UserRole::owner) {
    auto id = save_product_with_variants(store(), as_role(role), false, p);
    EXPECT_FALSE(id);
    return id ? "" : id.error();
  }
  std::int64_t writes() {
    return count("SELECT (SELECT COUNT(*) FROM products) + (SELECT COUNT(*) FROM product_variants) + "
                 "(SELECT COUNT(*) FROM inventory_movements) + (SELECT COUNT(*) FROM app_audit_log)");
  }
};

TEST_F(ProductSaveTest, SuggestedSkuFollowsTheHighestProductId) {
  EXPECT_EQ(get_next_sku(conn()), "SKU-0001");
  exec("INSERT INTO products (id, name, price_list1_usd, created_at) VALUES (41, 'X', 1, 'now')");
  EXPECT_EQ(get_next_sku(conn()), "SKU-0042");
}

TEST_F(ProductSaveTest, BlankFieldsGetTheirFallbacks) {
  auto p = product({{std::nullopt, "  ", std::string("   "), " ", "", 0, 2}}, "  Franela  ");
  p.category = "   ";
  p.wholesale_mode = "Pack";
  auto id = save(p);
  EXPECT_EQ(text("SELECT sku || '|' || size || '|' || color || '|' || COALESCE(barcode, 'NULL') "
                 "FROM product_variants WHERE product_id = ?1",
                 {id}),
            generated_variant_sku(id, 1, 1) + "|Única|Estándar|NULL");
  EXPECT_EQ(text("SELECT name || '|' || category || '|' || wholesale_mode FROM products WHERE id = ?1", {id}),
            "Franela|General|none");
  // Stock 0 writes no movement.
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 0);
}

TEST_F(ProductSaveTest, PositionsCountEveryVariantAndOwnSkusAreKept) {
  auto id = save(product({variant(""), variant(" MIO-2 "), variant("")}));
  std::string pad = sku_for_number(id);
  EXPECT_EQ(column("SELECT sku FROM product_variants ORDER BY id"),
            (std::vector<std::string>{pad + "-1", "MIO-2", pad + "-3"}));
}

TEST_F(ProductSaveTest, AutoBarcodeGivesDistinctValidCodesAndKeepsTypedOnes) {
  auto id = save(product({variant("", "S"), variant("", "M", 0, std::string(" 7590001112223 ")), variant("", "L")}),
                 /*auto_barcode=*/true);
  auto codes = column("SELECT barcode FROM product_variants WHERE product_id = " + std::to_string(id) + " ORDER BY id");
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[1], "7590001112223");
  EXPECT_NE(codes[0], codes[2]);
  for (const auto& c : {codes[0], codes[2]}) {
    EXPECT_EQ(c.substr(0, 3), "200");
    EXPECT_EQ(ean13_check_digit(c.substr(0, 12)), c[12] - '0');
  }
}

// The page's "Auto" fills a row with the next free code before saving; an
// empty row ahead of it must not be given that same code.
TEST_F(ProductSaveTest, AutoBarcodeSkipsACodeTypedInALaterRow) {
  std::string next = generate_next_ean13(conn(), {});
  auto id = save(product({variant("", "S"), variant("", "M", 0, next)}), /*auto_barcode=*/true);
  auto codes = column("SELECT barcode FROM product_variants WHERE product_id = " + std::to_string(id) + " ORDER BY id");
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[1], next);
  EXPECT_NE(codes[0], next);
}

TEST_F(ProductSaveTest, InitialStockIsAPurchaseMovementAndCategoryIsRegisteredOnce) {
  auto p = product({variant("", "S", 4), variant("", "M", -3), variant("", "L", 0)});
  p.category = "ropa";  // "Ropa" is seeded: no new row, the product keeps its text
  auto id = save(p);
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE lower(name) = 'ropa'"), 1);
  EXPECT_EQ(text("SELECT category FROM products WHERE id = ?1", {id}), "ropa");
  EXPECT_EQ(column("SELECT movement_type || ' ' || qty_delta || ' ' || note FROM inventory_movements ORDER BY id"),
            (std::vector<std::string>{"purchase 4 Stock inicial", "purchase -3 Stock inicial"}));
  EXPECT_EQ(column("SELECT details FROM app_audit_log WHERE action = 'PRODUCT_SAVE'"),
            std::vector<std::string>{"Producto: Camisa Lino"});
}

TEST_F(ProductSaveTest, RefusalsWriteNothing) {
  auto base = product({variant("A-1")});
  auto no_name = base;
  no_name.name = "   ";
  auto free = base;
  free.price_list1_usd = 0.0;
  auto empty = base;
  empty.variants.clear();
  auto missing = base;
  missing.id = 999;
  struct Case {
    ProductWithVariantsDto input;
    UserRole role;
    std::string message;
  };
  const Case kCases[] = {
      {base, UserRole::cashier, kPermissionDeniedText},
      {no_name, UserRole::owner, "El nombre del producto es obligatorio."},
      {free, UserRole::owner, "El precio regular (Lista 1) debe ser mayor a cero."},
      {empty, UserRole::owner, "Agregue al menos una talla/variante al producto."},
      {missing, UserRole::supervisor, "Producto no encontrado."},
  };
  std::int64_t before = writes();
  for (const auto& c : kCases) EXPECT_EQ(refusal(c.input, c.role), c.message);
  EXPECT_EQ(writes(), before);
}

TEST_F(ProductSaveTest, DuplicateSkuRollsTheWholeSaveBack) {
  auto other = add_product("Otra");
  add_variant(other, "TOMADO");
  std::int64_t before = writes();
  EXPECT_EQ(refusal(product({variant("", "S", 5), variant("TOMADO")})),
            "Error creando variante TOMADO: UNIQUE constraint failed: product_variants.sku");
  EXPECT_EQ(writes(), before);

  // Same for an existing variant given a taken SKU.
  auto id = save(product({variant("PROPIO")}));
  auto p = product({variant("TOMADO")});
  p.id = id;
  p.variants[0].id = count("SELECT id FROM product_variants WHERE sku = 'PROPIO'");
  EXPECT_EQ(refusal(p), "Error guardando variante TOMADO: UNIQUE constraint failed: product_variants.sku");
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_variants WHERE sku = 'PROPIO'"), 1);
}

TEST_F(ProductSaveTest, EditedStockIsExplainedInTheKardexAndSentWhenSyncIsOn) {
  auto id = save(product({variant("E-1", "S", 5), variant("E-2", "M", 1)}));
  cloud_on();
  auto listed = list_products_with_variants(conn());
  ASSERT_TRUE(listed);
  ProductWithVariantsDto edit = listed->front();
  edit.variants[0].stock = 8;
  edit.variants.pop_back();  // left out: kept as it is
  save(edit);
  EXPECT_EQ(column("SELECT movement_type || ' ' || qty_delta || ' ' || note FROM inventory_movements "
                   "ORDER BY id DESC LIMIT 1"),
            std::vector<std::string>{"adjustment 3 Edición directa en catálogo"});
  EXPECT_EQ(column("SELECT event_type FROM sync_outbox ORDER BY id"),
            (std::vector<std::string>{"product_upsert", "stock_adjust"}));
  auto payload = Json::parse(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'stock_adjust'"));
  EXPECT_EQ(payload["qty_delta"], 3);
  EXPECT_EQ(payload["movement_type"], "adjustment");
  EXPECT_EQ(payload["note"], "Edición directa en catálogo");
  EXPECT_EQ(payload["variant_uuid"], text("SELECT sync_uuid FROM product_variants WHERE sku = 'E-1'"));
  EXPECT_EQ(payload["user_uuid"], text("SELECT sync_uuid FROM users WHERE id = ?1", {owner_.id}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_variants WHERE product_id = ?1", {id}), 2);
}

// Another register sells 2 of a variant (stock 9) between the moment the
// form loaded it and the save. The form's own change is what moves the
// stock; a peer that sends no loaded stock keeps setting it as given.
TEST_F(ProductSaveTest, ASaleBetweenLoadAndSaveIsKept) {
  struct Case {
    const char* name;
    bool wholesale_only;                 // the wholesale row's save: prices change, the stock box does not
    std::optional<std::int32_t> loaded;  // what the page sends beside the stock
    std::int32_t form_stock;
    std::int64_t stored_after;
    std::vector<std::string> save_movements;  // the save's own kardex rows
  };
  const Case kCases[] = {
      {"wholesale price saved", true, 9, 9, 7, {}},
      {"editor saved without touching the stock", false, 9, 9, 7, {}},
      {"editor adds 3", false, 9, 12, 10, {"adjustment 3 Edición directa en catálogo"}},
      {"editor takes 9 away: below zero like a typed stock", false, 9, 0, -2,
       {"adjustment -9 Edición directa en catálogo"}},
      {"peer without the loaded stock", false, std::nullopt, 9, 9, {"adjustment 2 Edición directa en catálogo"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM inventory_movements");
    auto id = save(product({variant(std::string("L-") + c.name, "S", 9)}));
    auto listed = list_products_with_variants(conn());
    ASSERT_TRUE(listed);
    ProductWithVariantsDto form = listed->front();
    ASSERT_EQ(form.id, id);
    const std::int64_t vid = *form.variants[0].id;

    ASSERT_TRUE(adjust_variant_stock(store(), owner_, vid, -2, "sale", "Venta en Caja #2"));
    exec("DELETE FROM inventory_movements");

    if (c.wholesale_only) {
      form.wholesale_mode = "unit";
      form.wholesale_min_qty = 3;
      form.wholesale_price1_usd = 10.63;
    }
    form.variants[0].loaded_stock = c.loaded;
    form.variants[0].stock = c.form_stock;
    save(form);
    EXPECT_EQ(count("SELECT stock FROM product_variants WHERE id = ?1", {vid}), c.stored_after);
    EXPECT_EQ(column("SELECT movement_type || ' ' || qty_delta || ' ' || note FROM inventory_movements"),
              c.save_movements);
  }
}

// With cloud sync on, the other registers get the stock the save left: the
// product snapshot carries it, and only the form's own change travels as a
// stock event (none for a price save).
TEST_F(ProductSaveTest, TheSyncEventsCarryTheResultingStock) {
  auto id = save(product({variant("SY-1", "S", 9), variant("SY-2", "M", 4)}));
  cloud_on();
  auto listed = list_products_with_variants(conn());
  ASSERT_TRUE(listed);
  ProductWithVariantsDto form = listed->front();
  for (auto& v : form.variants) v.loaded_stock = v.stock;
  ASSERT_TRUE(adjust_variant_stock(store(), owner_, *form.variants[0].id, -2, "sale", "Venta"));
  ASSERT_TRUE(adjust_variant_stock(store(), owner_, *form.variants[1].id, -1, "sale", "Venta"));
  exec("DELETE FROM sync_outbox");

  form.price_list1_usd = 15.0;
  form.variants[1].stock = 10;  // 4 loaded: +6 by hand
  save(form);
  EXPECT_EQ(column("SELECT event_type FROM sync_outbox ORDER BY id"),
            (std::vector<std::string>{"product_upsert", "stock_adjust"}));
  auto snapshot = Json::parse(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'product_upsert'"));
  std::map<std::string, std::int64_t> stocks;
  for (const auto& v : snapshot["variants"]) stocks[v["sku"].get<std::string>()] = v["stock"].get<std::int64_t>();
  EXPECT_EQ(stocks, (std::map<std::string, std::int64_t>{{"SY-1", 7}, {"SY-2", 9}}));
  auto adjust = Json::parse(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'stock_adjust'"));
  EXPECT_EQ(adjust["qty_delta"], 6);
  EXPECT_EQ(adjust["variant_uuid"], text("SELECT sync_uuid FROM product_variants WHERE sku = 'SY-2'"));
  EXPECT_EQ(count("SELECT stock FROM product_variants WHERE product_id = ?1 AND sku = 'SY-2'", {id}), 9);
}

TEST_F(ProductSaveTest, AVariantIdOfAnotherProductChangesNothing) {
  auto mine = save(product({variant("MIA")}));
  auto other = add_product("Ajena");
  auto foreign = add_variant(other, "AJENA", {}, 7);
  auto p = product({variant("HURTO", "S", 99)});
  p.id = mine;
  p.variants[0].id = foreign;
  save(p);
  EXPECT_EQ(text("SELECT sku || ' ' || stock FROM product_variants WHERE id = ?1", {foreign}), "AJENA 7");
}

TEST_F(ProductSaveTest, ListShowsNewestFirstInactiveIncludedVariantsInCreationOrder) {
  auto first = add_product("Primero", "Ropa", /*active=*/false);
  auto second = add_product("Segundo");
  auto v3 = add_variant(second, "S-B", std::string("123"));
  auto v1 = add_variant(first, "P-A");
  auto v2 = add_variant(second, "S-A");
  auto listed = list_products_with_variants(conn());
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].id, second);
  EXPECT_EQ((*listed)[1].id, first);
  EXPECT_FALSE((*listed)[1].active);
  ASSERT_EQ((*listed)[0].variants.size(), 2u);
  EXPECT_EQ((*listed)[0].variants[0].id, v3);
  EXPECT_EQ((*listed)[0].variants[1].id, v2);
  EXPECT_EQ((*listed)[1].variants[0].id, v1);
  // Every member is written, null where absent, in declared order: the
  // text reads back as the records' own encoder writes them.
  const std::string text = products_to_json_text(*listed);
  auto json = OrderedJson::parse(text);
  OrderedJson encoded = OrderedJson::array();
  for (const auto& p : *listed) encoded.push_back(to_json(p));
  EXPECT_EQ(json, encoded);
  std::string head = R"([{"id":)" + std::to_string(second) + R"(,"name":)";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_TRUE(json[0]["price_list2_usd"].is_null());
  EXPECT_EQ(json[0]["variants"][1].size(), 7u);
  EXPECT_TRUE(json[0]["variants"][1]["barcode"].is_null());
  EXPECT_EQ(products_to_json_text({}), "[]");
}

// The counter's list, written straight from the rows, is the text of the
// records: a product without variants, wholesale and unset prices, a NULL
// barcode, quotes and accents, and an orphan variant (not shown).
TEST_F(ProductSaveTest, ListTextFromTheRowsIsTheTextOfTheRecords) {
  auto lone = add_product("Sin tallas \"especial\"", "Calzado");
  auto shirt = add_product("Camisa Ñandú");
  add_variant(shirt, "C-1", std::string("7591234567890"));
  add_variant(shirt, "C-2");
  exec("PRAGMA foreign_keys = OFF");
  add_variant(lone + 100, "HUERFANA");
  exec("PRAGMA foreign_keys = ON");
  exec("UPDATE products SET wholesale_mode = 'pack', wholesale_min_qty = 6, wholesale_price1_usd = 9.75, "
       "price_list2_usd = 11.5 WHERE id = " + std::to_string(shirt));
  auto records = list_products_with_variants(conn());
  ASSERT_TRUE(records) << records.error();
  auto text = list_products_json_text(conn());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, products_to_json_text(*records));
  auto parsed = OrderedJson::parse(*text);
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0]["variants"].size(), 2u);
  EXPECT_EQ(parsed[1]["variants"].size(), 0u);

  // A malformed byte in a stored name shows as U+FFFD; the list still loads.
  exec("UPDATE products SET brand = ?1 WHERE id = ?2", {std::string("Marca \xFF"), shirt});
  auto replaced = list_products_json_text(conn());
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(OrderedJson::parse(*replaced)[0]["brand"], "Marca \xEF\xBF\xBD");
}

// The list read by merging the products and the variants by product gives
// the records' text byte for byte on an awkward store: products without
// variants first, between and last, variants of one product made at
// different times (so not next to each other in the table), orphans above
// and below every product, an inactive product, odd texts and numbers.
TEST_F(ProductSaveTest, ListTextMatchesTheRecordsOnAMixedStore) {
  auto empty_first = add_product("Vacío primero", "Ropa", /*active=*/false);
  auto older = add_product("Tab\there \\ \"comillas\" \x01 \xF0\x9F\x91\x95", "Línea\nnueva");
  auto middle = add_product("Sin variantes en medio");
  auto newer = add_product("Más nuevo", "Ropa", /*active=*/true, 0.1);
  auto empty_last = add_product("", "", /*active=*/false);
  add_variant(older, "O-1", std::string("7590000000017"), 5, "XS");
  add_variant(newer, "N-1", {}, -3, "Única \xFF");
  add_variant(older, "O-2", std::string(""), 2'000'000'000, "");
  add_variant(newer, "N-2\\\"/", std::string("\x7F"));
  add_variant(older, "O-3");
  exec("PRAGMA foreign_keys = OFF");
  add_variant(empty_last + 50, "HUERFANA-ALTA");
  add_variant(0, "HUERFANA-BAJA");
  exec("PRAGMA foreign_keys = ON");
  exec("UPDATE products SET cost_usd = -1.25, price_list2_usd = 1e20, wholesale_mode = 'unit', "
       "wholesale_min_qty = 0, wholesale_price2_usd = 0.30000000000000004 WHERE id = ?1",
       {older});
  exec("UPDATE products SET brand = 'Marca \xC3' WHERE id = ?1", {newer});

  auto records = list_products_with_variants(conn());
  ASSERT_TRUE(records) << records.error();
  auto text = list_products_json_text(conn());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, products_to_json_text(*records));

  auto parsed = OrderedJson::parse(*text);
  std::vector<std::int64_t> ids;
  std::vector<std::size_t> counts;
  for (const auto& p : parsed) {
    ids.push_back(p["id"].get<std::int64_t>());
    counts.push_back(p["variants"].size());
  }
  EXPECT_EQ(ids, (std::vector<std::int64_t>{empty_last, newer, middle, older, empty_first}));
  EXPECT_EQ(counts, (std::vector<std::size_t>{0, 2, 0, 3, 0}));
  EXPECT_EQ(parsed[3]["variants"][1]["sku"], "O-2");
  // One variant's bytes as the page has always had them (DEL goes as it is).
  EXPECT_NE(text->find(R"({"id":4,"sku":"N-2\\\"/","barcode":")"
                       "\x7F"
                       R"(","size":"M","color":"Negro","stock":0,"min_stock":2})"),
            std::string::npos)
      << *text;

  // An empty catalogue, and one with only orphans, are an empty list.
  exec("DELETE FROM product_variants WHERE product_id > 0 AND product_id <= ?1", {empty_last});
  exec("DELETE FROM products");
  EXPECT_EQ(list_products_json_text(conn()).value_or("?"), "[]");
}

// Ids set far apart by hand do not make the list ask for room by the id:
// it lists what is there.
TEST_F(ProductSaveTest, ListTextWithIdsFarApart) {
  exec("INSERT INTO products (id, name, price_list1_usd, created_at) VALUES (4000000000000, 'Lejana', 1, 'now')");
  exec("INSERT INTO product_variants (id, product_id, sku) VALUES (9000000000000, 4000000000000, 'L-1')");
  auto text = list_products_json_text(conn());
  ASSERT_TRUE(text) << text.error();
  auto parsed = OrderedJson::parse(*text);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0]["variants"][0]["sku"], "L-1");
}

}  // namespace
}  // namespace carbunex
