/*
 * Changes and reports variant stock, and each change writes an inventory_movements row.
 * adjust_variant_stock applies one signed change in a transaction and refuses results below zero
 * or above the int32 range. record_merchandise_entry adds a batch of purchase quantities, can set
 * each product's cost, and writes one audit row for the whole batch. While the outbox is
 * recording, stock changes also queue stock_adjust events. get_merchandise_entries groups positive
 * purchase movements into batches by shared time, user and note, and get_kardex lists every
 * movement newest first.
 */
#include "catalog/stock_movements.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "base/time_text.h"
#include "catalog/catalog_events.h"
#include "catalog/catalog_text.h"
#include "catalog/price_limits.h"
#include "db/row_records.h"
#include "db/audit_log.h"
#include "db/sync_meta.h"

namespace carbunex {

namespace {

// A variant as a merchandise entry finds it.
struct EnteredVariant {
  std::int64_t product_id = 0;
  std::int64_t stock = 0;
  std::string sync_uuid;
};
// The field names match the column names or aliases of the SELECT in record_merchandise_entry that
// reads this record.
constexpr auto fields(const EnteredVariant*) {
  using R = EnteredVariant;
  return record("EnteredVariant", field("product_id", &R::product_id), field("stock", &R::stock),
                field("sync_uuid", &R::sync_uuid));
}

// One purchase movement of the entries history.
struct EntryLine {
  std::int64_t movement_id = 0;
  std::string product_name;
  std::string sku;
  std::string size;
  std::string color;
  std::int32_t qty_added = 0;
  // Read from v.stock when the history is queried, so it is the variant's stock now, not the stock
  // just after this entry.
  std::int32_t current_stock = 0;
  std::string note;
  std::int64_t user_id = 0;
  std::string user_name;
  std::string created_at;
};
constexpr auto fields(const EntryLine*) {
  using R = EntryLine;
  return record("EntryLine", field("movement_id", &R::movement_id), field("product_name", &R::product_name),
                field("sku", &R::sku), field("size", &R::size), field("color", &R::color),
                field("qty_added", &R::qty_added), field("current_stock", &R::current_stock),
                field("note", &R::note), field("user_id", &R::user_id), field("user_name", &R::user_name),
                field("created_at", &R::created_at));
}

// Tuples compare year first, then month, then day, so these keys order dates the way a calendar
// does.
auto date_key(const LocalDate& d) { return std::make_tuple(d.year, d.month, d.day); }

// A trimmed date text: none when blank, the parsed date, or the message.
Outcome<std::optional<LocalDate>> read_bound(const std::optional<std::string>& text, const char* message) {
  if (!text) return std::optional<LocalDate>{};
  std::string t = trim_text(*text);
  if (t.empty()) return std::optional<LocalDate>{};
  // Only a non-blank text that does not parse fails; an absent or blank text means no bound on
  // that side.
  auto d = parse_local_date(t);
  if (!d) return fail(message);
  return std::optional<LocalDate>(*d);
}

}  // namespace

Outcome<std::int32_t> adjust_variant_stock(const Store& store, const ActiveUser& user, std::int64_t variant_id,
                                           std::int32_t qty_delta, const std::string& movement_type,
                                           const std::string& note) {
  // The role is checked before any other validation, so a refused user gets the permission message
  // even for a zero delta.
  if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
  if (qty_delta == 0) return fail("La cantidad de ajuste no puede ser cero.");
  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());

  auto stock = conn.query_int("SELECT stock FROM product_variants WHERE id = ?1", {variant_id});
  if (!stock) return fail("Variante no encontrada.");
  // The sum is done in int64, so an int32 stock plus an int32 delta cannot overflow. Stock 5 with
  // delta -7 gives -2 and is refused.
  std::int64_t new_stock = *stock + qty_delta;
  if (new_stock < 0) return fail("El stock resultante no puede quedar negativo.");
  if (new_stock > INT32_MAX) return fail("El stock resultante es demasiado grande.");
  if (auto r = conn.execute("UPDATE product_variants SET stock = ?1 WHERE id = ?2", {new_stock, variant_id}); !r) {
    return fail(r.error());
  }
  // One timestamp is shared by the movement row and the outbox event, so both record the same
  // moment.
  std::string created_at = store.now();
  // The trimmed note is stored and also sent, so the kardex row and the event carry the same text.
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
  // The range checks above keep this cast from truncating.
  return static_cast<std::int32_t>(new_stock);
}

