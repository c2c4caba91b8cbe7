/*
 * Creates the branch row for this installation once, then records its code, uuid, name and sync
 * secret in sync_meta so both places agree. Values already in sync_meta are taken as they stand,
 * even blank ones. Otherwise the code defaults to SUC-01, the name to the store name, and the uuid
 * and secret are new v4 UUIDs.
 */
#include "db/local_branch.h"

#include <string>
#include <utility>

#include "db/sync_meta.h"
#include "base/uuid.h"

namespace carbunex {

Done ensure_local_branch(const Store& store) {
  const Connection& conn = store.conn;
  // If the count itself fails, existing is empty and the function goes on to insert.
  auto existing = conn.query_int("SELECT COUNT(*) FROM branches WHERE is_local = 1");
  if (existing && *existing >= 1) return {};

  auto store_name = conn.query_text("SELECT store_name FROM store_settings WHERE id = 1");
  // Only a missing settings row gives the fixed name; an empty store_name stays empty.
  std::string fallback_name = store_name ? *store_name : std::string("Sucursal Principal");

  // Values already in sync_meta win (a branch_init import may have written
  // them); blank values are used as they stand.
  std::string code = sync_meta_get(conn, "local_branch_code").value_or("SUC-01");
  std::string uuid;
  if (auto u = sync_meta_get(conn, "local_branch_uuid")) uuid = *u;
  else uuid = new_uuid_v4();
  std::string name = sync_meta_get(conn, "local_branch_name").value_or(fallback_name);
  std::string secret;
  if (auto s = sync_meta_get(conn, "branch_sync_secret")) secret = *s;
  else secret = new_uuid_v4();
  std::string created_at = store.now();

  // OR IGNORE means a clash, such as another branch already holding the code, inserts nothing and
  // reports no error. The keys below are still written.
  auto ins = conn.execute(
      "INSERT OR IGNORE INTO branches (branch_uuid, code, name, city, address, is_local, sync_secret, created_at) "
      "VALUES (?1, ?2, ?3, '', '', 1, ?4, ?5)",
      {uuid, code, name, secret, created_at});
  if (!ins) return fail(ins.error());

  const std::pair<const char*, const std::string*> keys[] = {
      {"local_branch_code", &code},
      {"local_branch_uuid", &uuid},
      {"local_branch_name", &name},
      {"branch_sync_secret", &secret},
  };
  for (const auto& [key, value] : keys) {
    // The first write that fails stops the loop. Keys written before it stay, because no
    // transaction wraps these writes.
    if (auto r = set_sync_meta(conn, key, *value); !r) return r;
  }
  return {};
}

}  // namespace carbunex
