/*
 * Records two corrections to a sale, a whole-sale void and a size exchange, each inside one
 * Transaction that is committed only after every write succeeded; any failure returns before the
 * commit. The small row records (SoldItem, SaleToVoid, ExchangedItem) pair with fields()
 * descriptions so query_rows, query_one and for_each_record can read SELECT results into them.
 * void_sale merges the sale's items with exchange_adjustments before restoring stock, so it takes
 * back what the customer holds now. process_size_exchange runs check_exchange_against_sale before
 * it reads prices or moves stock. Both write movements, an audit row and, when the outbox records,
 * a sync event.
 */
#include "sales/voids_exchanges.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "db/row_records.h"
#include "sales/sale_preview.h"
#include "db/audit_log.h"
#include "db/sync_meta.h"
#include "sales/pricing.h"
#include "db/outbox.h"
#include "sales/sale_events.h"

namespace carbunex {

namespace {

// One variant and a signed unit count; a negative qty comes only from exchange_adjustments and
// takes stock away when restored.
struct SoldItem {
  std::int64_t variant_id = 0;
  std::int64_t qty = 0;
};

// Pairs each member with its column name in the SELECT statements of this file, under the record
// name "SoldItem".
constexpr auto fields(const SoldItem*) {
  return record("SoldItem", field("variant_id", &SoldItem::variant_id), field("qty", &SoldItem::qty));
}

// The sale a void names: its state and its ticket.
struct SaleToVoid {
  // Compared against "voided" only; any other value lets the void go ahead.
  std::string status;
  std::string ticket_number;
};
constexpr auto fields(const SaleToVoid*) {
  return record("SaleToVoid", field("status", &SaleToVoid::status),
                field("ticket_number", &SaleToVoid::ticket_number));
}

// One entry per sale_items row, so a variant sold on two lines gives two entries and is restored
// twice, once per line.
Outcome<std::vector<SoldItem>> sold_items(const Connection& conn, std::int64_t sale_id) {
  return query_rows<SoldItem>(conn, "SELECT variant_id, qty FROM sale_items WHERE sale_id = ?1", {sale_id});
}

struct ExchangedItem {
  std::int64_t returned_variant_id = 0;
  std::int64_t new_variant_id = 0;
  std::int64_t qty = 0;
};
// Column names match the exchange_returns SELECT in exchange_adjustments.
constexpr auto fields(const ExchangedItem*) {
  using R = ExchangedItem;
  return record("ExchangedItem", field("returned_variant_id", &R::returned_variant_id),
                field("new_variant_id", &R::new_variant_id), field("qty", &R::qty));
}

// The garments a customer of this sale holds through its exchanges: each
// exchange swapped `qty` of the returned variant for the new one. A void
// must take back what the customer holds, so each exchange adds +qty of the
// new variant and -qty of the returned one (already back in stock) to the
// sold items.
Outcome<std::vector<SoldItem>> exchange_adjustments(const Connection& conn, std::int64_t sale_id) {
  // Worked example: sale of 2 small, then one exchange of 1 small for large gives
  // {large,+1},{small,-1}; with the sold {small,2} the void restores 1 small and 1 large.
  std::vector<SoldItem> out;
  auto read = for_each_record<ExchangedItem>(
      conn,
      "SELECT returned_variant_id, new_variant_id, qty FROM exchange_returns WHERE original_sale_id = ?1 "
      "ORDER BY id ASC",
      {sale_id}, [&](ExchangedItem&& e) {
        // New variant first, then the returned one with its sign flipped; order does not change
        // the stock sums.
        out.push_back({e.new_variant_id, e.qty});
        out.push_back({e.returned_variant_id, -e.qty});
      });
  // A failed read discards whatever was gathered so far.
  if (!read) return fail(read.error());
  return out;
}

// A cashier may exchange the garments of a completed sale, not move stock
// between arbitrary variants: the returned variant must be among the sale's
// items, and no more units may come back than were sold less those that
// earlier exchanges of the same sale already took back.
Done check_exchange_against_sale(const Connection& conn, const ProcessExchangeRequest& req) {
  // Any query failure, including no row, is reported as an unknown sale.
  auto status = conn.query_text("SELECT status FROM sales WHERE id = ?1", {req.original_sale_id});
  if (!status) return fail(kSaleNotFoundText);
  // Every status other than "completed" is refused with the voided message.
  if (*status != "completed") return fail("No se puede hacer un cambio sobre una venta anulada.");
  // SUM over every line of that variant in the sale; COALESCE turns no lines into 0 so the next
  // check can refuse it.
  auto sold = conn.query_int("SELECT COALESCE(SUM(qty), 0) FROM sale_items WHERE sale_id = ?1 AND variant_id = ?2",
                             {req.original_sale_id, req.returned_variant_id});
  if (!sold) return fail(sold.error());
  if (*sold <= 0) return fail("La prenda devuelta no forma parte de esta venta.");
  auto returned = conn.query_int(
      "SELECT COALESCE(SUM(qty), 0) FROM exchange_returns WHERE original_sale_id = ?1 AND returned_variant_id = ?2",
      {req.original_sale_id, req.returned_variant_id});
  if (!returned) return fail(returned.error());
  // Example: sold 2, earlier exchanges took back 2, so left is 0 and a request for 1 fails with
  // "quedan 0"; a negative left is shown as 0.
  std::int64_t left = *sold - *returned;
  if (req.qty > left) {
    return fail(fmt::format("La cantidad del cambio supera lo vendido de esa prenda: quedan {} por cambiar.",
                            left < 0 ? 0 : left));
  }
  return {};
}

}  // namespace

// Role is checked before the transaction opens, so a refused user touches nothing.
Done void_sale(const Store& store, const ActiveUser& user, std::int64_t sale_id, std::string_view reason) {
  if (auto allowed = check_role_allowed(user.role, kOwnerSupervisor); !allowed) return allowed;
  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());

