/*
 * Holds the reads and writes of the users table that other folders call. Each one is a single SQL
 * statement on the caller's connection, except upsert_user_copy, which first looks up the row to
 * write over. The list readers given DamagedRow::skip leave out rows that do not read. Of the sync
 * writes, update_user_from_copy keeps the row's sync uuid, while take_over_owner and
 * claim_seeded_owner keep its role.
 */
#include "auth/user_lookups.h"

#include "db/row_records.h"

namespace carbunex {

Outcome<std::vector<UserName>> list_user_names(const Connection& conn) {
  return query_rows<UserName>(conn, "SELECT id, full_name FROM users");
}

std::optional<std::string> find_user_name(const Connection& conn, std::int64_t user_id) {
  // A failed read and a missing row both return none, so the caller cannot tell them apart.
  auto name = conn.query_text("SELECT full_name FROM users WHERE id = ?1", {user_id});
  if (!name) return std::nullopt;
  return *name;
}

std::optional<std::int64_t> find_user_id_by_name(const Connection& conn, const std::string& full_name) {
  // Without ORDER BY, when two names differ only in letter case, whichever matching row SQLite
  // returns first is the one given.
  return find_int(conn, "SELECT id FROM users WHERE lower(full_name) = lower(?1) LIMIT 1", {full_name});
}

std::optional<std::int64_t> find_user_id_by_sync_uuid(const Connection& conn, const std::string& sync_uuid) {
  return find_int(conn, "SELECT id FROM users WHERE sync_uuid = ?1 LIMIT 1", {sync_uuid});
}

std::optional<std::int64_t> first_owner_id(const Connection& conn) {
  auto owner = find_first_owner(conn);
  // The outer none is a failed read and the inner none means there is no owner; both come back as
  // none here.
  if (!owner || !*owner) return std::nullopt;
  return (*owner)->id;
}

std::optional<std::int64_t> first_owner_or_user_id(const Connection& conn) {
  // The CASE puts owners (0) before everyone else (1), then sorts by lowest id: with an owner at
  // id 4 and a cashier at id 1, this gives 4; with no owner, it gives 1.
  return find_int(conn, "SELECT id FROM users ORDER BY CASE WHEN role = 'owner' THEN 0 ELSE 1 END, id ASC LIMIT 1",
                  {});
}

Outcome<std::optional<OwnerRef>> find_first_owner(const Connection& conn) {
  // COALESCE turns a NULL sync_uuid into "", so an owner without a key still reads into the string
  // field.
  return query_one<OwnerRef>(
      conn, "SELECT id, COALESCE(sync_uuid, '') AS sync_uuid FROM users WHERE role = 'owner' ORDER BY id ASC LIMIT 1");
}

namespace {
// A one-column record, so for_each_record can map the id query.
struct UserId {
  std::int64_t id = 0;
};
constexpr auto fields(const UserId*) { return record("UserId", field("id", &UserId::id)); }
}  // namespace

Outcome<std::vector<std::int64_t>> list_user_ids(const Connection& conn) {
  std::vector<std::int64_t> ids;
  // Skipped rows make the list shorter than count(*) of the table.
  auto ok = for_each_record<UserId>(
      conn, "SELECT id FROM users ORDER BY id ASC", {}, [&](UserId&& u) { ids.push_back(u.id); }, {},
      DamagedRow::skip);
  if (!ok) return fail(ok.error());
  return ids;
}

Outcome<std::int64_t> count_active_owners(const Connection& conn) {
  // Owners marked inactive are not counted.
  return conn.query_int("SELECT count(*) FROM users WHERE role = 'owner' AND active = 1");
}

Outcome<std::vector<CommissionEarner>> list_commission_earners(const Connection& conn) {
  // A seller at 0 % is listed, while a cashier at 0 % is not.
  return query_rows<CommissionEarner>(conn,
                                      "SELECT id, full_name, commission_pct FROM users "
                                      "WHERE active = 1 AND (role = 'seller' OR commission_pct > 0)",
                                      {}, {}, DamagedRow::skip);
}

Outcome<std::vector<UserCopy>> list_user_copies(const Connection& conn) {
  return query_rows<UserCopy>(
      conn,
      "SELECT COALESCE(sync_uuid, '') AS sync_uuid, full_name, role, pin_hash, must_change_pin, commission_pct, "
      "active, created_at FROM users ORDER BY id ASC",
      {}, {}, DamagedRow::skip);
}

Done update_user_from_copy(const Connection& conn, std::int64_t id, const UserCopy& u) {
  // sync_uuid is not set here, so the local row keeps its key, and the role text is written as it
  // came, without being parsed.
  return execute_step(conn,
                      "UPDATE users SET full_name=?1, role=?2, pin_hash=?3, must_change_pin=?4, commission_pct=?5, "
                      "active=?6 WHERE id=?7",
                      {u.full_name, u.role, u.pin_hash, u.must_change_pin, u.commission_pct, u.active, id});
}

Done take_over_owner(const Connection& conn, std::int64_t id, const UserCopy& u) {
  // Role is not set, so the row stays an owner whatever role the copy carries.
  return execute_step(conn,
                      "UPDATE users SET sync_uuid=?1, full_name=?2, pin_hash=?3, must_change_pin=?4, "
                      "commission_pct=?5, active=?6 WHERE id=?7",
                      {u.sync_uuid, u.full_name, u.pin_hash, u.must_change_pin, u.commission_pct, u.active, id});
}

Outcome<bool> claim_seeded_owner(const Connection& conn, std::int64_t id, const std::string& seeded_uuid,
                                 const UserCopy& u) {
  // The COALESCE lets a seeded_uuid of "" match a NULL key; if the row's key or role has changed
  // since it was read, no row matches and nothing is written.
  auto r = execute_step(conn,
                        "UPDATE users SET sync_uuid=?1, full_name=?2, pin_hash=?3, must_change_pin=?4, "
                        "commission_pct=?5, active=?6 WHERE id=?7 AND role = 'owner' AND COALESCE(sync_uuid, '') = ?8",
                        {u.sync_uuid, u.full_name, u.pin_hash, u.must_change_pin, u.commission_pct, u.active, id,
                         seeded_uuid});
  if (!r) return fail(r.error());
  // sqlite3_changes counts the rows changed by this connection's latest statement, so this is true
  // only when the guarded UPDATE hit the row; matching nothing is not an error.
  return sqlite3_changes(conn.raw()) > 0;
}

Done insert_user_copy(const Connection& conn, const UserCopy& u) {
  return execute_step(conn,
                      "INSERT INTO users (sync_uuid, full_name, role, pin_hash, must_change_pin, commission_pct, "
                      "active, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                      {u.sync_uuid, u.full_name, u.role, u.pin_hash, u.must_change_pin, u.commission_pct, u.active,
                       u.created_at});
}

Done upsert_user_copy(const Connection& conn, const UserCopy& u) {
  // Example: an owner copy whose uuid is not found locally writes over the first owner and gives
  // it that uuid, while a cashier copy not found is inserted as a new account.
  auto id = find_user_id_by_sync_uuid(conn, u.sync_uuid);
  // When first_owner_id finds no owner, or its read fails, id stays none and the copy is inserted.
  if (!id && u.role == "owner") id = first_owner_id(conn);
  if (id) {
    // Unlike update_user_from_copy, this also writes the copy's sync_uuid and role over the row.
    return execute_step(conn,
                        "UPDATE users SET sync_uuid=?1, full_name=?2, role=?3, pin_hash=?4, must_change_pin=?5, "
                        "commission_pct=?6, active=?7 WHERE id=?8",
                        {u.sync_uuid, u.full_name, u.role, u.pin_hash, u.must_change_pin, u.commission_pct, u.active,
                         *id});
  }
  return insert_user_copy(conn, u);
}

}  // namespace carbunex
