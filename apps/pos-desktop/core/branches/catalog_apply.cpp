/*
 * Applies a received catalog to the local store in a fixed order: settings, categories, users, and
 * then products, each with its variants. Categories and variants are matched by sync_uuid or by a
 * second key and then updated; unmatched ones are inserted. Products are matched by sync_uuid
 * alone. The first failing step stops the run and returns its error. No transaction is opened
 * here, so undoing earlier steps is up to the caller.
 */
#include "branches/catalog_apply.h"

#include "auth/user_lookups.h"
#include "base/text.h"
#include "db/sync_payloads.h"
#include "settings/store_settings.h"

namespace carbunex {

namespace {

// The package's settings over the payload's defaults (what a branch
// package has always fallen back to); no dates stand for the apply time.
Done apply_settings(const Connection& conn, const Json& s, const std::string& now) {
  return overwrite_store_settings(conn, read_sync_payload<SettingsUpsertPayload>(s), now);
}

// Matches on sync_uuid or on the name compared case-insensitively, so a local category of the same
// name adopts the snapshot's UUID. With LIMIT 1, only the first matching row is changed.
// created_at is set only on insert.
Done apply_category(const Connection& conn, const CatalogCategorySnapshot& c) {
  auto id = find_int(conn, "SELECT id FROM categories WHERE sync_uuid = ?1 OR lower(name) = lower(?2) LIMIT 1",
                    {c.sync_uuid, c.name});
  if (id) {
    return execute_step(conn, "UPDATE categories SET sync_uuid=?1, name=?2 WHERE id=?3", {c.sync_uuid, c.name, *id});
  }
  return execute_step(conn, "INSERT INTO categories (sync_uuid, name, created_at) VALUES (?1, ?2, ?3)",
             {c.sync_uuid, c.name, c.created_at});
}

Done apply_user(const Connection& conn, const CatalogUserSnapshot& u) {
  // Passes every snapshot field through unchanged; the matching is upsert_user_copy's.
  return upsert_user_copy(conn, UserCopy{u.sync_uuid, u.full_name, u.role, u.pin_hash, u.must_change_pin,
                                         u.commission_pct, u.active, u.created_at});
}

Done apply_variant(const Connection& conn, std::int64_t product_id, const CatalogVariantSnapshot& v,
                   bool assign_stock) {
  SqlParam barcode = nullptr;
  // A missing barcode, or one made only of spaces, is stored as null; any other barcode is stored
  // untrimmed.
  if (v.barcode && !trim_text(*v.barcode).empty()) barcode = *v.barcode;
  // Matches on sync_uuid or on SKU, so an existing variant with the same SKU adopts the snapshot's
  // UUID.
  auto id = find_int(conn, "SELECT id FROM product_variants WHERE sync_uuid = ?1 OR sku = ?2 LIMIT 1",
                    {v.sync_uuid, v.sku});
  // An update never moves a variant to another product.
  if (id && assign_stock) {
    return execute_step(conn,
               "UPDATE product_variants SET sync_uuid=?1, sku=?2, barcode=?3, size=?4, color=?5, stock=?6, "
               "min_stock=?7 WHERE id=?8",
               {v.sync_uuid, v.sku, barcode, v.size, v.color, std::int64_t{v.stock}, std::int64_t{v.min_stock}, *id});
  }
  // Without assign_stock, an existing variant keeps its own stock and only its identity,
  // attributes and min_stock change.
  if (id) {
    return execute_step(conn,
               "UPDATE product_variants SET sync_uuid=?1, sku=?2, barcode=?3, size=?4, color=?5, min_stock=?6 "
               "WHERE id=?7",
               {v.sync_uuid, v.sku, barcode, v.size, v.color, std::int64_t{v.min_stock}, *id});
  }
  // A new variant gets the snapshot's stock only with assign_stock; otherwise it starts at 0.
  return execute_step(conn,
             "INSERT INTO product_variants (sync_uuid, product_id, sku, barcode, size, color, stock, min_stock) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
             {v.sync_uuid, product_id, v.sku, barcode, v.size, v.color,
              std::int64_t{assign_stock ? v.stock : 0}, std::int64_t{v.min_stock}});
}

Done apply_product(const Connection& conn, const CatalogProductSnapshot& p, bool assign_stock) {
  std::int64_t product_id = 0;
  // Unlike categories and variants, products match only on sync_uuid, so a product with the same
  // name but another UUID is inserted as a new row.
  if (auto id = find_int(conn, "SELECT id FROM products WHERE sync_uuid = ?1", {p.sync_uuid})) {
    product_id = *id;
    if (auto r = execute_step(conn,
                     "UPDATE products SET name=?1, category=?2, brand=?3, cost_usd=?4, price_list1_usd=?5, "
                     "price_list2_usd=?6, wholesale_mode=?7, wholesale_min_qty=?8, wholesale_price1_usd=?9, "
                     "wholesale_price2_usd=?10, active=?11 WHERE id=?12",
                     {p.name, p.category, p.brand, p.cost_usd, p.price_list1_usd, sql_opt(p.price_list2_usd),
                      p.wholesale_mode, sql_opt(p.wholesale_min_qty), sql_opt(p.wholesale_price1_usd),
                      sql_opt(p.wholesale_price2_usd), p.active, product_id});
        !r) {
      return r;
    }
  } else {
    if (auto r = execute_step(conn,
                     "INSERT INTO products (sync_uuid, name, category, brand, cost_usd, price_list1_usd, "
                     "price_list2_usd, wholesale_mode, wholesale_min_qty, wholesale_price1_usd, "
                     "wholesale_price2_usd, active, created_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                     {p.sync_uuid, p.name, p.category, p.brand, p.cost_usd, p.price_list1_usd,
                      sql_opt(p.price_list2_usd), p.wholesale_mode, sql_opt(p.wholesale_min_qty),
                      sql_opt(p.wholesale_price1_usd), sql_opt(p.wholesale_price2_usd), p.active, p.created_at});
        !r) {
      return r;
    }
    // Read right after the insert, before any variant insert changes the last rowid.
    product_id = conn.last_insert_rowid();
  }
  for (const CatalogVariantSnapshot& v : p.variants) {
    if (auto r = apply_variant(conn, product_id, v, assign_stock); !r) return r;
  }
  return {};
}

}  // namespace

// Returns the number of products in the snapshot, whether they were inserted or updated, and 0 for
// an empty list. The store's time is passed only to the settings step.
Outcome<std::uint64_t> apply_catalog_snapshot(const Store& store, const Json& settings,
                                              const std::vector<CatalogCategorySnapshot>& categories,
                                              const std::vector<CatalogUserSnapshot>& users,
                                              const std::vector<CatalogProductSnapshot>& products, bool assign_stock) {
  const Connection& conn = store.conn;
  const std::string now = store.now();
  if (auto r = apply_settings(conn, settings, now); !r) return fail(r.error());
  for (const auto& c : categories) {
    if (auto r = apply_category(conn, c); !r) return fail(r.error());
  }
  for (const auto& u : users) {
    if (auto r = apply_user(conn, u); !r) return fail(r.error());
  }
  for (const auto& p : products) {
    if (auto r = apply_product(conn, p, assign_stock); !r) return fail(r.error());
  }
  return static_cast<std::uint64_t>(products.size());
}

}  // namespace carbunex
