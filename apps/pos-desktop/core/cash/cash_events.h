// Payloads of the sync events of the cash side: a closed register, a
// recorded expense and a deleted expense. Builders only; the bodies enqueue
// them (enqueue_outbox_event) and drop any failure, since a lost event never
// fails the command. Run under the caller's database lock.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "cash/cash_records.h"
#include "db/sqlite.h"

namespace carbunex {

// "register_closed": the stored row after the close. Fails when the row
// cannot be read.
Outcome<nlohmann::json> register_closed_payload(const Connection& conn, std::int64_t register_id);

// "expense_upsert": the values as inserted; the register id, the row id and
// the user do not travel.
nlohmann::json expense_upsert_payload(const std::string& sync_uuid, const ExpenseItemDto& expense);

// "expense_delete": only the identity of the deleted row.
nlohmann::json expense_delete_payload(const std::string& sync_uuid);

}  // namespace carbunex
