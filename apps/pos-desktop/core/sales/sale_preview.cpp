#include "sales/sale_preview.h"

#include <fmt/format.h>

#include "db/row_records.h"

namespace carbunex {

namespace {

// Whether the variant's product is still on sale; read beside the line.
struct ProductActive {
  bool active = false;
};
constexpr auto fields(const ProductActive*) { return record("ProductActive", field("active", &ProductActive::active)); }

}  // namespace

// Each line is looked up on the one prepared statement, its columns matched
// to the records once. A variant that is gone, or whose row does not read
// (a value not of its kind, a NULL where one is needed, a stock or minimum
// beyond 32 bits), is not found.
Outcome<std::vector<LoadedCartLine>> load_cart_lines(const Connection& conn, std::span<const CartLineRequest> items) {
  auto st = conn.prepare(
      "SELECT p.id AS product_id, p.name AS product_name, v.size, v.color, v.stock, p.price_list1_usd,\n"
      "p.price_list2_usd, p.wholesale_mode, p.wholesale_min_qty, p.wholesale_price1_usd, p.wholesale_price2_usd,\n"
      "p.active\n"
      "FROM product_variants v\n"
      "JOIN products p ON p.id = v.product_id\n"
      "WHERE v.id = ?1");
  std::optional<RecordColumns<LoadedCartLine>> line_columns;
  std::optional<RecordColumns<ProductActive>> active_columns;
  if (st) {
    if (auto c = RecordColumns<LoadedCartLine>::of(*st, {"variant_id", "qty"})) line_columns = *c;
    if (auto c = RecordColumns<ProductActive>::of(*st)) active_columns = *c;
  }
  std::vector<LoadedCartLine> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    std::string not_found = fmt::format("Variante #{} no encontrada.", item.variant_id);
    if (!st || !line_columns || !active_columns) return fail(not_found);
    st->reset();
    if (!st->bind_all({item.variant_id})) return fail(not_found);
    auto row = st->step();
    if (!row || !*row) return fail(not_found);
    LoadedCartLine line;
    ProductActive product;
    if (!line_columns->read(*st, line) || !active_columns->read(*st, product)) return fail(not_found);
    line.variant_id = item.variant_id;
    line.qty = item.qty;
    if (!product.active) return fail(fmt::format("El producto '{}' está desactivado.", line.product_name));
    out.push_back(std::move(line));
  }
  return out;
}

Outcome<std::optional<VariantStockAndPrice>> variant_stock_and_price(const Connection& conn, std::int64_t variant_id) {
  return query_one<VariantStockAndPrice>(
      conn,
      "SELECT v.stock, p.price_list1_usd FROM product_variants v JOIN products p ON p.id = v.product_id "
      "WHERE v.id = ?1",
      {variant_id});
}

Outcome<CalculatedSaleTotals> preview_sale_totals(const Connection& conn, std::span<const CartLineRequest> items,
                                                  std::span<const PaymentLineInput> payments,
                                                  double requested_change_usd) {
  auto settings = read_store_settings(conn);
  if (!settings) return fail(settings.error());
  auto lines = load_cart_lines(conn, items);
  if (!lines) return fail(lines.error());
  return compute_sale_totals(*lines, payments, requested_change_usd, pricing_settings_from(*settings));
}

}  // namespace carbunex
