// The money a shift's layaway payments brought into each payment channel,
// in that channel's own currency: what the blind close adds to its expected
// amounts next to the sales' payments, and what the owner's audit shows on
// a line of its own.
//
// A payment counts in the channel of its method, as a sale payment does
// (efectivo_usd: cash dollars; efectivo_bs: cash bolivars; pago_movil,
// punto_venta: bolivars; binance: dollars). Unlike a sale, a layaway took
// the payment's dollar value from its currency, so an amount whose currency
// is not the channel's is counted by that value: a bolivar amount under a
// dollar channel adds the dollars it was credited, and a dollar amount under
// a bolivar channel adds its bolivars at the rate given. Any other method
// (Cashea included) counts in no channel. Layaway payments give no change.
//
// Reads the caller's connection under the lock the caller holds. Any thread.
#pragma once

#include <cstdint>

#include "db/sqlite.h"

namespace carbunex {

struct LayawayTakings {
  double cash_usd = 0.0;
  double cash_bs = 0.0;
  double pago_movil_bs = 0.0;
  double punto_bs = 0.0;
  double binance_usd = 0.0;
  bool operator==(const LayawayTakings&) const = default;
};

// The payments assigned to the register, each channel through round2.
// Zeros when the payments cannot be read, as a failed sum of the close
// counts 0. `bcv_rate` converts dollar amounts taken by a bolivar channel.
LayawayTakings register_layaway_takings(const Connection& conn, std::int64_t register_id, double bcv_rate);

}  // namespace carbunex
