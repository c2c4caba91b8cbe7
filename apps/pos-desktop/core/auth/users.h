// Staff accounts: the public list shown at login, creating and editing an
// employee, changing one's own PIN, PIN login with its attempt limit, and
// the per-request check that an open session's account may still act.
// Rule functions on the caller's Store (connection held under the database
// lock, clock of the command); each write runs in one transaction and writes
// its audit row and user_upsert event only after its own write succeeded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "auth/roles.h"
#include "base/json_decode.h"
#include "base/record.h"
#include "db/store.h"

namespace carbunex {

inline constexpr const char* kSeedOwnerPin = "6318";
inline constexpr const char* kDefaultUserPin = "9517";
inline constexpr const char* kLastOwnerText =
    "No se puede quitar el rol de Dueño ni desactivar a la única cuenta de Dueño activa.";

struct PublicUserSummary {
  std::int64_t id = 0;
  std::string full_name;
  std::string role;  // as stored
  double commission_pct = 0.0;
  bool active = true;
  bool must_change_pin = false;
};
constexpr auto fields(const PublicUserSummary*) {
  return record("PublicUserSummary", field("id", &PublicUserSummary::id),
                field("full_name", &PublicUserSummary::full_name), field("role", &PublicUserSummary::role),
                field("commission_pct", &PublicUserSummary::commission_pct),
                field("active", &PublicUserSummary::active),
                field("must_change_pin", &PublicUserSummary::must_change_pin));
}

struct SaveUserInput {
  std::optional<std::int64_t> id;
  std::string full_name;
  std::string role;
  std::optional<std::string> pin;
  double commission_pct = 0.0;
  bool active = true;

  bool operator==(const SaveUserInput&) const = default;
};
constexpr auto fields(const SaveUserInput*) {
  return record("SaveUserInput", field("id", &SaveUserInput::id), field("full_name", &SaveUserInput::full_name),
                field("role", &SaveUserInput::role), field("pin", &SaveUserInput::pin),
                field("commission_pct", &SaveUserInput::commission_pct), field("active", &SaveUserInput::active));
}

// The main register's answer to a PIN login that came over the LAN: the user
// and the token of the new session. Read from {user, token} or [user, token].
struct RemoteLoginResp {
  ActiveUser user;
  std::string token;
};
constexpr auto fields(const RemoteLoginResp*) {
  return record("RemoteLoginResp", field("user", &RemoteLoginResp::user), field("token", &RemoteLoginResp::token));
}

// One account as the users table holds it, the PIN hash left out.
struct StoredUserAccount {
  std::int64_t id = 0;
  std::string full_name;
  std::string role;  // as stored
  bool must_change_pin = false;
  double commission_pct = 0.0;
  bool active = true;
};
constexpr auto fields(const StoredUserAccount*) {
  using R = StoredUserAccount;
  return record("StoredUserAccount", field("id", &R::id), field("full_name", &R::full_name), field("role", &R::role),
                field("must_change_pin", &R::must_change_pin), field("commission_pct", &R::commission_pct),
                field("active", &R::active));
}

// The account with this id; none when there is no such row.
Outcome<std::optional<StoredUserAccount>> find_user_account(const Connection& conn, std::int64_t user_id);

Outcome<std::vector<PublicUserSummary>> list_users_public(const Connection& conn);
// Refuses to take the owner role from, or deactivate, the last active owner:
// only an owner may create owners, so the store would lose them for good.
Outcome<std::int64_t> save_user(const Store& store, std::int64_t actor_id, UserRole actor_role,
                                const SaveUserInput& input);
Outcome<ActiveUser> change_my_pin(const Store& store, const ActiveUser& actor, std::string_view current_pin,
                                  std::string_view new_pin);
Outcome<ActiveUser> login_with_pin(const Store& store, std::int64_t user_id, std::string_view pin,
                                   std::string_view terminal_name);

// The account of an open session as the users table holds it now. A session
// keeps a copy of its user from the login; an account deactivated, deleted
// or turned into a seller since then may no longer act, and answers the
// login-required text. Read on every guarded request on the machine that
// owns the users table (one row by its key), so a change of role or of the
// active flag reaches every open session at once, the main register's LAN
// sessions included.
Outcome<ActiveUser> session_account(const Connection& conn, std::int64_t user_id);

}  // namespace carbunex
