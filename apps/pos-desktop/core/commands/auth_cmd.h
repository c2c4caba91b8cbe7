// Session and user commands: the login list, PIN login and logout, the
// current user, changing one's own PIN and saving employees. Declared as
// descriptors in session_commands() (commands/command_groups.h); this header
// holds their argument records.
#pragma once

#include <cstdint>
#include <string>

#include "auth/users.h"
#include "base/record.h"

namespace carbunex {

struct LoginWithPinArgs {
  std::int64_t user_id = 0;
  std::string pin;
};
constexpr auto fields(const LoginWithPinArgs*) {
  return record("LoginWithPinArgs", field("user_id", &LoginWithPinArgs::user_id),
                field("pin", &LoginWithPinArgs::pin));
}

struct ChangeMyPinArgs {
  std::string current_pin;
  std::string new_pin;
};
constexpr auto fields(const ChangeMyPinArgs*) {
  return record("ChangeMyPinArgs", field("current_pin", &ChangeMyPinArgs::current_pin),
                field("new_pin", &ChangeMyPinArgs::new_pin));
}

struct SaveUserArgs {
  SaveUserInput input;
};
constexpr auto fields(const SaveUserArgs*) { return record("SaveUserArgs", field("input", &SaveUserArgs::input)); }

}  // namespace carbunex
