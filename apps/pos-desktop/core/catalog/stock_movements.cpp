#include "catalog/stock_movements.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "base/time_text.h"
#include "catalog/catalog_events.h"
#include "catalog/catalog_text.h"
#include "catalog/price_limits.h"
#include "db/audit_log.h"
#include "db/sync_meta.h"

namespace carbunex {

namespace {

auto date_key(const LocalDate& d) { return std::make_tuple(d.year, d.month, d.day); }

// A trimmed date text: none when blank, the parsed date, or the message.
Outcome<std::optional<LocalDate>> read_bound(const std::optional<std::string>& text, const char* message) {
  if (!text) return std::optional<LocalDate>{};
  std::string t = trim_text(*text);
  if (t.empty()) return std::optional<LocalDate>{};
  auto d = parse_local_date(t);
  if (!d) return fail(message);
  return std::optional<LocalDate>(*d);
}

}  // namespace

Outcome<std::int32_t> adjust_variant_stock(const Store& store, const ActiveUser& user, std::int64_t variant_id,
                                           std::int32_t qty_delta, const std::string& movement_type,
                                           const std::string& note) {
  if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
  if (qty_delta == 0) return fail("La cantidad de ajuste no puede ser cero.");
  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());

  auto stock = conn.query_int("SELECT stock FROM product_variants WHERE id = ?1", {variant_id});
  if (!stock) return fail("Variante no encontrada.");
  std::int64_t new_stock = *stock + qty_delta;
  if (new_stock < 0) return fail("El stock resultante no puede quedar negativo.");
  if (new_stock > INT32_MAX) return fail("El stock resultante es demasiado grande.");
  if (auto r = conn.execute("UPDATE product_variants SET stock = ?1 WHERE id = ?2", {new_stock, variant_id}); !r) {
    return fail(r.error());
  }
  std::string created_at = store.now();
  std::string clean_note = trim_text(note);
  if (auto r = conn.execute(
          "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at)\n"
          "         VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          {variant_id, movement_type, std::int64_t{qty_delta}, clean_note, user.id, created_at});
      !r) {
    return fail(r.error());
  }
  if (outbox_recording(conn)) {
    enqueue_stock_adjust(store, {sync_uuid_for(conn, "product_variants", variant_id), movement_type, qty_delta,
                                clean_note, sync_uuid_for(conn, "users", user.id), created_at});
  }
  if (auto c = tx->commit(); !c) return fail(c.error());
  return static_cast<std::int32_t>(new_stock);
}

Outcome<std::int32_t> record_merchandise_entry(const Store& store, const ActiveUser& user,
                                               const RecordMerchandiseEntryRequest& req) {
  if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
  if (req.items.empty()) return fail("Agrega al menos un producto para registrar el ingreso.");
  for (const auto& item : req.items) {
    if (item.qty_added <= 0) return fail("Todas las cantidades a ingresar deben ser mayores a cero.");
    if (item.new_cost_usd && *item.new_cost_usd < 0.0) return fail("El costo no puede ser negativo.");
    if (auto ok = check_amount_bound(item.new_cost_usd, kCostTooLargeText); !ok) return fail(ok.error());
  }
  std::string note = trim_text(req.supplier_note);
  if (note.empty()) note = kDefaultEntryNote;

  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  const std::string created_at = store.now();
  const bool sync_on = outbox_recording(conn);
  const std::string user_uuid = sync_on ? sync_uuid_for(conn, "users", user.id) : std::string();

  std::int64_t total = 0;
  for (const auto& item : req.items) {
    std::int64_t product_id = 0;
    std::int64_t stock = 0;
    std::string variant_uuid;
    {
      auto st = conn.prepare("SELECT product_id, stock, COALESCE(sync_uuid, '') FROM product_variants WHERE id = ?1");
      bool found = false;
      if (st && st->bind_all({item.variant_id})) {
        auto row = st->step();
        if (row && *row) {
          found = true;
          product_id = st->get_int(0);
          stock = st->get_int(1);
          variant_uuid = st->get_text(2);
        }
      }
      if (!found) return fail("Variante #" + std::to_string(item.variant_id) + " no encontrada.");
    }
    std::int64_t new_stock = stock + item.qty_added;
    if (new_stock > INT32_MAX) return fail("El stock resultante es demasiado grande.");
    if (auto r = conn.execute("UPDATE product_variants SET stock = ?1 WHERE id = ?2", {new_stock, item.variant_id});
        !r) {
      return fail(r.error());
    }
    if (item.new_cost_usd) {
      if (auto r = conn.execute("UPDATE products SET cost_usd = ?1 WHERE id = ?2", {*item.new_cost_usd, product_id});
          !r) {
        return fail(r.error());
      }
      enqueue_product_upsert(store, product_id);
    }
    if (auto r = conn.execute(
            "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at)\n"
            "             VALUES (?1, 'purchase', ?2, ?3, ?4, ?5)",
            {item.variant_id, std::int64_t{item.qty_added}, note, user.id, created_at});
        !r) {
      return fail(r.error());
    }
    if (sync_on && !variant_uuid.empty()) {
      enqueue_stock_adjust(store, {variant_uuid, "purchase", item.qty_added, note, user_uuid, created_at});
    }
    total += item.qty_added;
  }
  if (total > INT32_MAX) return fail("El total de unidades es demasiado grande.");
  write_audit_log(store, user.id, "MERCHANDISE_ENTRY",
                  "Ingreso de " + std::to_string(req.items.size()) + " productos (+" + std::to_string(total) +
                      " unidades): " + note);
  if (auto c = tx->commit(); !c) return fail(c.error());
  return static_cast<std::int32_t>(total);
}

Outcome<MerchandiseEntryHistoryDto> get_merchandise_entries(const Connection& conn,
                                                           const std::optional<std::string>& date_from,
                                                           const std::optional<std::string>& date_to) {
  auto from = read_bound(date_from, "Formato de fecha inicial inválido (use YYYY-MM-DD).");
  if (!from) return fail(from.error());
  auto to = read_bound(date_to, "Formato de fecha final inválido (use YYYY-MM-DD).");
  if (!to) return fail(to.error());

  auto st = conn.prepare(
      "SELECT m.id, p.name, v.sku, v.size, v.color, m.qty_delta, v.stock, m.note, m.user_id, "
      "COALESCE(u.full_name, 'Administrador'), m.created_at\n"
      "             FROM inventory_movements m\n"
      "             JOIN product_variants v ON v.id = m.variant_id\n"
      "             JOIN products p ON p.id = v.product_id\n"
      "             LEFT JOIN users u ON u.id = m.user_id\n"
      "             WHERE m.movement_type = 'purchase' AND m.qty_delta > 0\n"
      "             ORDER BY m.id DESC");
  if (!st) return fail(st.error());

  MerchandiseEntryHistoryDto out;
  if (*from) out.date_from = (*from)->to_text();
  if (*to) out.date_to = (*to)->to_text();
  std::unordered_map<std::string, std::size_t> by_key;
  std::int64_t total_units = 0;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    std::string created_at = st->get_text(10);
    auto local = split_local_date_time(created_at);
    if (!local) continue;
    if (*from && date_key(local->date) < date_key(**from)) continue;
    if (*to && date_key(local->date) > date_key(**to)) continue;
    std::string note = st->get_text(7);
    std::string key = created_at + "|" + std::to_string(st->get_int(8)) + "|" + note;
    auto [it, fresh] = by_key.try_emplace(key, out.batches.size());
    if (fresh) {
      MerchandiseBatchDto b;
      b.batch_key = std::move(key);
      b.local_date = local->date.to_text();
      b.local_time = local->clock;
      b.created_at = created_at;
      b.note = std::move(note);
      b.user_name = st->get_text(9);
      out.batches.push_back(std::move(b));
    }
    MerchandiseBatchDto& batch = out.batches[it->second];
    auto qty = static_cast<std::int32_t>(st->get_int(5));
    batch.items.push_back({st->get_int(0), st->get_text(1), st->get_text(2), st->get_text(3), st->get_text(4), qty,
                           static_cast<std::int32_t>(st->get_int(6))});
    batch.total_units += qty;
    batch.items_count += 1;
    total_units += qty;
    out.total_lines += 1;
  }
  for (auto& b : out.batches) std::reverse(b.items.begin(), b.items.end());
  out.total_batches = out.batches.size();
  out.total_units = static_cast<std::int32_t>(std::clamp<std::int64_t>(total_units, INT32_MIN, INT32_MAX));
  return out;
}

Outcome<std::vector<KardexEntryDto>> get_kardex(const Connection& conn, std::optional<std::int64_t> limit) {
  auto st = conn.prepare(
      "SELECT m.id, p.name, v.sku, v.size, v.color, m.movement_type, m.qty_delta, m.note, u.full_name, "
      "m.created_at\n"
      "             FROM inventory_movements m\n"
      "             JOIN product_variants v ON v.id = m.variant_id\n"
      "             JOIN products p ON p.id = v.product_id\n"
      "             JOIN users u ON u.id = m.user_id\n"
      "             ORDER BY m.id DESC\n"
      "             LIMIT ?1");
  if (!st) return fail(st.error());
  if (auto b = st->bind_all({limit.value_or(100)}); !b) return fail(b.error());
  std::vector<KardexEntryDto> out;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    out.push_back({st->get_int(0), st->get_text(1), st->get_text(2), st->get_text(3), st->get_text(4),
                   st->get_text(5), static_cast<std::int32_t>(st->get_int(6)), st->get_text(7), st->get_text(8),
                   st->get_text(9)});
  }
  return out;
}

}  // namespace carbunex
