// Session and user commands: the login list, PIN login and logout, the
// current user, changing one's own PIN and saving employees.
#pragma once

#include "commands/command_call.h"

namespace carbunex {

Outcome<OrderedJson> cmd_list_users_public(CommandCall& call);
Outcome<OrderedJson> cmd_login_with_pin(CommandCall& call);
Outcome<OrderedJson> cmd_logout_user(CommandCall& call);
Outcome<OrderedJson> cmd_get_current_user(CommandCall& call);
Outcome<OrderedJson> cmd_change_my_pin(CommandCall& call);
Outcome<OrderedJson> cmd_save_user(CommandCall& call);

}  // namespace carbunex
