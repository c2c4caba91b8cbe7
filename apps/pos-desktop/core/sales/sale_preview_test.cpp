// Loading a cart's lines from the catalogue: each line carries its product's
// prices and wholesale rule; a variant that is gone, a row that does not read
// and a product taken off sale stop the cart with the line's own message.

#include "sales/sale_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

class CartLines : public testing::SalesDbTest {};

TEST_F(CartLines, EachLineCarriesItsProductInCartOrder) {
  ProductSpec pack;
  pack.name = "Jean";
  pack.price1 = 20;
  pack.price2 = 18.5;
  pack.wholesale_mode = "pack";
  pack.min_qty = 3;
  pack.wholesale1 = 50;
  pack.wholesale2 = 45;
  const auto jean = add_variant(add_product(pack), 7, "32", "Azul");
  const auto shirt = add_garment(10, 2);
  exec("UPDATE products SET price_list1_usd = 10 WHERE name = 'Franela'");  // an integer price reads as a price

  const std::vector<CartLineRequest> cart{{shirt, 1}, {jean, 4}};
  auto lines = load_cart_lines(conn(), cart);
  ASSERT_TRUE(lines) << lines.error();
  ASSERT_EQ(lines->size(), 2u);
  const LoadedCartLine& first = (*lines)[0];
  EXPECT_EQ(first.variant_id, shirt);
  EXPECT_EQ(first.qty, 1);
  EXPECT_EQ(first.product_name, "Franela");
  EXPECT_DOUBLE_EQ(first.price_list1_usd, 10);
  EXPECT_FALSE(first.price_list2_usd);
  EXPECT_EQ(first.wholesale_mode, "none");
  EXPECT_FALSE(first.wholesale_min_qty);
  const LoadedCartLine& second = (*lines)[1];
  EXPECT_EQ(second.variant_id, jean);
  EXPECT_EQ(second.qty, 4);
  EXPECT_EQ(second.product_name, "Jean");
  EXPECT_EQ(second.size, "32");
  EXPECT_EQ(second.color, "Azul");
  EXPECT_EQ(second.stock, 7);
  EXPECT_EQ(second.price_list2_usd, std::optional<double>(18.5));
  EXPECT_EQ(second.wholesale_mode, "pack");
  EXPECT_EQ(second.wholesale_min_qty, std::optional<std::int32_t>(3));
  EXPECT_EQ(second.wholesale_price1_usd, std::optional<double>(50));
  EXPECT_EQ(second.wholesale_price2_usd, std::optional<double>(45));
}

// Each case damages the one product or variant the cart holds, after a good
// line, so the message names the damaged line.
TEST_F(CartLines, FirstLineThatDoesNotLoadDecidesTheMessage) {
  struct Case {
    const char* name;
    const char* damage;  // ?1 is the damaged variant's id
    const char* message;  // {} is the damaged variant's id
  };
  const std::vector<Case> cases{
      {"variant gone", "DELETE FROM product_variants WHERE id = ?1", "Variante #{} no encontrada."},
      {"product off sale", "UPDATE products SET active = 0 WHERE id = (SELECT product_id FROM product_variants "
                           "WHERE id = ?1)",
       "El producto 'Roto' está desactivado."},
      {"stock not a number", "UPDATE product_variants SET stock = 'x' WHERE id = ?1",
       "Variante #{} no encontrada."},
      {"stock beyond 32 bits", "UPDATE product_variants SET stock = 3000000000 WHERE id = ?1",
       "Variante #{} no encontrada."},
      {"size not text", "UPDATE product_variants SET size = X'4D' WHERE id = ?1",
       "Variante #{} no encontrada."},
      {"list 2 price not a number", "UPDATE products SET price_list2_usd = 'caro' WHERE id = (SELECT product_id "
                                    "FROM product_variants WHERE id = ?1)",
       "Variante #{} no encontrada."},
      {"minimum not a number", "UPDATE products SET wholesale_min_qty = 2.5 WHERE id = (SELECT product_id "
                               "FROM product_variants WHERE id = ?1)",
       "Variante #{} no encontrada."},
      {"active flag not a number", "UPDATE products SET active = 'si' WHERE id = (SELECT product_id "
                                   "FROM product_variants WHERE id = ?1)",
       "Variante #{} no encontrada."},
  };
  const auto good = add_garment(10, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductSpec spec;
    spec.name = "Roto";
    const auto damaged = add_variant(add_product(spec), 5);
    exec(c.damage, {damaged});
    const std::vector<CartLineRequest> cart{{good, 1}, {damaged, 1}};
    auto lines = load_cart_lines(conn(), cart);
    ASSERT_FALSE(lines);
    std::string expected = c.message;
    if (auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, std::to_string(damaged));
    EXPECT_EQ(lines.error(), expected);
  }
}

}  // namespace
}  // namespace carbunex
