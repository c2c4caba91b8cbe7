// When provisioning or joining gives this terminal a new name, its open
// cash drawer goes with it: the shift opened under the old name is renamed
// in the same step, so it can still take sales and be closed, and its
// register_opened event is sent again (same sync_uuid, new name) so the
// other registers of the store show it under the new name too.
//
// Runs on the caller's connection under the caller's lock.
#pragma once

#include <string_view>

#include "base/outcome.h"
#include "db/store.h"

namespace carbunex {

// Renames this device's open shift of `old_name` (the rule of the cash
// commands: this branch, this device or none) to `new_name`, and queues its
// register_opened event while cloud sync is on. Nothing to do when the names
// are equal, when there is no such shift, or when `new_name` already has an
// open shift here (two drawers are never merged).
Done hand_over_open_shift(const Store& store, std::string_view old_name, std::string_view new_name);

}  // namespace carbunex
