#include "sales/sale_preview.h"

#include <limits>

#include <fmt/format.h>

namespace carbunex {

namespace {

std::optional<std::int32_t> to_i32(std::optional<std::int64_t> v) {
  if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*v);
}

// One row of the cart statement; nullopt when a column is not of its kind.
std::optional<LoadedCartLine> line_from_row(const Statement& st, const CartLineRequest& item, bool& active) {
  LoadedCartLine line;
  line.variant_id = item.variant_id;
  line.qty = item.qty;
  auto product_id = st.strict_int(0);
  auto stock = to_i32(st.strict_int(4));
  auto price1 = st.strict_double(5);
  auto is_active = st.strict_int(11);
  if (!product_id || !stock || !price1 || !is_active) return std::nullopt;
  for (int col : {1, 2, 3, 7}) {
    if (st.column_type(col) != SQLITE_TEXT) return std::nullopt;
  }
  line.product_id = *product_id;
  line.product_name = st.get_text(1);
  line.size = st.get_text(2);
  line.color = st.get_text(3);
  line.stock = *stock;
  line.price_list1_usd = *price1;
  line.wholesale_mode = st.get_text(7);
  // Optional columns: NULL is none, any other value must read as its kind.
  if (!st.is_null(6)) {
    auto v = st.strict_double(6);
    if (!v) return std::nullopt;
    line.price_list2_usd = *v;
  }
  if (!st.is_null(8)) {
    auto v = to_i32(st.strict_int(8));
    if (!v) return std::nullopt;
    line.wholesale_min_qty = *v;
  }
  if (!st.is_null(9)) {
    auto v = st.strict_double(9);
    if (!v) return std::nullopt;
    line.wholesale_price1_usd = *v;
  }
  if (!st.is_null(10)) {
    auto v = st.strict_double(10);
    if (!v) return std::nullopt;
    line.wholesale_price2_usd = *v;
  }
  active = *is_active != 0;
  return line;
}

}  // namespace

Outcome<std::vector<LoadedCartLine>> load_cart_lines(const Connection& conn, std::span<const CartLineRequest> items) {
  auto st = conn.prepare(
      "SELECT p.id, p.name, v.size, v.color, v.stock, p.price_list1_usd, p.price_list2_usd,\n"
      "p.wholesale_mode, p.wholesale_min_qty, p.wholesale_price1_usd, p.wholesale_price2_usd, p.active\n"
      "FROM product_variants v\n"
      "JOIN products p ON p.id = v.product_id\n"
      "WHERE v.id = ?1");
  std::vector<LoadedCartLine> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    std::string not_found = fmt::format("Variante #{} no encontrada.", item.variant_id);
    if (!st) return fail(not_found);
    st->reset();
    if (!st->bind_all({item.variant_id})) return fail(not_found);
    auto row = st->step();
    if (!row || !*row) return fail(not_found);
    bool active = false;
    auto line = line_from_row(*st, item, active);
    if (!line) return fail(not_found);
    if (!active) return fail(fmt::format("El producto '{}' está desactivado.", line->product_name));
    out.push_back(std::move(*line));
  }
  return out;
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
