// The upper bound on prices and costs, through the three bodies that take
// them from a person: the product editor's save, the merchandise entry and
// the spreadsheet import. A value at the bound passes, one above it (an
// infinity too) is refused with its message and writes nothing; a negative
// cost in the editor stays the shop's own business.

#include "catalog/price_limits.h"

#include <gtest/gtest.h>

#include <limits>

#include "catalog/bulk_import.h"
#include "catalog/catalog_test_support.h"
#include "catalog/products.h"
#include "catalog/stock_movements.h"

namespace carbunex {
namespace {

using testing::CatalogTest;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Where the value goes.
enum class Into { list1, list2, wholesale1, wholesale2, cost, entry_cost, import_list1, import_list2, import_cost };

struct BoundCase {
  const char* name;
  Into into;
  double value;
  const char* refusal;  // nullptr: accepted
};

const BoundCase kCases[] = {
    {"list-1 price at the bound", Into::list1, kMaxTypedAmount, nullptr},
    {"list-1 price of 1e308", Into::list1, 1e308, kPriceTooLargeText},
    {"list-1 price infinite", Into::list1, kInf, kPriceTooLargeText},
    {"list-2 price just above the bound", Into::list2, kMaxTypedAmount * 1.5, kPriceTooLargeText},
    {"wholesale price of list 1", Into::wholesale1, 1e308, kPriceTooLargeText},
    {"wholesale price of list 2", Into::wholesale2, 1e300, kPriceTooLargeText},
    {"cost of 1e308", Into::cost, 1e308, kCostTooLargeText},
    {"negative cost", Into::cost, -4.0, nullptr},
    {"entry cost at the bound", Into::entry_cost, kMaxTypedAmount, nullptr},
    {"entry cost of 1e308", Into::entry_cost, 1e308, kCostTooLargeText},
    {"import list-1 price at the bound", Into::import_list1, kMaxTypedAmount, nullptr},
    {"import list-1 price of 1e308", Into::import_list1, 1e308, "Fila 1 (Caro): El precio es demasiado grande."},
    {"import list-2 price of 1e308", Into::import_list2, 1e308, "Fila 1 (Caro): El precio es demasiado grande."},
    {"import cost of 1e308", Into::import_cost, 1e308, "Fila 1 (Caro): El costo es demasiado grande."},
    // A cost that is not finite is dropped to 0 by the import, as before.
    {"import cost infinite", Into::import_cost, kInf, nullptr},
};

class PriceLimitTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    if (HasFatalFailure()) return;
    entry_variant_ = add_variant(add_product("Base"), "BASE");
  }
  // The message of a refusal, or "" when the body accepted the value.
  std::string run(const BoundCase& c, int n) {
    const std::string sku = "LIM-" + std::to_string(n);
    switch (c.into) {
      case Into::entry_cost: {
        auto r = record_merchandise_entry(store(), owner_, {"Prov", {{entry_variant_, 1, c.value}}});
        return r ? "" : r.error();
      }
      case Into::import_list1:
      case Into::import_list2:
      case Into::import_cost: {
        BulkImportProductRow row;
        row.name = "Caro";
        row.sku = sku;
        row.cost_usd = c.into == Into::import_cost ? c.value : 4.0;
        row.price_list1_usd = c.into == Into::import_list1 ? c.value : 10.0;
        if (c.into == Into::import_list2) row.price_list2_usd = c.value;
        auto r = bulk_import_products(store(), owner_, {row}, "update", false);
        EXPECT_TRUE(r) << r.error();
        if (!r || r->errors.empty()) return "";
        return r->errors[0];
      }
      default: {
        ProductWithVariantsDto p;
        p.name = "Caro";
        p.category = "Ropa";
        p.cost_usd = c.into == Into::cost ? c.value : 4.0;
        p.price_list1_usd = c.into == Into::list1 ? c.value : 10.0;
        if (c.into == Into::list2) p.price_list2_usd = c.value;
        if (c.into == Into::wholesale1) p.wholesale_price1_usd = c.value;
        if (c.into == Into::wholesale2) p.wholesale_price2_usd = c.value;
        p.wholesale_mode = "none";
        p.variants = {{std::nullopt, sku, std::nullopt, "M", "Negro", 1, 0}};
        auto r = save_product_with_variants(store(), owner_, false, p);
        return r ? "" : r.error();
      }
    }
  }
  // What the catalogue holds: rows, units and the highest price and cost.
  std::string catalogue() {
    return text(
        "SELECT (SELECT COUNT(*) FROM products) || '|' || (SELECT COUNT(*) FROM product_variants) || '|' || "
        "(SELECT COUNT(*) FROM inventory_movements) || '|' || (SELECT COUNT(*) FROM categories) || '|' || "
        "(SELECT SUM(stock) FROM product_variants) || '|' || (SELECT MAX(cost_usd) FROM products) || '|' || "
        "(SELECT MAX(max(price_list1_usd, COALESCE(price_list2_usd, 0))) FROM products)");
  }
  std::int64_t entry_variant_ = 0;
};

TEST_F(PriceLimitTest, AmountsAboveTheBoundAreRefusedAndWriteNothing) {
  int n = 0;
  for (const auto& c : kCases) {
    const std::string before = catalogue();
    EXPECT_EQ(run(c, ++n), c.refusal ? c.refusal : "") << c.name;
    if (c.refusal) {
      EXPECT_EQ(catalogue(), before) << c.name;
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE cost_usd < 0"), 1);  // the negative cost was kept
}

}  // namespace
}  // namespace carbunex
