#include "catalog/catalog_events.h"

#include "db/sync_meta.h"
#include "db/outbox.h"

namespace carbunex {

namespace {

using nlohmann::json;

std::optional<double> opt_number(const Statement& st, int col) {
  if (st.is_null(col)) return std::nullopt;
  return st.get_double(col);
}

}  // namespace

Outcome<json> product_upsert_payload(const Connection& conn, std::int64_t product_id) {
  auto st = one_row(conn,
                    "SELECT COALESCE(sync_uuid, ''), name, category, brand, cost_usd, price_list1_usd, "
                    "price_list2_usd, wholesale_mode, wholesale_min_qty, wholesale_price1_usd, "
                    "wholesale_price2_usd, active, created_at FROM products WHERE id = ?1",
                    {product_id});
  if (!st) return fail(st.error());
  ProductUpsertPayload p;
  p.sync_uuid = st->get_text(0);
  p.name = st->get_text(1);
  p.category = st->get_text(2);
  p.brand = st->get_text(3);
  p.cost_usd = st->get_double(4);
  p.price_list1_usd = st->get_double(5);
  p.price_list2_usd = opt_number(*st, 6);
  p.wholesale_mode = st->get_text(7);
  p.wholesale_min_qty = st->is_null(8) ? std::nullopt : std::optional<std::int64_t>(st->get_int(8));
  p.wholesale_price1_usd = opt_number(*st, 9);
  p.wholesale_price2_usd = opt_number(*st, 10);
  p.active = st->get_int(11) != 0;
  p.created_at = st->get_text(12);

  auto vs = conn.prepare(
      "SELECT COALESCE(sync_uuid, ''), sku, barcode, size, color, stock, min_stock "
      "FROM product_variants WHERE product_id = ?1 ORDER BY id ASC");
  if (!vs) return fail(vs.error());
  if (auto b = vs->bind_all({product_id}); !b) return fail(b.error());
  for (;;) {
    auto r = vs->step();
    if (!r) return fail(r.error());
    if (!*r) break;
    // A row of the wrong kinds is left out; the others still travel.
    auto text_ok = [&](int c) { return vs->column_type(c) == SQLITE_TEXT; };
    bool barcode_ok = vs->is_null(2) || text_ok(2);
    auto stock = vs->strict_int(5);
    auto min_stock = vs->strict_int(6);
    if (!text_ok(1) || !barcode_ok || !text_ok(3) || !text_ok(4) || !stock || !min_stock) continue;
    ProductVariantPayload v;
    v.sync_uuid = vs->get_text(0);
    v.sku = vs->get_text(1);
    if (!vs->is_null(2)) v.barcode = vs->get_text(2);
    v.size = vs->get_text(3);
    v.color = vs->get_text(4);
    v.stock = *stock;
    v.min_stock = *min_stock;
    p.variants.push_back(std::move(v));
  }
  return to_rpc_json(p);
}

void enqueue_product_upsert(const Store& store, std::int64_t product_id) {
  if (!outbox_recording(store.conn)) return;
  auto payload = product_upsert_payload(store.conn, product_id);
  if (!payload) return;
  (void)enqueue_outbox_event(store, "product_upsert", *payload);
}

json category_upsert_payload(const std::string& sync_uuid, const std::string& name, const std::string& created_at) {
  return to_rpc_json(CategoryUpsertPayload{sync_uuid, name, created_at});
}

json category_delete_payload(const std::string& sync_uuid, const std::string& name) {
  return to_rpc_json(CategoryDeletePayload{sync_uuid, name});
}

json stock_adjust_payload(const StockAdjustEvent& e) { return to_rpc_json(e); }

void enqueue_stock_adjust(const Store& store, const StockAdjustEvent& e) {
  (void)enqueue_outbox_event(store, "stock_adjust", stock_adjust_payload(e));
}

}  // namespace carbunex
