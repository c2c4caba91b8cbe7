// The cash audit (arqueo) of a closed shift as report lines with one bold
// flag each: who opened and closed it, the opening fund, the shift's sales,
// expected against declared cash with the differences, and the expected
// totals of the digital channels. The PDF writer lays the lines out.
//
// get_cash_audit_bundle takes the DbState lock only for its reads, checks
// the role (owner or supervisor) itself, and builds the text unlocked; any
// thread. build_cash_audit_lines is pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "auth/roles.h"
#include "cash/cash_records.h"
#include "db/json_decode.h"

namespace carbunex {

inline constexpr const char* kCashAuditNotFoundText = "Cierre de caja no encontrado.";

struct AuditPdfBundleDto {
  std::int64_t register_id = 0;
  std::vector<std::string> lines;
  std::vector<bool> bold;

  bool operator==(const AuditPdfBundleDto&) const = default;
};
OrderedJson to_json(const AuditPdfBundleDto& in);
std::string decode_field(const Json& v, AuditPdfBundleDto& out);

// What the report shows of one closed shift, as stored.
struct CashAuditData {
  std::int64_t register_id = 0;
  std::string store_name;
  std::string terminal_name;
  std::string opened_at;
  std::string closed_at;
  std::string opened_by_name;
  std::string closed_by_name;
  double opening_usd = 0.0;
  double opening_bs = 0.0;
  double declared_cash_usd = 0.0;
  double expected_cash_usd = 0.0;
  double declared_cash_bs = 0.0;
  double expected_cash_bs = 0.0;
  double declared_pago_movil_bs = 0.0;
  double expected_pago_movil_bs = 0.0;
  double declared_punto_bs = 0.0;
  double expected_punto_bs = 0.0;
  double declared_binance_usd = 0.0;
  double expected_binance_usd = 0.0;
  double declared_cashea_usd = 0.0;
  double expected_cashea_usd = 0.0;
  std::string close_notes;
  std::int64_t sales_count = 0;
  double sales_usd = 0.0;
  double sales_bs = 0.0;
};

AuditPdfBundleDto build_cash_audit_lines(const CashAuditData& data);

Outcome<AuditPdfBundleDto> get_cash_audit_bundle(DbState& db, UserRole role, std::int64_t register_id);

}  // namespace carbunex