  // A sale whose row does not read is as unknown as a missing one.
  auto sale = query_one<SaleToVoid>(conn, "SELECT status, ticket_number FROM sales WHERE id = ?1", {sale_id});
  // A read error and a missing row give the same not-found text.
  if (!sale || !*sale) return fail(kSaleNotFoundText);
  const std::string ticket = std::move((*sale)->ticket_number);
  // Checked inside the transaction, so a second void of the same sale finds 'voided' and restores
  // nothing.
  if ((*sale)->status == "voided") return fail("Esta venta ya fue anulada.");

  auto items = sold_items(conn, sale_id);
  if (!items) return fail(items.error());
  auto swapped = exchange_adjustments(conn, sale_id);
  if (!swapped) return fail(swapped.error());
  // Adjustments follow the sold items; their negative entries cancel units already back in stock.
  items->insert(items->end(), swapped->begin(), swapped->end());
  // One timestamp for every movement of this void and for its event.
  std::string created_at = store.now();
  // Trimmed reason; a blank one becomes empty and is still accepted.
  std::string why = trim_text(reason);
  std::string note = fmt::format("Anulación {} ({})", ticket, why);

  std::vector<VoidedItem> event_items;
  event_items.reserve(items->size());
  for (const auto& item : *items) {
    // The event carries each variant's sync uuid and the same signed qty used for the stock
    // update.
    event_items.push_back({sync_uuid_for(conn, "product_variants", item.variant_id), item.qty});
    // Adding a negative qty removes the returned variant's units that the exchange had already put
    // back.
    auto restored =
        conn.execute("UPDATE product_variants SET stock = stock + ?1 WHERE id = ?2", {item.qty, item.variant_id});
    if (!restored) return fail(restored.error());
    auto moved = conn.execute(
        "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at)\n"
        "             VALUES (?1, 'void_restore', ?2, ?3, ?4, ?5)",
        {item.variant_id, item.qty, note, user.id, created_at});
    if (!moved) return fail(moved.error());
  }
  // Marked only after all stock and movement writes succeeded.
  auto marked = conn.execute("UPDATE sales SET status = 'voided' WHERE id = ?1", {sale_id});
  if (!marked) return fail(marked.error());

  write_audit_log(store, user.id, "SALE_VOID", fmt::format("Anulada {}: {}", ticket, why));
  // The enqueue result is discarded, so a failure to queue the event does not stop the commit.
  if (outbox_recording(conn)) {
    (void)enqueue_outbox_event(store, "sale_voided",
                               sale_voided_payload(sync_uuid_for(conn, "sales", sale_id), ticket, why,
                                                   sync_uuid_for(conn, "users", user.id), created_at, event_items));
  }
  return tx->commit();
}

