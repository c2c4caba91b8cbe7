#include "db/fresh_installation.h"

#include <string_view>

#include "base/text.h"
#include "db/sync_meta.h"

namespace carbunex {

bool is_fresh_installation(const Connection& conn) {
  auto none = [&](std::string_view sql) { return conn.query_int(sql).value_or(1) == 0; };
  if (!none("SELECT COUNT(*) FROM sales") || !none("SELECT COUNT(*) FROM products")) return false;
  // The local row made at start-up is the only branch until one is created
  // or a branch identity is imported (which keeps the old row).
  if (conn.query_int("SELECT COUNT(*) FROM branches").value_or(2) > 1) return false;
  if (sync_meta_get(conn, "cloud_enabled").value_or("") == "1") return false;
  if (sync_meta_get(conn, "branch_hub_enabled").value_or("") == "1") return false;
  for (const char* key : {"cloud_url", "store_code", "sync_token", "branch_hub_url", "branch_hub_code"}) {
    auto value = sync_meta_get(conn, key);
    if (value && !trim_text(*value).empty()) return false;
  }
  return true;
}

}  // namespace carbunex
