// EAN-13 check digits, the next-free rule of the in-store generator (start
// after the highest variant id, skip excluded and stored codes, wrap after
// 999,999,998) and the back-fill of missing barcodes, on a real database.

#include "catalog/ean13.h"

#include <gtest/gtest.h>

#include <set>

#include "catalog/catalog_test_support.h"

namespace carbunex {
namespace {

using testing::CatalogTest;

TEST(Ean13CheckDigit, StandardDigitsAndRefusals) {
  struct Case {
    const char* body;
    std::optional<int> digit;
  };
  const Case kCases[] = {
      {"200000000001", 5},   {"200000000058", 9}, {"400638133393", 1},  // 4006381333931, a retail code
      {"590123412345", 7},   {"000000000000", 0}, {"999999999999", 4},
      {"20000000001", {}},   {"2000000000011", {}}, {"20000000000a", {}}, {"", {}},
      {" 20000000001", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(ean13_check_digit(c.body), c.digit) << c.body;
}

class NextFreeEan13Test : public CatalogTest {
 protected:
  std::string next(const std::vector<std::string>& exclude = {}) { return generate_next_ean13(conn(), exclude); }
  // Makes the highest variant id `id` (AUTOINCREMENT follows the highest).
  void highest_variant_id(std::int64_t id) {
    auto p = add_product("Base");
    exec("INSERT INTO product_variants (id, product_id, sku, size, color) VALUES (?1, ?2, 'BASE', 'M', 'N')",
         {id, p});
  }
};

TEST_F(NextFreeEan13Test, EmptyCatalogueStartsAtNumberOne) { EXPECT_EQ(next(), "2000000000015"); }

TEST_F(NextFreeEan13Test, FollowsTheHighestVariantIdAndSkipsTakenCodes) {
  highest_variant_id(57);
  EXPECT_EQ(next(), "2000000000589");
  // Excluded (also with blanks around it) or stored: the next number.
  EXPECT_EQ(next({"  2000000000589 "}), "2000000000596");
  exec("UPDATE product_variants SET barcode = '2000000000589' WHERE id = 57");
  EXPECT_EQ(next(), "2000000000596");
  EXPECT_EQ(next({"2000000000596"}), "2000000000602");
  // Proposing writes nothing: the same code twice in a row.
  EXPECT_EQ(next(), next());
}

TEST_F(NextFreeEan13Test, WrapsAfterTheLastNineDigitNumber) {
  highest_variant_id(999'999'997);
  EXPECT_EQ(next(), "2009999999980");
  exec("UPDATE product_variants SET barcode = '2009999999980'");
  EXPECT_EQ(next(), "2000000000015");  // 999,999,999 wraps to number 1
}

TEST_F(NextFreeEan13Test, BackFillCodesOnlyActiveProductsWithoutBarcode) {
  auto shirt = add_product("Camisa");
  auto a = add_variant(shirt, "C-1");
  auto b = add_variant(shirt, "C-2", std::string("   "));  // blank counts as missing
  auto c = add_variant(shirt, "C-3");
  auto kept = add_variant(shirt, "C-4", std::string("7591234567890"));
  auto retired = add_product("Vieja", "Ropa", /*active=*/false);
  auto old = add_variant(retired, "V-1");
  cloud_on();

  auto filled = assign_missing_barcodes(store(), owner_);
  ASSERT_TRUE(filled) << filled.error();
  EXPECT_EQ(*filled, 3u);
  std::set<std::string> codes;
  for (auto id : {a, b, c}) {
    std::string code = text("SELECT barcode FROM product_variants WHERE id = ?1", {id});
    ASSERT_EQ(code.size(), 13u);
    EXPECT_EQ(code.substr(0, 3), "200");
    EXPECT_EQ(ean13_check_digit(code.substr(0, 12)), code[12] - '0');
    codes.insert(code);
  }
  EXPECT_EQ(codes.size(), 3u);
  EXPECT_EQ(text("SELECT barcode FROM product_variants WHERE id = ?1", {kept}), "7591234567890");
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_variants WHERE id = ?1 AND barcode IS NULL", {old}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE event_type = 'product_upsert'"), 1);
  EXPECT_EQ(column("SELECT details FROM app_audit_log WHERE action = 'BARCODES_AUTO_ASSIGN'"),
            std::vector<std::string>{"3 códigos EAN-13 asignados automáticamente"});

  // Nothing left to fill: 0, and no second audit row.
  auto again = assign_missing_barcodes(store(), owner_);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_audit_log WHERE action = 'BARCODES_AUTO_ASSIGN'"), 1);
}

TEST_F(NextFreeEan13Test, BackFillRefusesACashier) {
  add_variant(add_product("Camisa"), "C-1");
  auto r = assign_missing_barcodes(store(), as_role(UserRole::cashier));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kPermissionDeniedText);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_variants WHERE barcode IS NOT NULL"), 0);
}

}  // namespace
}  // namespace carbunex
