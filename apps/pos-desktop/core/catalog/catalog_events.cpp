/*
 * Builds the catalogue's sync payloads as sorted-key JSON and queues them as outbox events on the
 * caller's store. product_upsert_payload reads one products row and that product's variants
 * through the given connection, then joins them into one snapshot. enqueue_product_upsert first
 * checks whether the outbox is recording, then builds that snapshot and drops any failure. The
 * category and stock_adjust payloads are built only from the values passed in, with no database
 * read.
 */
#include "catalog/catalog_events.h"

#include "db/sync_meta.h"
#include "db/outbox.h"
#include "db/row_records.h"

namespace carbunex {

using nlohmann::json;

// Fails when the id has no products row or that row can't be read. price_list2_usd,
// wholesale_min_qty and the two wholesale prices are cast without IFNULL, so a NULL in those
// columns stays null in the payload.
Outcome<json> product_upsert_payload(const Connection& conn, std::int64_t product_id) {
  // The product's own columns read as SQLite converts them (a NULL text is
  // "", a NULL amount 0), as this payload always has.
  auto p = query_required<ProductUpsertPayload>(
      conn,
      "SELECT CAST(COALESCE(sync_uuid, '') AS TEXT) AS sync_uuid, IFNULL(CAST(name AS TEXT), '') AS name, "
      "IFNULL(CAST(category AS TEXT), '') AS category, IFNULL(CAST(brand AS TEXT), '') AS brand, "
      "IFNULL(CAST(cost_usd AS REAL), 0.0) AS cost_usd, "
      "IFNULL(CAST(price_list1_usd AS REAL), 0.0) AS price_list1_usd, "
      "CAST(price_list2_usd AS REAL) AS price_list2_usd, "
      "IFNULL(CAST(wholesale_mode AS TEXT), '') AS wholesale_mode, "
      "CAST(wholesale_min_qty AS INTEGER) AS wholesale_min_qty, "
      "CAST(wholesale_price1_usd AS REAL) AS wholesale_price1_usd, "
      "CAST(wholesale_price2_usd AS REAL) AS wholesale_price2_usd, "
      "IFNULL(CAST(active AS INTEGER), 0) AS active, IFNULL(CAST(created_at AS TEXT), '') AS created_at "
      "FROM products WHERE id = ?1",
      {product_id});
  if (!p) return fail(p.error());

  // A variant row of the wrong kinds is left out; the others still travel.
  auto variants = query_rows<ProductVariantPayload>(
      conn,
      "SELECT CAST(COALESCE(sync_uuid, '') AS TEXT) AS sync_uuid, sku, barcode, size, color, stock, min_stock "
      "FROM product_variants WHERE product_id = ?1 ORDER BY id ASC",
      {product_id}, {}, DamagedRow::skip);
  if (!variants) return fail(variants.error());
  p->variants = std::move(*variants);
  return to_rpc_json(*p);
}

void enqueue_product_upsert(const Store& store, std::int64_t product_id) {
  // Checked first, so no snapshot is read while nothing would be recorded.
  if (!outbox_recording(store.conn)) return;
  auto payload = product_upsert_payload(store.conn, product_id);
  // A payload failure ends here with nothing queued and nothing reported, so the caller's change
  // still goes through.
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
