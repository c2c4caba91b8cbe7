// The store's one settings record (row 1 of store_settings): identity for
// tickets, the BCV rate, payment and pricing switches and the printer.
// Rule functions on the caller's connection or Store (held under the
// database lock); they never lock.
#pragma once

#include <cstdint>
#include <string>

#include "auth/roles.h"
#include "base/json_decode.h"
#include "base/record.h"
#include "db/store.h"
#include "db/sync_payloads.h"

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
// Object by key (auto_show_receipt may be absent: false) or 18-element array.
constexpr auto fields(const StoreSettingsDto*) {
  using S = StoreSettingsDto;
  return record("StoreSettingsDto", field("store_name", &S::store_name), field("rif", &S::rif),
                field("phone", &S::phone), field("address", &S::address), field("bcv_rate", &S::bcv_rate),
                field("bcv_updated_at", &S::bcv_updated_at), field("enable_cashea", &S::enable_cashea),
                field("enable_binance", &S::enable_binance), field("enable_dual_price", &S::enable_dual_price),
                field("dual_price_rule", &S::dual_price_rule), field("binance_rate_factor", &S::binance_rate_factor),
                field("enable_igtf", &S::enable_igtf), field("igtf_percent", &S::igtf_percent),
                field("cashea_default_mdr_pct", &S::cashea_default_mdr_pct), field("printer_name", &S::printer_name),
                field("paper_width_mm", &S::paper_width_mm),
                field("auto_show_receipt", &S::auto_show_receipt).or_default(false),
                field("updated_at", &S::updated_at));
}

// Reads with a query that must return one row (no built-in defaults).
Outcome<StoreSettingsDto> read_store_settings(const Connection& conn);

// What a ticket heads with: the store's identity and its paper width.
struct StoreIdentity {
  std::string store_name;
  std::string rif;
  std::string phone;
  std::string address;
  std::int64_t paper_width_mm = 80;
};
constexpr auto fields(const StoreIdentity*) {
  using R = StoreIdentity;
  return record("StoreIdentity", field("store_name", &R::store_name), field("rif", &R::rif), field("phone", &R::phone),
                field("address", &R::address), field("paper_width_mm", &R::paper_width_mm));
}
// Single reads of the settings row; no row is kNoRowsText.
Outcome<StoreIdentity> read_store_identity(const Connection& conn);
Outcome<std::string> read_store_name(const Connection& conn);
Outcome<double> read_store_bcv_rate(const Connection& conn);

// Writes another installation's settings over this one's, in the caller's
// transaction: everything but the printer, which belongs to this machine.
Done overwrite_store_settings(const Connection& conn, const StoreSettingsDto& s);
// The same from a settings payload; its missing dates stand for `now`.
Done overwrite_store_settings(const Connection& conn, const SettingsUpsertPayload& p, const std::string& now);
// Saves the row in one transaction and returns it as read back afterwards.
Outcome<StoreSettingsDto> update_store_settings(const Store& store, std::int64_t actor_id, UserRole actor_role,
                                                const StoreSettingsDto& input);

}  // namespace carbunex