// Cheap checks (role, qty, same variant) come before the transaction, so a zero qty with equal
// variants reports the qty message.
Outcome<double> process_size_exchange(const Store& store, const ActiveUser& user, const ProcessExchangeRequest& req) {
  if (auto allowed = check_role_allowed(user.role, kCounterRoles); !allowed) return fail(allowed.error());
  if (req.qty <= 0) return fail("La cantidad del cambio debe ser mayor a cero.");
  if (req.returned_variant_id == req.new_variant_id) {
    return fail("Seleccione una talla o variante distinta para el cambio.");
  }
  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());

  // Sale checks run before any variant lookup, so an unknown sale is reported before an unknown
  // new variant.
  if (auto ok = check_exchange_against_sale(conn, req); !ok) return fail(ok.error());

  auto returned_price = conn.query_double(
      "SELECT p.price_list1_usd FROM product_variants v JOIN products p ON p.id=v.product_id WHERE v.id=?1",
      {req.returned_variant_id});
  // Returned price is the product's list-1 price; any failure reading it is reported as not found.
  if (!returned_price) return fail("Variante devuelta no encontrada.");
  auto new_variant = variant_stock_and_price(conn, req.new_variant_id);
  // An unreadable stock or price row counts as a missing variant.
  if (!new_variant || !*new_variant) return fail("Nueva variante no encontrada.");
  // Stock equal to qty is enough.
  if ((*new_variant)->stock < req.qty) return fail("No hay suficiente stock de la nueva talla seleccionada.");
  const double new_price = (*new_variant)->price_list1_usd;

  std::string created_at = store.now();
  // Example: 2 × (25.00 − 20.00) = 10.00; 1 × (20.00 − 25.00) = −5.00; rounded to cents.
  double diff = round2(static_cast<double>(req.qty) * (new_price - *returned_price));
  std::int64_t qty = req.qty;

  auto back = conn.execute("UPDATE product_variants SET stock = stock + ?1 WHERE id = ?2",
                           {qty, req.returned_variant_id});
  if (!back) return fail(back.error());
  auto out = conn.execute("UPDATE product_variants SET stock = stock - ?1 WHERE id = ?2", {qty, req.new_variant_id});
  if (!out) return fail(out.error());

  // Uses the untrimmed note, while exchange_returns and the event get the trimmed one.
  std::string movement_note = "Cambio prenda/talla: " + req.note;
  // Returned variant gets +qty as exchange_in, new variant −qty as exchange_out, both with one
  // timestamp.
  for (auto [variant, type, delta] : {std::tuple{req.returned_variant_id, "exchange_in", qty},
                                      std::tuple{req.new_variant_id, "exchange_out", -qty}}) {
    auto moved = conn.execute(
        "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at)\n"
        "         VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {variant, std::string(type), delta, movement_note, user.id, created_at});
    if (!moved) return fail(moved.error());
  }

  std::string note = trim_text(req.note);
  // This row is what later limits further exchanges and what a void reads back through
  // exchange_adjustments.
  auto recorded = conn.execute(
      "INSERT INTO exchange_returns (original_sale_id, returned_variant_id, new_variant_id, qty, price_diff_usd, note, "
      "processed_by, created_at)\n         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      {req.original_sale_id, req.returned_variant_id, req.new_variant_id, qty, diff, note, user.id, created_at});
  if (!recorded) return fail(recorded.error());

  write_audit_log(store, user.id, "SIZE_EXCHANGE", fmt::format("Venta #{}: dif ${:.2f}", req.original_sale_id, diff));
  if (outbox_recording(conn)) {
    (void)enqueue_outbox_event(
        store, "exchange_processed",
        exchange_processed_payload(sync_uuid_for(conn, "product_variants", req.returned_variant_id),
                                   sync_uuid_for(conn, "product_variants", req.new_variant_id), qty, note,
                                   sync_uuid_for(conn, "users", user.id), created_at));
  }
  // The difference is returned only once the commit succeeded.
  if (auto committed = tx->commit(); !committed) return fail(committed.error());
  return diff;
}

}  // namespace carbunex
