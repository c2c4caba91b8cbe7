// Store settings and BCV rate commands.
#pragma once

#include "commands/command_call.h"

namespace carbunex {

Outcome<OrderedJson> cmd_get_store_settings(CommandCall& call);
Outcome<OrderedJson> cmd_update_store_settings(CommandCall& call);
Outcome<OrderedJson> cmd_fetch_bcv_rate_online(CommandCall& call);
Outcome<OrderedJson> cmd_set_bcv_rate_manual(CommandCall& call);

}  // namespace carbunex
