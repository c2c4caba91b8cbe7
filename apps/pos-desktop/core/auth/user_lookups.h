// The small reads and the copy-in of the users table that other folders
// need: names by id, ids by name or key, the owners, the sellers who earn
// commission, and an account as it travels between installations. The
// users table is read and written only through auth/. Rule functions on the
// caller's connection, under the caller's lock and transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/record.h"
#include "db/sqlite.h"

namespace carbunex {

struct UserName {
  std::int64_t id = 0;
  std::string full_name;
};
constexpr auto fields(const UserName*) {
  return record("UserName", field("id", &UserName::id), field("full_name", &UserName::full_name));
}

// Every account's name, in no set order.
Outcome<std::vector<UserName>> list_user_names(const Connection& conn);
// None when there is no such account or the read fails.
std::optional<std::string> find_user_name(const Connection& conn, std::int64_t user_id);
// The account of this name, letter case aside.
std::optional<std::int64_t> find_user_id_by_name(const Connection& conn, const std::string& full_name);
std::optional<std::int64_t> find_user_id_by_sync_uuid(const Connection& conn, const std::string& sync_uuid);
// The first owner account.
std::optional<std::int64_t> first_owner_id(const Connection& conn);
// The first owner account, or the first account of all when no owner is left.
std::optional<std::int64_t> first_owner_or_user_id(const Connection& conn);
// The first owner's id with its sync uuid ("" when it has none); none
// without an owner.
struct OwnerRef {
  std::int64_t id = 0;
  std::string sync_uuid;
};
constexpr auto fields(const OwnerRef*) {
  return record("OwnerRef", field("id", &OwnerRef::id), field("sync_uuid", &OwnerRef::sync_uuid));
}
Outcome<std::optional<OwnerRef>> find_first_owner(const Connection& conn);
// Every account's id, in id order; a row that does not read is passed over.
Outcome<std::vector<std::int64_t>> list_user_ids(const Connection& conn);
Outcome<std::int64_t> count_active_owners(const Connection& conn);

// An active account that earns commission: a seller, or anyone given a
// percentage. An account whose row does not read is left out.
struct CommissionEarner {
  std::int64_t id = 0;
  std::string full_name;
  double commission_pct = 0.0;
};
constexpr auto fields(const CommissionEarner*) {
  using R = CommissionEarner;
  return record("CommissionEarner", field("id", &R::id), field("full_name", &R::full_name),
                field("commission_pct", &R::commission_pct));
}
Outcome<std::vector<CommissionEarner>> list_commission_earners(const Connection& conn);

// An account as it travels to another installation (the PIN hash with it).
struct UserCopy {
  std::string sync_uuid;
  std::string full_name;
  std::string role;  // as stored
  std::string pin_hash;
  bool must_change_pin = false;
  double commission_pct = 0.0;
  bool active = true;
  std::string created_at;
};
constexpr auto fields(const UserCopy*) {
  using R = UserCopy;
  return record("UserCopy", field("sync_uuid", &R::sync_uuid), field("full_name", &R::full_name),
                field("role", &R::role), field("pin_hash", &R::pin_hash),
                field("must_change_pin", &R::must_change_pin), field("commission_pct", &R::commission_pct),
                field("active", &R::active), field("created_at", &R::created_at));
}
// Every account in id order; a row that does not read is left out.
Outcome<std::vector<UserCopy>> list_user_copies(const Connection& conn);
// Writes the copy over the account of its key, else over the first owner
// when it is an owner (the head office's owner takes over a branch's first
// owner), else as a new account.
Done upsert_user_copy(const Connection& conn, const UserCopy& u);

// The writes of an account pulled from the store's sync, each one row in
// the caller's transaction. Over the account `id`, keeping its sync uuid:
Done update_user_from_copy(const Connection& conn, std::int64_t id, const UserCopy& u);
// Over the owner `id`, which takes the copy's sync uuid and keeps its role:
Done take_over_owner(const Connection& conn, std::int64_t id, const UserCopy& u);
// The same, only while `id` is still an owner with the sync uuid
// `seeded_uuid` ("" for none); true when it was written.
Outcome<bool> claim_seeded_owner(const Connection& conn, std::int64_t id, const std::string& seeded_uuid,
                                 const UserCopy& u);
// As a new account.
Done insert_user_copy(const Connection& conn, const UserCopy& u);

}  // namespace carbunex
