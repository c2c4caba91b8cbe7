// The store's one settings record (row 1 of store_settings): identity for
// tickets, the BCV rate, payment and pricing switches and the printer.
#pragma once

#include <cstdint>
#include <string>

#include "app/db_state.h"
#include "auth/roles.h"
#include "db/json_decode.h"

namespace carbunex {

struct StoreSettingsDto {
  std::string store_name;
  std::string rif;
  std::string phone;
  std::string address;
  double bcv_rate = 0.0;
  std::string bcv_updated_at;
  bool enable_cashea = true;
  bool enable_binance = true;
  bool enable_dual_price = true;
  std::string dual_price_rule;
  double binance_rate_factor = 1.0;
  bool enable_igtf = false;
  double igtf_percent = 3.0;
  double cashea_default_mdr_pct = 6.0;
  std::string printer_name;
  std::int64_t paper_width_mm = 80;
  bool auto_show_receipt = false;
  std::string updated_at;

  bool operator==(const StoreSettingsDto&) const = default;
};

// Eighteen keys in declared order; a non-finite number is written as null.
OrderedJson store_settings_to_json(const StoreSettingsDto& s);
// Object by key (auto_show_receipt may be absent: false) or 18-element array.
std::string decode_field(const Json& v, StoreSettingsDto& out);

// Reads with a query that must return one row (no built-in defaults).
Outcome<StoreSettingsDto> read_store_settings(const Connection& conn);
Outcome<StoreSettingsDto> get_store_settings(DbState& db);
Outcome<StoreSettingsDto> update_store_settings(DbState& db, std::int64_t actor_id, UserRole actor_role,
                                                const StoreSettingsDto& input);

}  // namespace carbunex
