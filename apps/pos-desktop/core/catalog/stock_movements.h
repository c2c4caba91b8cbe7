// Stock changes and their history: a signed adjustment of one variant, a
// merchandise entry (restock) of several variants as one batch, the history
// of entries grouped into batches, and the kardex of the latest movements.
// Every stock change writes its movement in the same transaction.
//
// Bodies run on the caller's store under its lock, writes in one
// transaction stamped with the store's clock; validation that needs no
// database runs first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "auth/roles.h"
#include "base/record.h"
#include "catalog/catalog_records.h"
#include "db/store.h"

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
constexpr auto fields(const MerchandiseBatchItemDto*) {
  using R = MerchandiseBatchItemDto;
  return record("MerchandiseBatchItemDto", field("movement_id", &R::movement_id),
                field("product_name", &R::product_name), field("sku", &R::sku), field("size", &R::size),
                field("color", &R::color), field("qty_added", &R::qty_added),
                field("current_stock", &R::current_stock));
}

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
constexpr auto fields(const MerchandiseBatchDto*) {
  using R = MerchandiseBatchDto;
  return record("MerchandiseBatchDto", field("batch_key", &R::batch_key), field("local_date", &R::local_date),
                field("local_time", &R::local_time), field("created_at", &R::created_at), field("note", &R::note),
                field("user_name", &R::user_name), field("total_units", &R::total_units),
                field("items_count", &R::items_count), field("items", &R::items));
}

struct MerchandiseEntryHistoryDto {
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::uint64_t total_batches = 0;
  std::int32_t total_units = 0;
  std::uint64_t total_lines = 0;
  std::vector<MerchandiseBatchDto> batches;  // newest first
  bool operator==(const MerchandiseEntryHistoryDto&) const = default;
};
constexpr auto fields(const MerchandiseEntryHistoryDto*) {
  using R = MerchandiseEntryHistoryDto;
  return record("MerchandiseEntryHistoryDto", field("date_from", &R::date_from), field("date_to", &R::date_to),
                field("total_batches", &R::total_batches), field("total_units", &R::total_units),
                field("total_lines", &R::total_lines), field("batches", &R::batches));
}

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
constexpr auto fields(const KardexEntryDto*) {
  using R = KardexEntryDto;
  return record("KardexEntryDto", field("id", &R::id), field("product_name", &R::product_name),
                field("sku", &R::sku), field("size", &R::size), field("color", &R::color),
                field("movement_type", &R::movement_type), field("qty_delta", &R::qty_delta),
                field("note", &R::note), field("user_name", &R::user_name), field("created_at", &R::created_at));
}

// The variant's new stock. Refuses 0 and a result below 0. The movement
// type is stored as given.
Outcome<std::int32_t> adjust_variant_stock(const Store& store, const ActiveUser& user, std::int64_t variant_id,
                                           std::int32_t qty_delta, const std::string& movement_type,
                                           const std::string& note);
// The total of units added. A new cost may not be negative nor above the
// shared amount bound.
Outcome<std::int32_t> record_merchandise_entry(const Store& store, const ActiveUser& user,
                                               const RecordMerchandiseEntryRequest& req);
// Dates "YYYY-MM-DD", both bounds inclusive, local dates.
Outcome<MerchandiseEntryHistoryDto> get_merchandise_entries(const Connection& conn,
                                                           const std::optional<std::string>& date_from,
                                                           const std::optional<std::string>& date_to);
// Newest first; 100 when no limit; a negative limit lists everything.
Outcome<std::vector<KardexEntryDto>> get_kardex(const Connection& conn, std::optional<std::int64_t> limit);

}  // namespace carbunex
