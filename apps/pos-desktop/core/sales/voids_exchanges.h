// Corrections after a sale: voiding a whole sale (every sold unit back into
// stock, the sale marked voided) and a size exchange (units of a sold
// variant come back, the same number of another variant goes out, and the
// list-1 price difference is recorded). Each writes its stock changes,
// movements, audit row and sync event in one transaction.
//
// Both run on the caller's Store (the command boundary holds the database
// lock), stamp their rows with its clock and check the caller's role. Any
// thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "auth/roles.h"
#include "db/store.h"
#include "sales/sale_records.h"

namespace carbunex {

inline constexpr const char* kSaleNotFoundText = "Venta no encontrada.";

// Owner or supervisor. Takes back what the customer holds: the sold items,
// corrected by the sale's size exchanges (the exchanged-out variant comes
// back instead of the one already returned).
Done void_sale(const Store& store, const ActiveUser& user, std::int64_t sale_id, std::string_view reason);

// Owner, supervisor or cashier. Returns the price difference in dollars:
// positive when the new variant is dearer, negative when it is cheaper.
Outcome<double> process_size_exchange(const Store& store, const ActiveUser& user, const ProcessExchangeRequest& req);

}  // namespace carbunex
