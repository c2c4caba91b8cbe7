#include "sync/join_mark.h"

#include <nlohmann/json.hpp>

#include "db/sync_meta.h"

namespace carbunex {

Done mark_join_pending(const Connection& conn) {
  SeededOwner owner;
  auto st = conn.prepare("SELECT id, COALESCE(sync_uuid, '') FROM users WHERE role = 'owner' ORDER BY id ASC LIMIT 1");
  if (!st) return fail(st.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  if (*row) owner = SeededOwner{st->get_int(0), st->get_text(1)};
  nlohmann::json mark{{"owner_id", owner.id}, {"owner_uuid", owner.sync_uuid}};
  return set_sync_meta(conn, kJoinPendingKey, mark.dump());
}

std::optional<SeededOwner> pending_join(const Connection& conn) {
  auto text = sync_meta_get(conn, kJoinPendingKey);
  if (!text) return std::nullopt;
  // A mark that does not read still says a join is under way; it just
  // names no owner to replace.
  SeededOwner owner;
  auto v = nlohmann::json::parse(*text, nullptr, false);
  if (v.is_object()) {
    if (auto id = v.find("owner_id"); id != v.end() && id->is_number_integer()) owner.id = id->get<std::int64_t>();
    if (auto u = v.find("owner_uuid"); u != v.end() && u->is_string()) owner.sync_uuid = u->get<std::string>();
  }
  return owner;
}

Done clear_join_mark(const Connection& conn) {
  auto r = conn.execute("DELETE FROM sync_meta WHERE key = ?1", {std::string(kJoinPendingKey)});
  if (!r) return fail(r.error());
  return {};
}

}  // namespace carbunex
