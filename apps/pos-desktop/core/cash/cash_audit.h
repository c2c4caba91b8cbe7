// The cash audit (arqueo) of a closed shift as report lines with one bold
// flag each: who opened and closed it, the opening fund, the shift's sales,
// expected against declared cash with the differences, and the expected
// totals of the digital channels, each channel followed by the part its
// layaway payments brought when there was any. The PDF writer lays the
// lines out.
//
// get_cash_audit_bundle reads under the caller's database lock and checks the
// role (owner or supervisor) itself; it writes nothing and needs no clock.
// build_cash_audit_lines is pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "auth/roles.h"
#include "base/record.h"
#include "cash/cash_records.h"
#include "db/sqlite.h"

namespace carbunex {

inline constexpr const char* kCashAuditNotFoundText = "Cierre de caja no encontrado.";

struct AuditPdfBundleDto {
  std::int64_t register_id = 0;
  std::vector<std::string> lines;
  std::vector<bool> bold;

  bool operator==(const AuditPdfBundleDto&) const = default;
};
constexpr auto fields(const AuditPdfBundleDto*) {
  return record("AuditPdfBundleDto", field("register_id", &AuditPdfBundleDto::register_id),
                field("lines", &AuditPdfBundleDto::lines), field("bold", &AuditPdfBundleDto::bold));
}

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
  double layaway_cash_usd = 0.0;
  double layaway_cash_bs = 0.0;
  double layaway_pago_movil_bs = 0.0;
  double layaway_punto_bs = 0.0;
  double layaway_binance_usd = 0.0;
  std::int64_t sales_count = 0;
  double sales_usd = 0.0;
  double sales_bs = 0.0;
};
constexpr auto fields(const CashAuditData*) {
  using R = CashAuditData;
  return record("CashAuditData", field("register_id", &R::register_id), field("store_name", &R::store_name),
                field("terminal_name", &R::terminal_name), field("opened_at", &R::opened_at),
                field("closed_at", &R::closed_at), field("opened_by_name", &R::opened_by_name),
                field("closed_by_name", &R::closed_by_name), field("opening_usd", &R::opening_usd),
                field("opening_bs", &R::opening_bs), field("declared_cash_usd", &R::declared_cash_usd),
                field("expected_cash_usd", &R::expected_cash_usd), field("declared_cash_bs", &R::declared_cash_bs),
                field("expected_cash_bs", &R::expected_cash_bs),
                field("declared_pago_movil_bs", &R::declared_pago_movil_bs),
                field("expected_pago_movil_bs", &R::expected_pago_movil_bs),
                field("declared_punto_bs", &R::declared_punto_bs), field("expected_punto_bs", &R::expected_punto_bs),
                field("declared_binance_usd", &R::declared_binance_usd),
                field("expected_binance_usd", &R::expected_binance_usd),
                field("declared_cashea_usd", &R::declared_cashea_usd),
                field("expected_cashea_usd", &R::expected_cashea_usd), field("close_notes", &R::close_notes),
                field("layaway_cash_usd", &R::layaway_cash_usd), field("layaway_cash_bs", &R::layaway_cash_bs),
                field("layaway_pago_movil_bs", &R::layaway_pago_movil_bs),
                field("layaway_punto_bs", &R::layaway_punto_bs),
                field("layaway_binance_usd", &R::layaway_binance_usd), field("sales_count", &R::sales_count), field("sales_usd", &R::sales_usd),
                field("sales_bs", &R::sales_bs));
}

AuditPdfBundleDto build_cash_audit_lines(const CashAuditData& data);

Outcome<AuditPdfBundleDto> get_cash_audit_bundle(const Connection& conn, UserRole role, std::int64_t register_id);

}  // namespace carbunex