Outcome<std::int32_t> record_merchandise_entry(const Store& store, const ActiveUser& user,
                                               const RecordMerchandiseEntryRequest& req) {
  if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
  if (req.items.empty()) return fail("Agrega al menos un producto para registrar el ingreso.");
  // Every item is validated before the transaction opens, so one bad line refuses the whole entry
  // and nothing is written.
  for (const auto& item : req.items) {
    if (item.qty_added <= 0) return fail("Todas las cantidades a ingresar deben ser mayores a cero.");
    if (item.new_cost_usd && *item.new_cost_usd < 0.0) return fail("El costo no puede ser negativo.");
    if (auto ok = check_amount_bound(item.new_cost_usd, kCostTooLargeText); !ok) return fail(ok.error());
  }
  std::string note = trim_text(req.supplier_note);
  // A blank supplier note falls back to the default note, which then appears in the movements, the
  // events and the audit text.
  if (note.empty()) note = kDefaultEntryNote;

  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  const std::string created_at = store.now();
  // The sync flag and the user's uuid are read once and reused for every item.
  const bool sync_on = outbox_recording(conn);
  const std::string user_uuid = sync_on ? sync_uuid_for(conn, "users", user.id) : std::string();

  std::int64_t total = 0;
  for (const auto& item : req.items) {
    auto found = query_one<EnteredVariant>(
        conn, "SELECT product_id, stock, COALESCE(sync_uuid, '') AS sync_uuid FROM product_variants WHERE id = ?1",
        {item.variant_id});
    // A failed query and a missing row both give the same message, which names the variant id.
    if (!found || !*found) return fail("Variante #" + std::to_string(item.variant_id) + " no encontrada.");
    const std::int64_t product_id = (*found)->product_id;
    const std::int64_t stock = (*found)->stock;
    const std::string& variant_uuid = (*found)->sync_uuid;
    // qty_added is known to be positive, so only the upper bound can be crossed. Stock INT32_MAX -
    // 1 plus 5 is refused.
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
      // This is called once for each item that carries a cost, so a product named in two such
      // items is passed here twice.
      enqueue_product_upsert(store, product_id);
    }
    if (auto r = conn.execute(
            "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at)\n"
            "             VALUES (?1, 'purchase', ?2, ?3, ?4, ?5)",
            {item.variant_id, std::int64_t{item.qty_added}, note, user.id, created_at});
        !r) {
      return fail(r.error());
    }
    // A variant without a sync uuid still gets its stock and movement row but sends no event.
    if (sync_on && !variant_uuid.empty()) {
      enqueue_stock_adjust(store, {variant_uuid, "purchase", item.qty_added, note, user_uuid, created_at});
    }
    total += item.qty_added;
  }
  // Each quantity fits in int32, but their sum can exceed it, so the total is checked after the
  // loop.
  if (total > INT32_MAX) return fail("El total de unidades es demasiado grande.");
  // Items of 3 and 4 units give "Ingreso de 2 productos (+7 unidades): " followed by the note.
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

  MerchandiseEntryHistoryDto out;
  if (*from) out.date_from = (*from)->to_text();
  if (*to) out.date_to = (*to)->to_text();
  // Maps each batch key to that batch's index in out.batches, so later rows of the same batch find
  // it.
  std::unordered_map<std::string, std::size_t> by_key;
  std::int64_t total_units = 0;
  // Rows arrive newest first. The date bounds are applied here, in code, to the local date taken
  // from created_at, not in the SQL.
  auto read = for_each_record<EntryLine>(
      conn,
      "SELECT m.id AS movement_id, p.name AS product_name, v.sku, v.size, v.color, m.qty_delta AS qty_added, "
      "v.stock AS current_stock, m.note, m.user_id, COALESCE(u.full_name, 'Administrador') AS user_name, "
      "m.created_at\n"
      "             FROM inventory_movements m\n"
      "             JOIN product_variants v ON v.id = m.variant_id\n"
      "             JOIN products p ON p.id = v.product_id\n"
      "             LEFT JOIN users u ON u.id = m.user_id\n"
      "             WHERE m.movement_type = 'purchase' AND m.qty_delta > 0\n"
      "             ORDER BY m.id DESC",
      {}, [&](EntryLine&& line) {
        auto local = split_local_date_time(line.created_at);
        // A row whose created_at cannot be split into date and time is skipped without an error.
        if (!local) return;
        if (*from && date_key(local->date) < date_key(**from)) return;
        if (*to && date_key(local->date) > date_key(**to)) return;
        // record_merchandise_entry writes every line of one entry with the same created_at, user
        // and note, so this key gathers those lines into one batch.
        std::string key = line.created_at + "|" + std::to_string(line.user_id) + "|" + line.note;
        // Only a new key takes the next index. A repeated key leaves the map unchanged, and
        // it->second points to the existing batch.
        auto [it, fresh] = by_key.try_emplace(key, out.batches.size());
        if (fresh) {
          MerchandiseBatchDto b;
          b.batch_key = std::move(key);
          b.local_date = local->date.to_text();
          b.local_time = local->clock;
          b.created_at = line.created_at;
          b.note = std::move(line.note);
          b.user_name = std::move(line.user_name);
          out.batches.push_back(std::move(b));
        }
        MerchandiseBatchDto& batch = out.batches[it->second];
        const std::int32_t qty = line.qty_added;
        batch.items.push_back({line.movement_id, std::move(line.product_name), std::move(line.sku),
                               std::move(line.size), std::move(line.color), qty, line.current_stock});
        batch.total_units += qty;
        batch.items_count += 1;
        total_units += qty;
        out.total_lines += 1;
      });
  if (!read) return fail(read.error());
  // Rows were appended newest first, so reversing puts each batch's items in ascending movement
  // id. The batches themselves stay newest first.
  for (auto& b : out.batches) std::reverse(b.items.begin(), b.items.end());
  out.total_batches = out.batches.size();
  // Each batch's own total stays unclamped, but the overall sum is clamped so it fits the int32
  // field.
  out.total_units = static_cast<std::int32_t>(std::clamp<std::int64_t>(total_units, INT32_MIN, INT32_MAX));
  return out;
}

// The inner join on users leaves out movements whose user_id has no users row, unlike the entries
// history's LEFT JOIN. With no limit given, up to 100 rows come back.
Outcome<std::vector<KardexEntryDto>> get_kardex(const Connection& conn, std::optional<std::int64_t> limit) {
  return query_rows<KardexEntryDto>(
      conn,
      "SELECT m.id, p.name AS product_name, v.sku, v.size, v.color, m.movement_type, m.qty_delta, m.note, "
      "u.full_name AS user_name, m.created_at\n"
      "             FROM inventory_movements m\n"
      "             JOIN product_variants v ON v.id = m.variant_id\n"
      "             JOIN products p ON p.id = v.product_id\n"
      "             JOIN users u ON u.id = m.user_id\n"
      "             ORDER BY m.id DESC\n"
      "             LIMIT ?1",
      {limit.value_or(100)});
}

}  // namespace carbunex
