// Sync payloads of the catalogue: the product_upsert snapshot (a product row
// with all its variants, read inside the caller's transaction) and the inline
// payloads of category_upsert, category_delete and stock_adjust. The enqueue
// helpers do nothing while cloud sync is off and swallow every error: a lost
// event never fails the change that caused it. Called under the caller's
// database lock, on its connection.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "db/sqlite.h"

namespace carbunex {

// The product_upsert payload of one products row (sorted keys).
Outcome<nlohmann::json> product_upsert_payload(const Connection& conn, std::int64_t product_id);
void enqueue_product_upsert(const Connection& conn, std::int64_t product_id);

nlohmann::json category_upsert_payload(const std::string& sync_uuid, const std::string& name,
                                       const std::string& created_at);
nlohmann::json category_delete_payload(const std::string& sync_uuid, const std::string& name);

struct StockAdjustEvent {
  std::string variant_uuid;
  std::string movement_type;
  std::int64_t qty_delta = 0;
  std::string note;
  std::string user_uuid;
  std::string created_at;
};
nlohmann::json stock_adjust_payload(const StockAdjustEvent& e);
void enqueue_stock_adjust(const Connection& conn, const StockAdjustEvent& e);

}  // namespace carbunex
