/*
 * Serves the head office's views of one branch: its stock lines, setting a variant's stock and its
 * latest sales. Each public function first checks for an owner or supervisor, then branch_is_local
 * picks the path. The local branch reads and writes the live product_variants stock, while a
 * remote branch works on its own copy in branch_stocks. inventory_of is the shared reader that
 * turns rows into BranchInventoryItemDto lines. set_local_stock makes one change inside a
 * transaction: the stock update, the kardex movement, the audit row and, when recording is on, an
 * outbox event, all committed together at the end.
 */
#include "branches/branch_inventory.h"

#include "branches/branch_registry.h"
#include "catalog/catalog_events.h"
#include "db/audit_log.h"
#include "db/query_helpers.h"
#include "db/row_records.h"
#include "db/sync_meta.h"
#include "sales/recent_sales.h"

namespace carbunex {

namespace {

// The branch's is_local flag; any failure is "not found".
Outcome<bool> branch_is_local(const Connection& conn, std::int64_t branch_id) {
  // A missing row and a database error both end up as the branch-not-found text.
  auto local = conn.query_int("SELECT is_local FROM branches WHERE id = ?1", {branch_id});
  if (!local) return fail(kBranchNotFoundText);
  return *local != 0;
}

// The local variant a branch stock change sets.
struct LocalVariant {
  std::int64_t id = 0;
  std::int64_t stock = 0;
  std::string sku;
};
// Field list for query_one; the query in set_local_stock names its columns id, stock and sku to
// match.
constexpr auto fields(const LocalVariant*) {
  return record("LocalVariant", field("id", &LocalVariant::id), field("stock", &LocalVariant::stock),
                field("sku", &LocalVariant::sku));
}

Outcome<std::vector<BranchInventoryItemDto>> inventory_of(const Connection& conn, std::string_view sql,
                                                          const std::vector<SqlParam>& params) {
  // Prepare and bind failures are returned as errors; a failing step is not, as the comment below
  // notes.
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  if (auto b = st->bind_all(params); !b) return fail(b.error());
  // A row that does not read is skipped; a failing step ends the list with
  // the lines read so far.
  std::vector<BranchInventoryItemDto> out;
  (void)for_each_record<BranchInventoryItemDto>(
      *st, [&](BranchInventoryItemDto&& item) { out.push_back(std::move(item)); }, {}, DamagedRow::skip);
  return out;
}

// The local stock set as an adjustment of the difference.
Outcome<void> set_local_stock(const Store& store, const ActiveUser& user, const std::string& variant_uuid,
                              std::int32_t stock) {
  const Connection& conn = store.conn;
  // The transaction begins before the read, so the old stock the delta is built from is the one
  // the update replaces.
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  // Read as SQLite converts the columns, as this change always has.
  auto found = query_one<LocalVariant>(
      conn,
      "SELECT id, IFNULL(CAST(stock AS INTEGER), 0) AS stock, "
      "IFNULL(CAST(sku AS TEXT), '') AS sku FROM product_variants WHERE sync_uuid = ?1",
      {variant_uuid});
  if (!found) return fail(found.error());
  // Both this early return and the one for a zero delta leave before commit, with nothing written.
  if (!*found) return {};  // nothing listed under that uuid: nothing to change
  const std::int64_t variant_id = (*found)->id;
  const std::int64_t old_stock = (*found)->stock;
  const std::string sku = std::move((*found)->sku);
  // The difference is computed in 64 bits. For example, a stock of 4 set to 10 gives a delta of 6,
  // and 10 set to 4 gives -6.
  const std::int64_t delta = std::int64_t{stock} - old_stock;
  if (delta == 0) return {};

  // A single timestamp is shared by the movement and the outbox event.
  const std::string now = store.now();
  if (auto r = conn.execute("UPDATE product_variants SET stock = ?1 WHERE id = ?2", {std::int64_t{stock}, variant_id});
      !r) {
    return fail(r.error());
  }
  if (auto r = conn.execute(
          "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          {variant_id, std::string(kBranchStockMovementType), delta, std::string(kBranchStockNote), user.id, now});
      !r) {
    return fail(r.error());
  }
  // The audit result is not checked, so it cannot stop the commit. Example details: "Stock de ABC:
  // 4 -> 10".
  write_audit_log(store, user.id, "BRANCH_STOCK_SET",
                  "Stock de " + sku + ": " + std::to_string(old_stock) + " -> " + std::to_string(stock));
  if (outbox_recording(conn)) {
    // The event names the user by sync uuid rather than by local id.
    enqueue_stock_adjust(store, {variant_uuid, kBranchStockMovementType, delta, kBranchStockNote,
                                 sync_uuid_for(conn, "users", user.id), now});
  }
  // Any failure above returns before this line, so the update and movement are committed together
  // or not at all.
  if (auto c = tx->commit(); !c) return fail(c.error());
  return {};
}

}  // namespace

// A missing variant uuid reads as an empty text, and the product's created_at serves as
// updated_at.
Outcome<std::vector<BranchInventoryItemDto>> local_inventory_lines(const Connection& conn) {
  return inventory_of(conn,
                      "SELECT COALESCE(v.sync_uuid, '') AS variant_uuid, p.name AS product_name, p.category, v.sku, "
                      "v.size, v.color, p.price_list1_usd, v.stock, p.created_at AS updated_at\n"
                      "FROM product_variants v\n"
                      "JOIN products p ON p.id = v.product_id\n"
                      "ORDER BY p.name ASC, v.id ASC",
                      {});
}

Outcome<std::vector<BranchInventoryItemDto>> get_branch_inventory(const Store& store, const ActiveUser& user,
                                                                   std::int64_t branch_id) {
  if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
  const Connection& conn = store.conn;
  auto local = branch_is_local(conn, branch_id);
  if (!local) return fail(local.error());
  // The local branch gets no fill-up; its lines come from the live stock.
  if (*local) return local_inventory_lines(conn);

  // Variants made after the branch get a zero line; lines already there
  // keep their stock and their copies of name and price.
  (void)conn.execute(
      "INSERT OR IGNORE INTO branch_stocks (branch_id, variant_uuid, product_name, category, sku, size, color, "
      "price_list1_usd, stock, updated_at)\n"
      "SELECT ?1, COALESCE(v.sync_uuid, ''), p.name, p.category, v.sku, v.size, v.color, p.price_list1_usd, 0, ?2\n"
      "FROM product_variants v\n"
      "JOIN products p ON p.id = v.product_id",
      {branch_id, store.now()});
  // Remote lines are ordered by their copied product name, then by sku.
  return inventory_of(conn,
                      "SELECT variant_uuid, product_name, category, sku, size, color, price_list1_usd, stock, "
                      "updated_at\n"
                      "FROM branch_stocks WHERE branch_id = ?1 ORDER BY product_name ASC, sku ASC",
                      {branch_id});
}

Outcome<void> set_branch_stock(const Store& store, const ActiveUser& user, std::int64_t branch_id,
                               const std::string& variant_uuid, std::int32_t stock) {
  if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
  // This is checked before the branch lookup, so a negative stock on an unknown branch reports the
  // negative-stock text.
  if (stock < 0) return fail(kNegativeBranchStockText);
  const Connection& conn = store.conn;
  auto local = branch_is_local(conn, branch_id);
  if (!local) return fail(local.error());
  if (*local) return set_local_stock(store, user, variant_uuid, stock);
  // A variant the branch does not list matches no row, and the call still succeeds.
  auto r = conn.execute(
      "UPDATE branch_stocks SET stock = ?1, updated_at = ?2 WHERE branch_id = ?3 AND variant_uuid = ?4",
      {std::int64_t{stock}, store.now(), branch_id, variant_uuid});
  if (!r) return fail(r.error());
  return {};
}

Outcome<std::vector<SaleSummaryDto>> list_branch_sales(const Store& store, const ActiveUser& user,
                                                       const std::string& branch_code,
                                                       std::optional<std::int64_t> limit) {
  if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
  // A row that does not read is left out rather than hiding the others.
  return query_sale_summaries(store.conn,
                              "WHERE COALESCE(s.branch_code, 'SUC-01') = ?1\n"
                              "ORDER BY s.id DESC LIMIT ?2",
                              {branch_code, limit.value_or(kDefaultBranchSalesLimit)}, DamagedRow::skip);
}

}  // namespace carbunex
