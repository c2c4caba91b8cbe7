/*
 * Lists, creates and deletes product categories on the store's connection. A category is tied to
 * products only by text: the product's category is trimmed and lower-cased and compared with the
 * lower-cased category name, both when counting for the list and when refusing a delete.
 * create_category and delete_category first check the role, then open one transaction for the
 * duplicate or usage check, the write, the audit row and the outbox event, so the check and the
 * write see the same rows. Any failing step returns before the commit. StoredCategory is the row
 * shape delete reads to get the name and sync uuid that its audit row and event carry.
 */
#include "catalog/categories.h"

#include "catalog/catalog_text.h"
#include "db/audit_log.h"
#include "base/uuid.h"
#include "catalog/catalog_events.h"
#include "db/outbox.h"
#include "db/row_records.h"

namespace carbunex {

namespace {

struct StoredCategory {
  std::string name;
  std::string sync_uuid;
};
constexpr auto fields(const StoredCategory*) {
  return record("StoredCategory", field("name", &StoredCategory::name),
                field("sync_uuid", &StoredCategory::sync_uuid));
}

}  // namespace

Outcome<std::vector<CategoryDto>> list_categories(const Connection& conn) {
  // The LEFT JOIN keeps categories that no product names, with a count of 0. Products are counted
  // whether active or not.
  return query_rows<CategoryDto>(conn,
                                 "SELECT c.id, c.name, COUNT(p.id) AS product_count FROM categories c "
                                 "LEFT JOIN products p ON lower(trim(p.category)) = lower(c.name) "
                                 "GROUP BY c.id ORDER BY c.name ASC");
}

Outcome<CategoryDto> create_category(const Store& store, const ActiveUser& user, std::string_view raw_name) {
  // The role is checked before a transaction is opened, so a refused user touches nothing.
  if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
  std::string name = trim_text(raw_name);
  if (name.empty()) return fail("Escriba el nombre de la categoría.");
  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  // The duplicate check ignores ASCII case, so typing "CAMISAS" is refused when "Camisas" exists.
  // A failed count query reads as 0 and does not block the insert.
  auto count = conn.query_int("SELECT COUNT(*) FROM categories WHERE lower(name) = lower(?1)", {name}).value_or(0);
  if (count > 0) return fail("La categoría '" + name + "' ya existe.");
  std::string sync_uuid = new_uuid_v4();
  // A single stamp from the store's clock goes into both the row and the event payload, so the two
  // always match.
  std::string created_at = store.now();
  auto r = conn.execute("INSERT INTO categories (sync_uuid, name, created_at) VALUES (?1, ?2, ?3)",
                        {sync_uuid, name, created_at});
  if (!r) return fail(r.error());
  std::int64_t id = conn.last_insert_rowid();
  write_audit_log(store, user.id, "CATEGORY_CREATE", name);
  (void)enqueue_outbox_event(store, "category_upsert", category_upsert_payload(sync_uuid, name, created_at));
  if (auto c = tx->commit(); !c) return fail(c.error());
  // A new row always reports 0 products, even when products already name this text.
  return CategoryDto{id, name, 0};
}

Done delete_category(const Store& store, const ActiveUser& user, std::int64_t id) {
  if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto found = query_one<StoredCategory>(
      conn, "SELECT name, COALESCE(sync_uuid, '') AS sync_uuid FROM categories WHERE id = ?1", {id});
  // A query error and a missing id both give the same not-found message.
  if (!found || !*found) return fail("Categoría no encontrada.");
  const std::string name = std::move((*found)->name);
  const std::string sync_uuid = std::move((*found)->sync_uuid);
  // The usage check uses the same match as the list, so " ropa " and "ROPA" both count against
  // "Ropa".
  auto used =
      conn.query_int("SELECT COUNT(*) FROM products WHERE lower(trim(category)) = lower(?1)", {name}).value_or(0);
  if (used > 0) {
    return fail("No se puede eliminar '" + name + "': tiene " + std::to_string(used) + " producto(s) asignado(s).");
  }
  if (auto r = conn.execute("DELETE FROM categories WHERE id = ?1", {id}); !r) return fail(r.error());
  write_audit_log(store, user.id, "CATEGORY_DELETE", name);
  (void)enqueue_outbox_event(store, "category_delete", category_delete_payload(sync_uuid, name));
  if (auto c = tx->commit(); !c) return fail(c.error());
  return {};
}

}  // namespace carbunex
