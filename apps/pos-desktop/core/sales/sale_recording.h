// Records a sale at a register: checks the role, this terminal's open
// register, the stock of every variant, the payment rules (Binance and
// Cashea switches, the Pago Móvil anti-fraud check, the Cashea order
// number) and the prices, then writes the sale, its items, stock decrements
// with their movements, its payments, any Cashea receivable, the audit row
// and the sync event in one transaction.
//
// Takes the DbState lock itself and holds it from the register lookup to
// the commit, so sales of every terminal are recorded one at a time. Any
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/db_state.h"
#include "auth/roles.h"
#include "sales/sale_records.h"

namespace carbunex {

inline constexpr const char* kDefaultCustomerName = "Cliente General";

// "CBX-" + the UTC time as yymmddHHMMSS + "-" + n padded to three digits.
std::string format_ticket_number(std::chrono::system_clock::time_point utc_time, std::int64_t n);

Outcome<SaleSummaryDto> create_sale(DbState& db, const ActiveUser& user, std::string_view terminal_name,
                                    const CreateSaleRequest& req);

}  // namespace carbunex
