// Stock changes and their history: a signed adjustment of one variant, a
// merchandise entry (restock) of several variants as one batch, the history
// of entries grouped into batches, and the kardex of the latest movements.
// Every stock change writes its movement in the same transaction.
//
// Each body locks the database itself; validation that needs no database
// runs before the lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "auth/roles.h"
#include "catalog/catalog_records.h"

namespace carbunex {

inline constexpr const char* kDefaultEntryNote = "Compra / Ingreso de mercancía";

struct MerchandiseBatchItemDto {
  std::int64_t movement_id = 0;
  std::string product_name;
  std::string sku;
  std::string size;
  std::string color;
  std::int32_t qty_added = 0;
  std::int32_t current_stock = 0;
  bool operator==(const MerchandiseBatchItemDto&) const = default;
};
OrderedJson to_json(const MerchandiseBatchItemDto& x);
std::string decode_field(const Json& v, MerchandiseBatchItemDto& out);

struct MerchandiseBatchDto {
  std::string batch_key;  // "{created_at}|{user_id}|{note}"
  std::string local_date;
  std::string local_time;
  std::string created_at;
  std::string note;
  std::string user_name;
  std::int32_t total_units = 0;
  std::uint64_t items_count = 0;
  std::vector<MerchandiseBatchItemDto> items;  // oldest movement first
  bool operator==(const MerchandiseBatchDto&) const = default;
};
OrderedJson to_json(const MerchandiseBatchDto& x);
std::string decode_field(const Json& v, MerchandiseBatchDto& out);

struct MerchandiseEntryHistoryDto {
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::uint64_t total_batches = 0;
  std::int32_t total_units = 0;
  std::uint64_t total_lines = 0;
  std::vector<MerchandiseBatchDto> batches;  // newest first
  bool operator==(const MerchandiseEntryHistoryDto&) const = default;
};
OrderedJson to_json(const MerchandiseEntryHistoryDto& x);
std::string decode_field(const Json& v, MerchandiseEntryHistoryDto& out);

struct KardexEntryDto {
  std::int64_t id = 0;
  std::string product_name;
  std::string sku;
  std::string size;
  std::string color;
  std::string movement_type;
  std::int32_t qty_delta = 0;
  std::string note;
  std::string user_name;
  std::string created_at;
  bool operator==(const KardexEntryDto&) const = default;
};
OrderedJson to_json(const KardexEntryDto& x);
std::string decode_field(const Json& v, KardexEntryDto& out);

// The variant's new stock. Refuses 0 and a result below 0.
Outcome<std::int32_t> adjust_variant_stock(DbState& db, const ActiveUser& user, std::int64_t variant_id,
                                           std::int32_t qty_delta, const std::string& movement_type,
                                           const std::string& note);
// The total of units added.
Outcome<std::int32_t> record_merchandise_entry(DbState& db, const ActiveUser& user,
                                               const RecordMerchandiseEntryRequest& req);
// Dates "YYYY-MM-DD", both bounds inclusive, local dates.
Outcome<MerchandiseEntryHistoryDto> get_merchandise_entries(DbState& db, const std::optional<std::string>& date_from,
                                                           const std::optional<std::string>& date_to);
// Newest first; 100 when no limit; a negative limit lists everything.
Outcome<std::vector<KardexEntryDto>> get_kardex(DbState& db, std::optional<std::int64_t> limit);

}  // namespace carbunex
