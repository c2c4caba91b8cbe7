#include "sync/stock_reconcile.h"

#include <limits>

namespace carbunex {

namespace {

std::int32_t qty_of(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return 0;
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(u));
  }
  if (it->is_number_integer()) return static_cast<std::int32_t>(it->get<std::int64_t>());
  return 0;
}

// 32-bit wrap-around sums, computed in unsigned arithmetic so they are defined.
std::int32_t plus(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t neg(std::int32_t q) { return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(q)); }

void add(StockDeltas& d, const Json& uuid, std::int32_t q) {
  auto& slot = d[uuid.get<std::string>()];
  slot = plus(slot, q);
}

void add_items(StockDeltas& d, const Json& p, std::int32_t sign) {
  auto items = p.find("items");
  if (items == p.end() || !items->is_array()) return;
  for (const Json& it : *items) {
    if (!it.is_object()) continue;
    auto u = it.find("variant_uuid");
    if (u == it.end() || !u->is_string()) continue;
    std::int32_t q = qty_of(it, "qty");
    add(d, *u, sign > 0 ? q : neg(q));
  }
}

}  // namespace

void add_stock_effect(StockDeltas& d, std::string_view type, std::string_view payload_json, int sign) {
  if (type != "stock_adjust" && type != "sale_completed" && type != "sale_voided" && type != "exchange_processed" &&
      type != "layaway_created") {
    return;
  }
  Json p = Json::parse(payload_json, nullptr, false);
  if (p.is_discarded() || !p.is_object()) return;
  auto s = [sign](std::int32_t q) { return sign > 0 ? q : neg(q); };
  if (type == "stock_adjust") {
    auto u = p.find("variant_uuid");
    if (u != p.end() && u->is_string()) add(d, *u, s(qty_of(p, "qty_delta")));
  } else if (type == "sale_completed") {
    add_items(d, p, sign > 0 ? -1 : +1);
  } else if (type == "sale_voided") {
    add_items(d, p, sign > 0 ? +1 : -1);
  } else if (type == "exchange_processed") {
    std::int32_t q = qty_of(p, "qty");
    auto r = p.find("returned_variant_uuid");
    if (r != p.end() && r->is_string()) add(d, *r, s(q));
    auto n = p.find("new_variant_uuid");
    if (n != p.end() && n->is_string()) add(d, *n, s(neg(q)));
  } else if (type == "layaway_created") {
    auto u = p.find("variant_uuid");
    if (u != p.end() && u->is_string()) add(d, *u, s(neg(qty_of(p, "qty"))));
  }
}

namespace {

// Adds the pending rows with an id above `after`, and, when asked, keeps the
// effect of each row; returns the highest id of the outbox.
std::int64_t add_pending_after(const Connection& conn, std::int64_t after, StockDeltas& d,
                               std::unordered_map<std::int64_t, StockDeltas>* by_row) {
  auto st = conn.prepare(
      "SELECT id, event_type, payload_json FROM sync_outbox WHERE synced_at IS NULL AND id > ?1 ORDER BY id ASC");
  if (!st || !st->bind_all({after})) return after;
  while (true) {
    auto row = st->step();
    if (!row || !*row) break;
    if (st->column_type(1) != SQLITE_TEXT || st->column_type(2) != SQLITE_TEXT) continue;
    if (by_row == nullptr) {
      add_stock_effect(d, st->text_view(1), st->text_view(2), +1);
      continue;
    }
    StockDeltas row_effect;
    add_stock_effect(row_effect, st->text_view(1), st->text_view(2), +1);
    if (row_effect.empty()) continue;
    for (const auto& [variant, q] : row_effect) d[variant] = plus(d[variant], q);
    by_row->emplace(st->get_int(0), std::move(row_effect));
  }
  // Rows above `after` that are already accepted were never counted and
  // never will be: the mark moves past them too.
  return conn.query_int("SELECT COALESCE(MAX(id), 0) FROM sync_outbox").value_or(after);
}

}  // namespace

StockDeltas pending_stock_deltas(const Connection& conn) {
  StockDeltas d;
  (void)add_pending_after(conn, 0, d, nullptr);
  return d;
}

void PendingEffects::forget(std::int64_t outbox_id, std::string_view event_type, std::string_view payload_json) {
  if (!valid || outbox_id > counted_through_id) return;
  auto it = by_row.find(outbox_id);
  if (it == by_row.end()) {
    add_stock_effect(deltas, event_type, payload_json, -1);
    return;
  }
  for (const auto& [variant, q] : it->second) deltas[variant] = plus(deltas[variant], neg(q));
  by_row.erase(it);
}

void PendingEffects::catch_up(const Connection& conn) {
  if (!valid) {
    deltas.clear();
    by_row.clear();
    counted_through_id = 0;
  }
  counted_through_id = add_pending_after(conn, counted_through_id, deltas, &by_row);
  valid = true;
}

void reconcile_stock(const Connection& conn, const std::vector<CloudVariantStock>& server_stocks,
                     const StockDeltas& deltas) {
  if (server_stocks.empty()) return;
  auto st = conn.prepare("UPDATE product_variants SET stock = ?1 WHERE sync_uuid = ?2");
  if (!st) return;
  for (const auto& s : server_stocks) {
    std::int64_t value = s.stock;
    if (auto it = deltas.find(s.variant_uuid); it != deltas.end()) value += it->second;
    if (value < 0) value = 0;
    st->reset();
    if (!st->bind_all({value, s.variant_uuid})) continue;
    (void)st->step();
  }
}

void reconcile_stock(const Connection& conn, const std::vector<CloudVariantStock>& server_stocks) {
  if (server_stocks.empty()) return;
  reconcile_stock(conn, server_stocks, pending_stock_deltas(conn));
}

}  // namespace carbunex
