// Staff accounts: the public list shown at login, creating and editing an
// employee, changing one's own PIN and PIN login with its attempt limit.
// Every body locks the database itself and writes its audit row and
// user_upsert event only after its own write succeeded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "auth/roles.h"
#include "db/json_decode.h"

namespace carbunex {

inline constexpr const char* kSeedOwnerPin = "6318";
inline constexpr const char* kDefaultUserPin = "9517";

struct PublicUserSummary {
  std::int64_t id = 0;
  std::string full_name;
  std::string role;  // as stored
  double commission_pct = 0.0;
  bool active = true;
  bool must_change_pin = false;
};
OrderedJson to_json(const PublicUserSummary& u);

struct SaveUserInput {
  std::optional<std::int64_t> id;
  std::string full_name;
  std::string role;
  std::optional<std::string> pin;
  double commission_pct = 0.0;
  bool active = true;
};
std::string decode_field(const Json& v, SaveUserInput& out);
Json to_rpc_json(const SaveUserInput& in);

Outcome<std::vector<PublicUserSummary>> list_users_public(DbState& db);
Outcome<std::int64_t> save_user(DbState& db, std::int64_t actor_id, UserRole actor_role, const SaveUserInput& input);
Outcome<ActiveUser> change_my_pin(DbState& db, const ActiveUser& actor, std::string_view current_pin,
                                  std::string_view new_pin);
Outcome<ActiveUser> login_with_pin(DbState& db, std::int64_t user_id, std::string_view pin,
                                   std::string_view terminal_name);

}  // namespace carbunex
