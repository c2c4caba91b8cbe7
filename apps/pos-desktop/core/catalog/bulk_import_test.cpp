// The spreadsheet import on a real database: normalisation of each row,
// grouping of new rows into products, matching by SKU then barcode, update
// and skip modes, the counters and messages, and a failing row that leaves
// nothing of itself behind.

#include "catalog/bulk_import.h"

#include <gtest/gtest.h>

#include "catalog/catalog_test_support.h"
#include "catalog/ean13.h"

namespace carbunex {
namespace {

using testing::CatalogTest;

BulkImportProductRow row(std::string name, double price = 10.0) {
  BulkImportProductRow r;
  r.name = std::move(name);
  r.price_list1_usd = price;
  r.cost_usd = 4.0;
  return r;
}

class BulkImportTest : public CatalogTest {
 protected:
  BulkImportResultDto import(const std::vector<BulkImportProductRow>& rows, std::string_view mode = "update",
                             bool auto_barcode = false) {
    auto r = bulk_import_products(store(), owner_, rows, mode, auto_barcode);
    EXPECT_TRUE(r) << r.error();
    return r.value_or(BulkImportResultDto{});
  }
  std::string variant_line(const std::string& sku) {
    return text("SELECT p.name || '|' || p.category || '|' || v.size || '|' || v.color || '|' || v.stock || '|' || "
                "v.min_stock || '|' || COALESCE(v.barcode, 'NULL') FROM product_variants v "
                "JOIN products p ON p.id = v.product_id WHERE v.sku = ?1",
                {sku});
  }
};

TEST_F(BulkImportTest, NormalisesEachRow) {
  auto r = row("  Franela  ", 12.345);
  r.cost_usd = -4;
  r.price_list2_usd = 0.0;
  r.stock = -3;
  r.sku = " F-1 ";
  r.brand = "  Marca ";
  auto r2 = row("Gorra", 9.999);
  r2.sku = "G-1";
  r2.min_stock = -1;
  r2.size = "  ";
  r2.category = "  ";
  auto result = import({r, r2});
  EXPECT_EQ(result.created_products, 2u);
  EXPECT_EQ(variant_line("F-1"), "Franela|General|Única|Estándar|0|2|NULL");
  EXPECT_EQ(variant_line("G-1"), "Gorra|General|Única|Estándar|0|0|NULL");
  EXPECT_EQ(text("SELECT brand || '|' || cost_usd || '|' || price_list1_usd || '|' || "
                 "COALESCE(price_list2_usd, 'NULL') FROM products WHERE name = 'Franela'"),
            "Marca|0.0|12.35|NULL");
  EXPECT_EQ(text("SELECT price_list1_usd || '' FROM products WHERE name = 'Gorra'"), "10.0");
  // Stock 0: no movement at all.
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 0);
}

TEST_F(BulkImportTest, GroupsNewRowsByNameAndCategoryIgnoringCase) {
  std::vector<BulkImportProductRow> rows;
  for (auto [size, cat] : {std::pair{"S", "Ropa"}, {"M", "ropa"}, {"L", "ROPA"}}) {
    auto r = row("Camisa Lino");
    r.category = cat;
    r.size = size;
    r.stock = 2;
    rows.push_back(r);
  }
  auto other = row("camisa lino");
  other.category = "Calzado";
  rows.push_back(other);
  auto result = import(rows);
  EXPECT_EQ(result.created_products, 2u);
  EXPECT_EQ(result.created_variants, 4u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_variants GROUP BY product_id ORDER BY 1 DESC LIMIT 1"), 3);
  EXPECT_EQ(column("SELECT movement_type || ' ' || qty_delta || ' ' || note FROM inventory_movements LIMIT 1"),
            std::vector<std::string>{"purchase 2 Importación masiva Excel/CSV"});
  EXPECT_EQ(column("SELECT details FROM app_audit_log WHERE action = 'CATALOG_BULK_IMPORT'"),
            std::vector<std::string>{"Importación Excel/CSV: 2 creados, 0 actualizados, 0 omitidos"});
}

TEST_F(BulkImportTest, GeneratedSkusStartAfterTheHighestProductAndSkipTakenOnes) {
  exec("INSERT INTO products (id, name, price_list1_usd, created_at) VALUES (41, 'Vieja', 1, 'x')");
  exec("INSERT INTO product_variants (product_id, sku) VALUES (41, 'SKU-0043')");
  auto result = import({row("Uno"), row("Dos"), row("Tres")});
  EXPECT_EQ(result.created_variants, 3u);
  EXPECT_EQ(column("SELECT sku FROM product_variants WHERE product_id > 41 ORDER BY id"),
            (std::vector<std::string>{"SKU-0042", "SKU-0044", "SKU-0045"}));
}

TEST_F(BulkImportTest, MatchesBySkuThenBarcodeInUpdateAndSkipModes) {
  auto p = add_product("Pantalón", "Ropa", /*active=*/false);
  exec("UPDATE products SET price_list2_usd = 7.5 WHERE id = ?1", {p});
  add_variant(p, "P-1", std::string("7590000000011"), 5);
  add_variant(p, "P-2", std::string("7590000000028"), 1);

  auto by_sku = row("Pantalón Nuevo", 20.0);
  by_sku.sku = "P-1";
  by_sku.category = "Jeans";
  by_sku.stock = 9;
  auto by_barcode = row("Pantalón Nuevo", 20.0);
  by_barcode.sku = "NO-EXISTE";
  by_barcode.barcode = "7590000000028";
  by_barcode.category = "Jeans";
  by_barcode.stock = 1;  // same stock: no movement

  // Skip mode: counted, no message, but the category still appears.
  auto skipped = import({by_sku, by_barcode}, "skip");
  EXPECT_EQ(skipped.skipped_rows, 2u);
  EXPECT_TRUE(skipped.errors.empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE name = 'Jeans'"), 1);
  EXPECT_EQ(count("SELECT stock FROM product_variants WHERE sku = 'P-1'"), 5);
  // A leading blank is not "update".
  EXPECT_EQ(import({by_sku}, " update").skipped_rows, 1u);

  auto updated = import({by_sku, by_barcode}, "UPDATE");
  EXPECT_EQ(updated.updated_products, 2u);
  EXPECT_EQ(updated.updated_variants, 2u);
  EXPECT_EQ(text("SELECT name || '|' || category || '|' || active || '|' || price_list1_usd || '|' || "
                 "price_list2_usd FROM products WHERE id = ?1",
                 {p}),
            "Pantalón Nuevo|Jeans|1|20.0|7.5");
  // The row has no size nor colour: the variant keeps its own.
  EXPECT_EQ(variant_line("P-1"), "Pantalón Nuevo|Jeans|M|Negro|9|2|7590000000011");
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_variants WHERE sku = 'NO-EXISTE'"), 0);
  EXPECT_EQ(column("SELECT movement_type || ' ' || qty_delta || ' ' || note FROM inventory_movements"),
            std::vector<std::string>{"adjustment 4 Actualización masiva Excel/CSV"});
}

// A blank cell of a row that updates a stored product keeps what the
// product has; a value, zero included, replaces it.
TEST_F(BulkImportTest, BlankCellsKeepWhatAnUpdatedProductHas) {
  struct Case {
    const char* name;
    void (*fill)(BulkImportProductRow&);
    const char* product;  // name|category|brand|cost|list 1|list 2
    const char* variant;  // size|colour|stock|min stock|barcode
    std::int64_t movements;
  };
  const Case kCases[] = {
      {"every optional cell blank", [](BulkImportProductRow&) {}, "Franela Oversize|Camisas|Marca X|4.5|20.0|7.5",
       "M|Negro|5|2|7590000000011", 0},
      {"cells of only spaces",
       [](BulkImportProductRow& r) {
         r.category = "  ";
         r.brand = " ";
         r.size = "";
         r.color = "  ";
         r.barcode = " ";
       },
       "Franela Oversize|Camisas|Marca X|4.5|20.0|7.5", "M|Negro|5|2|7590000000011", 0},
      {"values replace, zero too",
       [](BulkImportProductRow& r) {
         r.category = "Franelas";
         r.brand = "Otra";
         r.cost_usd = 0.0;
         r.price_list2_usd = 8.0;
         r.size = "L";
         r.color = "Blanco";
         r.stock = 0;
         r.min_stock = 0;
       },
       "Franela Oversize|Franelas|Otra|0.0|20.0|8.0", "L|Blanco|0|0|7590000000011", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM inventory_movements");
    exec("DELETE FROM product_variants");
    exec("DELETE FROM products");
    auto p = add_product("Franela Oversize", "Camisas");
    exec("UPDATE products SET brand = 'Marca X', cost_usd = 4.5, price_list2_usd = 7.5 WHERE id = ?1", {p});
    add_variant(p, "FR-1", std::string("7590000000011"), 5);

    BulkImportProductRow r;
    r.name = "Franela Oversize";
    r.sku = "FR-1";
    r.price_list1_usd = 20.0;
    c.fill(r);
    auto result = import({r});
    EXPECT_EQ(result.updated_products, 1u);
    EXPECT_EQ(text("SELECT name || '|' || category || '|' || brand || '|' || cost_usd || '|' || price_list1_usd || "
                   "'|' || price_list2_usd FROM products WHERE id = ?1",
                   {p}),
              c.product);
    EXPECT_EQ(text("SELECT size || '|' || color || '|' || stock || '|' || min_stock || '|' || barcode "
                   "FROM product_variants WHERE sku = 'FR-1'"),
              c.variant);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), c.movements);
  }
}

// A row whose SKU is new but whose barcode belongs to another product: the
// preview's lookup names that product and says the match came by barcode,
// by the same rule the import then follows; the result names what it
// updated, with the new name after an arrow.
TEST_F(BulkImportTest, ABarcodeMatchIsNamedBeforeAndAfterTheImport) {
  auto franela = add_product("Franela Oversize", "Camisas");
  add_variant(franela, "FR-1", std::string("7590000000011"), 5);
  auto jean = add_product("Jean Slim", "Pantalones");
  add_variant(jean, "JE-1", std::string("7590000000028"), 3);

  auto repeated = row("Camisa código repetido", 15.0);
  repeated.sku = "CAM-013";
  repeated.barcode = "7590000000011";
  repeated.cost_usd.reset();  // blank cost cell
  auto by_sku = row("Jean Slim", 30.0);
  by_sku.sku = " JE-1 ";
  auto fresh = row("Gorra Nueva", 8.0);
  fresh.sku = "GO-1";
  fresh.barcode = "7590000000035";

  auto matches = match_bulk_import_rows(conn(), {fresh, repeated, by_sku});
  ASSERT_TRUE(matches) << matches.error();
  EXPECT_EQ(*matches, (std::vector<BulkImportMatchDto>{{1, franela, "Franela Oversize", "FR-1", "barcode"},
                                                       {2, jean, "Jean Slim", "JE-1", "sku"}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 2);  // the lookup writes nothing

  auto result = import({fresh, repeated, by_sku});
  EXPECT_EQ(result.created_products, 1u);
  EXPECT_EQ(result.updated_products, 2u);
  EXPECT_EQ(result.updated_names,
            (std::vector<std::string>{"Franela Oversize → Camisa código repetido", "Jean Slim"}));
  EXPECT_EQ(text("SELECT name || '|' || category || '|' || cost_usd FROM products WHERE id = ?1", {franela}),
            "Camisa código repetido|Camisas|4.0");
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_variants WHERE sku = 'CAM-013'"), 0);
}

TEST_F(BulkImportTest, BadRowsAreCountedWithAtMostFifteenMessages) {
  std::vector<BulkImportProductRow> rows = {row("  "), row("Cero", 0.0), row("Casi cero", 0.004),
                                            row("Infinito", std::numeric_limits<double>::infinity())};
  for (int i = 0; i < 16; ++i) rows.push_back(row("Gratis", -1.0));
  auto result = import(rows);
  EXPECT_EQ(result.skipped_rows, 20u);
  ASSERT_EQ(result.errors.size(), 15u);
  EXPECT_EQ(result.errors[0], "Fila 1: sin nombre de producto.");
  EXPECT_EQ(result.errors[1], "Fila 2 (Cero): precio venta inválido.");
  EXPECT_EQ(result.errors[2], "Fila 3 (Casi cero): precio venta inválido.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_audit_log WHERE action = 'CATALOG_BULK_IMPORT'"), 1);

  auto empty = bulk_import_products(store(), owner_, {}, "update", false);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "No hay productos válidos para importar.");
  auto cashier = bulk_import_products(store(), as_role(UserRole::cashier), {row("X")}, "update", false);
  ASSERT_FALSE(cashier);
  EXPECT_EQ(cashier.error(), kPermissionDeniedText);
}

TEST_F(BulkImportTest, AFailingRowLeavesNothingOfItself) {
  auto p = add_product("Base");
  add_variant(p, "B-1", std::string("111"), 3);
  add_variant(p, "B-2", std::string("222"), 3);
  // Stands for any refusal of the database when a variant is inserted.
  exec("CREATE TRIGGER refuse_size BEFORE INSERT ON product_variants WHEN NEW.size = 'ROTA' "
       "BEGIN SELECT RAISE(ABORT, 'talla rechazada'); END");
  // Update whose variant update fails (barcode of another variant): not
  // counted as updated, no movement, product untouched.
  auto clash = row("Renombrado");
  clash.sku = "B-1";
  clash.barcode = "222";
  clash.stock = 10;
  // New row whose variant insert fails: its new product goes with it, and a
  // later row of the same name makes its own product.
  auto refused = row("Nuevo");
  refused.size = "ROTA";
  refused.stock = 5;
  auto later = row("Nuevo");
  later.size = "M";
  auto result = import({clash, refused, later});
  EXPECT_EQ(result.updated_products, 0u);
  EXPECT_EQ(result.created_products, 1u);
  EXPECT_EQ(result.created_variants, 1u);
  EXPECT_EQ(result.skipped_rows, 2u);
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_EQ(result.errors[0], "Fila 1 (Renombrado): UNIQUE constraint failed: product_variants.barcode");
  EXPECT_EQ(result.errors[1], "Fila 2 (Nuevo): talla rechazada");
  EXPECT_EQ(text("SELECT name FROM products WHERE id = ?1", {p}), "Base");
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE name = 'Nuevo'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_variants WHERE product_id = (SELECT id FROM products WHERE name = "
                  "'Nuevo')"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 0);
  EXPECT_EQ(count("SELECT stock FROM product_variants WHERE sku = 'B-1'"), 3);
}

// A long import whose failing rows lie far from its start, each after rows
// that opened a product, a category and a generated SKU: the outcome is
// that of rows done one by one (rows are written in runs, a failing run
// again row by row from where it began).
TEST_F(BulkImportTest, FailingRowsDeepInALongImportLeaveTheOthersAsDoneOneByOne) {
  exec("CREATE TRIGGER refuse_size BEFORE INSERT ON product_variants WHEN NEW.size = 'ROTA' "
       "BEGIN SELECT RAISE(ABORT, 'talla rechazada'); END");
  constexpr int kRows = 1500;
  std::vector<BulkImportProductRow> rows;
  for (int i = 0; i < kRows; ++i) {
    auto r = row("Largo " + std::to_string(i / 10));
    r.size = "T" + std::to_string(i % 10);
    r.stock = 2;
    if (i % 7 != 0) r.sku = "L-" + std::to_string(i);  // every seventh row gets a generated SKU
    if (i >= 690 && i < 700) r.category = "Nueva";       // a category first seen just before a failure
    rows.push_back(r);
  }
  rows[699].size = "ROTA";  // last row of its product's group
  rows[700].size = "ROTA";  // first row of a group: its new product goes with it
  rows[1200].sku = "L-5";  // updates a variant of the first run, stock 2 -> 9
  rows[1200].stock = 9;
  auto result = import(rows);

  EXPECT_EQ(result.skipped_rows, 2u);
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_EQ(result.errors[0], "Fila 700 (Largo 69): talla rechazada");
  EXPECT_EQ(result.errors[1], "Fila 701 (Largo 70): talla rechazada");
  EXPECT_EQ(result.updated_variants, 1u);
  EXPECT_EQ(result.updated_names, std::vector<std::string>{"Largo 0 → Largo 120"});
  EXPECT_EQ(result.created_variants, static_cast<std::uint64_t>(kRows - 3));
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_variants"), kRows - 3);
  EXPECT_EQ(result.created_products, static_cast<std::uint64_t>(kRows / 10));
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), kRows / 10);
  EXPECT_EQ(count("SELECT COUNT(*) FROM products p WHERE NOT EXISTS "
                  "(SELECT 1 FROM product_variants v WHERE v.product_id = p.id)"),
            0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE name = 'Nueva'"), 1);
  // Nothing rolled back left a gap in the ids, nor a movement behind.
  EXPECT_EQ(count("SELECT MAX(id) - MIN(id) + 1 FROM product_variants"), kRows - 3);
  EXPECT_EQ(count("SELECT MAX(id) - MIN(id) + 1 FROM products"), kRows / 10);
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = 'purchase'"), kRows - 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = 'adjustment'"), 1);
  EXPECT_EQ(count("SELECT stock FROM product_variants WHERE sku = 'L-5'"), 9);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT sku) FROM product_variants"), kRows - 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_variants WHERE sku LIKE 'SKU-%'"), (kRows + 6) / 7 - 1);
}

TEST_F(BulkImportTest, AutoBarcodesAreDistinctAndALaterRowMatchesThem) {
  cloud_on();
  auto a = row("Media");
  a.size = "S";
  auto b = row("Media");
  b.size = "M";
  auto result = import({a, b}, "update", /*auto_barcode=*/true);
  EXPECT_EQ(result.created_variants, 2u);
  auto codes = column("SELECT barcode FROM product_variants ORDER BY id");
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_NE(codes[0], codes[1]);
  for (const auto& c : codes) EXPECT_EQ(ean13_check_digit(c.substr(0, 12)), c[12] - '0');
  // One product touched by two rows: one product_upsert event.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE event_type = 'product_upsert'"), 1);

  auto again = row("Media");
  again.barcode = codes[1];
  again.stock = 4;
  auto second = import({again}, "update", true);
  EXPECT_EQ(second.updated_variants, 1u);
  EXPECT_EQ(count("SELECT stock FROM product_variants WHERE barcode = ?1", {codes[1]}), 4);
}

}  // namespace
}  // namespace carbunex
