/*
 * Writes, reads and removes the join-pending mark, a single sync_meta row whose text is a small
 * JSON object with the owner's id and sync uuid. Reading accepts a damaged or partial text, and
 * clearing deletes the row by its key.
 */
#include "sync/join_mark.h"

#include <nlohmann/json.hpp>

#include "auth/user_lookups.h"
#include "db/sync_meta.h"

namespace carbunex {

Done mark_join_pending(const Connection& conn) {
  SeededOwner owner;
  auto first = find_first_owner(conn);
  // A failed lookup stops the mark; an installation with no owner row still gets one, with the
  // owner left at its default values.
  if (!first) return fail(first.error());
  if (*first) owner = SeededOwner{(*first)->id, std::move((*first)->sync_uuid)};
  nlohmann::json mark{{"owner_id", owner.id}, {"owner_uuid", owner.sync_uuid}};
  return set_sync_meta(conn, kJoinPendingKey, mark.dump());
}

std::optional<SeededOwner> pending_join(const Connection& conn) {
  auto text = sync_meta_get(conn, kJoinPendingKey);
  if (!text) return std::nullopt;
  // A mark that does not read still says a join is under way; it just
  // names no owner to replace.
  SeededOwner owner;
  // Parsed without exceptions: bad text gives a discarded value, which is not an object, so the
  // owner keeps its defaults and each field is taken only when its type matches.
  auto v = nlohmann::json::parse(*text, nullptr, false);
  if (v.is_object()) {
    if (auto id = v.find("owner_id"); id != v.end() && id->is_number_integer()) owner.id = id->get<std::int64_t>();
    if (auto u = v.find("owner_uuid"); u != v.end() && u->is_string()) owner.sync_uuid = u->get<std::string>();
  }
  return owner;
}

Done clear_join_mark(const Connection& conn) {
  // Deleting a key that is not there still succeeds, so clearing twice is harmless.
  auto r = conn.execute("DELETE FROM sync_meta WHERE key = ?1", {std::string(kJoinPendingKey)});
  if (!r) return fail(r.error());
  return {};
}

}  // namespace carbunex
