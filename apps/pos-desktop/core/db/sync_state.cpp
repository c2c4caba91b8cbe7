#include "db/sync_state.h"

#include <optional>
#include <string_view>

#include "base/text.h"
#include "db/sync_meta.h"
#include "base/uuid.h"

namespace carbunex {

namespace {

// A value made only of white space (any Unicode white space) counts as unset.
bool is_blank(std::string_view s) { return trim_text(s).empty(); }

std::optional<std::string> present(std::optional<std::string> v) {
  if (v && !is_blank(*v)) return v;
  return std::nullopt;
}

}  // namespace

std::string ensure_device_id(const Connection& conn) {
  if (auto v = present(sync_meta_get(conn, "device_id"))) return *v;
  std::string id = new_uuid_v4();
  // A failed store is not fatal: this call still uses the new id and the
  // next call makes another, until one is stored.
  (void)set_sync_meta(conn, "device_id", id);
  return id;
}

std::string sync_terminal_name(const Connection& conn, std::string_view configured_name) {
  if (auto v = present(sync_meta_get(conn, "terminal_name"))) return *v;
  if (!is_blank(configured_name)) return std::string(configured_name);
  return "Caja #1";
}

std::string local_branch_code(const Connection& conn) {
  if (auto v = present(sync_meta_get(conn, "local_branch_code"))) return *v;
  return "SUC-01";
}

}  // namespace carbunex
