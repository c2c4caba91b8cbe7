// Sync payloads of the catalogue: the product_upsert snapshot (a product row
// with all its variants, read inside the caller's transaction) and the inline
// payloads of category_upsert, category_delete and stock_adjust. The enqueue
// helpers do nothing while cloud sync is off and swallow every error: a lost
// event never fails the change that caused it. Called on the caller's store
// (its connection, inside its transaction, and its clock for the outbox row).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "db/sqlite.h"
#include "db/sync_payloads.h"
#include "db/store.h"

namespace carbunex {

// The product_upsert payload of one products row (sorted keys).
Outcome<nlohmann::json> product_upsert_payload(const Connection& conn, std::int64_t product_id);
void enqueue_product_upsert(const Store& store, std::int64_t product_id);

nlohmann::json category_upsert_payload(const std::string& sync_uuid, const std::string& name,
                                       const std::string& created_at);
nlohmann::json category_delete_payload(const std::string& sync_uuid, const std::string& name);

// The event's members with sorted keys (its RPC form).
nlohmann::json stock_adjust_payload(const StockAdjustEvent& e);
// Written, like every outbox event, only while cloud sync is on.
void enqueue_stock_adjust(const Store& store, const StockAdjustEvent& e);

}  // namespace carbunex
