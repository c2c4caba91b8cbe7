// The blind close of this terminal's open shift: the cashier declares what
// each payment channel holds, the system stores that next to what it expects
// (opening fund + completed sales' payments + the shift's layaway payments −
// change − cash expenses taken from the drawer) and closes the shift, with
// the layaway part of each channel kept apart for the audit. Also the list
// of recent closes.
//
// The bodies run under the caller's database lock (the command boundary
// holds it) and check the role themselves, so the LAN path applies the same
// rules. The close is stamped with the command's clock.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "auth/roles.h"
#include "cash/cash_records.h"
#include "cash/layaway_takings.h"
#include "db/store.h"

namespace carbunex {

// Sum of amount_original of one method over the register's completed sales;
// 0.0 when the query fails.
double register_payment_total(const Connection& conn, std::int64_t register_id, std::string_view method);

// The six expected amounts of a shift as a close would store them, and the
// part of them its layaway payments brought (already included).
struct ExpectedAmounts {
  double cash_usd = 0.0;
  double cash_bs = 0.0;
  double pago_movil_bs = 0.0;
  double punto_bs = 0.0;
  double binance_usd = 0.0;
  double cashea_usd = 0.0;
  LayawayTakings layaway;
  bool operator==(const ExpectedAmounts&) const = default;
};
// `bcv_rate` values a dollar layaway payment taken by a bolivar channel.
ExpectedAmounts compute_expected_amounts(const Connection& conn, std::int64_t register_id, double opening_usd,
                                         double opening_bs, double bcv_rate);

// A cashier gets the declared amounts back and zeros for the expected ones
// and their layaway part; owners and supervisors see all of them. The close, its audit row and its sync
// event are one transaction.
Outcome<ClosedRegisterAuditDto> submit_blind_close(const Store& store, const ActiveUser& user,
                                                   std::string_view terminal_name, const BlindCloseInput& input);

// The 30 most recent closes, newest first (owner or supervisor).
Outcome<std::vector<ClosedRegisterAuditDto>> list_closed_registers(const Connection& conn, UserRole role);

}  // namespace carbunex
