// Payloads of the sync events of the counter: a register opened, a sale
// completed (snapshot of the sale with its items, payments and Cashea
// receivable), a sale voided and a size exchange. Builders only: each fills
// its declared payload (db/sync_payloads.h) and gives it as nlohmann::json
// (sorted keys); the bodies enqueue them and drop any
// failure, since a lost event never fails the command. The snapshot builders
// read on the caller's connection, under its lock and inside its
// transaction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/sqlite.h"
#include "db/sync_payloads.h"

namespace carbunex {

// "register_opened" from the stored cash_registers row; fails when the row
// cannot be read.
Outcome<nlohmann::json> register_opened_payload(const Connection& conn, std::int64_t register_id);

// "sale_completed" from the stored sale, its lines, payments and receivable;
// fails when the sale row, or its lines or payments query, cannot be read.
Outcome<nlohmann::json> sale_completed_payload(const Connection& conn, std::int64_t sale_id);

// "sale_voided": what the void just wrote; `reason` already trimmed.
nlohmann::json sale_voided_payload(const std::string& sale_uuid, const std::string& ticket_number,
                                   const std::string& reason, const std::string& user_uuid,
                                   const std::string& created_at, const std::vector<VoidedItem>& items);

// "exchange_processed": the stock effect of an exchange; `note` trimmed.
nlohmann::json exchange_processed_payload(const std::string& returned_variant_uuid,
                                          const std::string& new_variant_uuid, std::int64_t qty,
                                          const std::string& note, const std::string& user_uuid,
                                          const std::string& created_at);

}  // namespace carbunex
