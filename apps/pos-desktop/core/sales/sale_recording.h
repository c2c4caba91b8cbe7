// Records a sale at a register: checks the role, this terminal's open
// register, the stock of every variant, the payment rules (Binance and
// Cashea switches, the Pago Móvil anti-fraud check, the Cashea order
// number) and the prices, then writes the sale, its items, stock decrements
// with their movements, its payments, any Cashea receivable, the audit row
// and the sync event in one transaction.
//
// Runs on the caller's Store, under the database lock the command boundary
// holds, and in one immediate transaction from the first read (the store
// settings) to the commit, so sales of every terminal, and of every process
// on the file, are recorded one at a time. Every row, and the ticket number,
// carries the one instant read from the Store's clock.
//
// A request carrying a request_uuid under which a sale is already stored is
// answered with that sale and writes nothing. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "auth/roles.h"
#include "db/store.h"
#include "sales/sale_records.h"

namespace carbunex {

inline constexpr const char* kDefaultCustomerName = "Cliente General";

// "CBX-" + the UTC time as yymmddHHMMSS + "-" + n padded to three digits.
std::string format_ticket_number(std::chrono::system_clock::time_point utc_time, std::int64_t n);

Outcome<SaleSummaryDto> create_sale(const Store& store, const ActiveUser& user, std::string_view terminal_name,
                                    const CreateSaleRequest& req);

}  // namespace carbunex
