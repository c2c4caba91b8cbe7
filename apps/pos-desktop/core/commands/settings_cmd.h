// Store settings and BCV rate commands, declared as descriptors in
// settings_commands() (commands/command_groups.h); this header holds their
// argument records.
#pragma once

#include "base/record.h"
#include "settings/store_settings.h"

namespace carbunex {

struct StoreSettingsArgs {
  StoreSettingsDto input;
};
constexpr auto fields(const StoreSettingsArgs*) {
  return record("StoreSettingsArgs", field("input", &StoreSettingsArgs::input));
}

struct BcvRateArgs {
  double rate = 0.0;
};
constexpr auto fields(const BcvRateArgs*) { return record("BcvRateArgs", field("rate", &BcvRateArgs::rate)); }

}  // namespace carbunex
