// The report a branch sends to the head office (package kind
// branch_report): every cash register and every sale of the branch, each
// sale with its lines and payments, and a snapshot of the branch's stock.
// A report is never incremental; the head office recognises what it already
// holds by sync_uuid. People travel only as full names, never as ids.
//
// The builder reads the caller's connection under the lock the caller
// holds and writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/record.h"
#include "branches/branch_records.h"
#include "db/store.h"

namespace carbunex {

// One cash register as it travels in the report. Its people are full names, its terminal defaults
// to "Caja Principal", and a null sync_uuid or origin_device_id arrives as the empty text.
struct ReportRegisterSnapshot {
  std::string sync_uuid;
  std::string origin_device_id;
  std::string terminal_name;
  std::string opened_by_name;
  std::string opened_at;
  double opening_usd = 0.0;
  double opening_bs = 0.0;
  // Empty while the register is open, since the closer comes through a left join.
  std::optional<std::string> closed_by_name;
  std::optional<std::string> closed_at;
  // Each declared and expected amount stays unset when its column is null.
  std::optional<double> declared_cash_usd;
  std::optional<double> declared_cash_bs;
  std::optional<double> declared_pago_movil_bs;
  std::optional<double> declared_punto_bs;
  std::optional<double> declared_binance_usd;
  std::optional<double> declared_cashea_usd;
  std::optional<double> expected_cash_usd;
  std::optional<double> expected_cash_bs;
  std::optional<double> expected_pago_movil_bs;
  std::optional<double> expected_punto_bs;
  std::optional<double> expected_binance_usd;
  std::optional<double> expected_cashea_usd;
  std::string close_notes;
  std::string status;
  // The part of the expected amounts that the shift's layaway payments
  // brought, for the head office's audit; none from older branches.
  std::optional<double> layaway_cash_usd;
  std::optional<double> layaway_cash_bs;
  std::optional<double> layaway_pago_movil_bs;
  std::optional<double> layaway_punto_bs;
  std::optional<double> layaway_binance_usd;
  // Compares every member, the unset optionals included.
  bool operator==(const ReportRegisterSnapshot&) const = default;
};
// Entries follow the struct's member order. Only the five layaway entries carry added_later.
constexpr auto fields(const ReportRegisterSnapshot*) {
  using R = ReportRegisterSnapshot;
  return record("ReportRegisterSnapshot", field("sync_uuid", &R::sync_uuid),
                field("origin_device_id", &R::origin_device_id), field("terminal_name", &R::terminal_name),
                field("opened_by_name", &R::opened_by_name), field("opened_at", &R::opened_at),
                field("opening_usd", &R::opening_usd), field("opening_bs", &R::opening_bs),
                field("closed_by_name", &R::closed_by_name), field("closed_at", &R::closed_at),
                field("declared_cash_usd", &R::declared_cash_usd), field("declared_cash_bs", &R::declared_cash_bs),
                field("declared_pago_movil_bs", &R::declared_pago_movil_bs),
                field("declared_punto_bs", &R::declared_punto_bs),
                field("declared_binance_usd", &R::declared_binance_usd),
                field("declared_cashea_usd", &R::declared_cashea_usd),
                field("expected_cash_usd", &R::expected_cash_usd), field("expected_cash_bs", &R::expected_cash_bs),
                field("expected_pago_movil_bs", &R::expected_pago_movil_bs),
                field("expected_punto_bs", &R::expected_punto_bs),
                field("expected_binance_usd", &R::expected_binance_usd),
                field("expected_cashea_usd", &R::expected_cashea_usd), field("close_notes", &R::close_notes),
                field("status", &R::status), field("layaway_cash_usd", &R::layaway_cash_usd).added_later(),
                field("layaway_cash_bs", &R::layaway_cash_bs).added_later(),
                field("layaway_pago_movil_bs", &R::layaway_pago_movil_bs).added_later(),
                field("layaway_punto_bs", &R::layaway_punto_bs).added_later(),
                field("layaway_binance_usd", &R::layaway_binance_usd).added_later());
}

// One sale line. variant_uuid and sku are the empty text when the variant has none.
struct ReportSaleItemSnapshot {
  std::string variant_uuid;
  std::string sku;
  std::string product_name;
  std::string size;
  std::string color;
  // Held as 32 bits, unlike the 64-bit ids elsewhere.
  std::int32_t qty = 0;
  double unit_price_usd = 0.0;
  double line_total_usd = 0.0;
  bool operator==(const ReportSaleItemSnapshot&) const = default;
};
constexpr auto fields(const ReportSaleItemSnapshot*) {
  using R = ReportSaleItemSnapshot;
  return record("ReportSaleItemSnapshot", field("variant_uuid", &R::variant_uuid), field("sku", &R::sku),
                field("product_name", &R::product_name), field("size", &R::size), field("color", &R::color),
                field("qty", &R::qty), field("unit_price_usd", &R::unit_price_usd),
                field("line_total_usd", &R::line_total_usd));
}

// One payment of a sale, copied column for column from sale_payments.
struct ReportSalePaymentSnapshot {
  std::string method;
  std::string currency;
  double amount_original = 0.0;
  double amount_usd_eq = 0.0;
  std::string reference_code;
  std::string note_serial;
  std::string created_at;
  bool operator==(const ReportSalePaymentSnapshot&) const = default;
};
constexpr auto fields(const ReportSalePaymentSnapshot*) {
  using R = ReportSalePaymentSnapshot;
  return record("ReportSalePaymentSnapshot", field("method", &R::method), field("currency", &R::currency),
                field("amount_original", &R::amount_original), field("amount_usd_eq", &R::amount_usd_eq),
                field("reference_code", &R::reference_code), field("note_serial", &R::note_serial),
                field("created_at", &R::created_at));
}

// A sale without its database id. register_uuid holds the register's sync_uuid, or the empty text
// when the register has none, and links the sale to an entry of the payload's registers.
struct ReportSaleSnapshot {
  std::string sync_uuid;
  std::string origin_device_id;
  std::string ticket_number;
  std::string register_uuid;
  std::string terminal_name;
  std::string customer_name;
  std::string customer_doc;
  std::string tariff_applied;
  double bcv_rate_applied = 0.0;
  double subtotal_list1_usd = 0.0;
  double discount_usd = 0.0;
  double igtf_usd = 0.0;
  double total_usd = 0.0;
  double total_bs = 0.0;
  double change_given_usd = 0.0;
  double change_given_bs = 0.0;
  std::string change_method_bs;
  std::string status;
  std::string created_at;
  // Not columns of the sales query: payload_for fills them afterwards from the sale's own id.
  std::vector<ReportSaleItemSnapshot> items;
  std::vector<ReportSalePaymentSnapshot> payments;
  bool operator==(const ReportSaleSnapshot&) const = default;
};
constexpr auto fields(const ReportSaleSnapshot*) {
  using R = ReportSaleSnapshot;
  return record("ReportSaleSnapshot", field("sync_uuid", &R::sync_uuid),
                field("origin_device_id", &R::origin_device_id), field("ticket_number", &R::ticket_number),
                field("register_uuid", &R::register_uuid), field("terminal_name", &R::terminal_name),
                field("customer_name", &R::customer_name), field("customer_doc", &R::customer_doc),
                field("tariff_applied", &R::tariff_applied), field("bcv_rate_applied", &R::bcv_rate_applied),
                field("subtotal_list1_usd", &R::subtotal_list1_usd), field("discount_usd", &R::discount_usd),
                field("igtf_usd", &R::igtf_usd), field("total_usd", &R::total_usd), field("total_bs", &R::total_bs),
                field("change_given_usd", &R::change_given_usd), field("change_given_bs", &R::change_given_bs),
                field("change_method_bs", &R::change_method_bs), field("status", &R::status),
                field("created_at", &R::created_at), field("items", &R::items), field("payments", &R::payments));
}

// The branch fields come from the local branch row; exported_at is the store's time at the end of
// the build.
struct BranchReportPayload {
  std::string branch_uuid;
  std::string branch_code;
  std::string branch_name;
  std::string exported_at;
  std::vector<ReportRegisterSnapshot> registers;
  std::vector<ReportSaleSnapshot> sales;
  // The local inventory lines as local_inventory_lines returns them.
  std::vector<BranchInventoryItemDto> stock_snapshot;
  bool operator==(const BranchReportPayload&) const = default;
};
constexpr auto fields(const BranchReportPayload*) {
  using R = BranchReportPayload;
  return record("BranchReportPayload", field("branch_uuid", &R::branch_uuid), field("branch_code", &R::branch_code),
                field("branch_name", &R::branch_name), field("exported_at", &R::exported_at),
                field("registers", &R::registers), field("sales", &R::sales),
                field("stock_snapshot", &R::stock_snapshot));
}

// Returned when there is no row with is_local = 1, or when reading it fails.
inline constexpr const char* kNoLocalBranchText = "No hay sucursal local configurada.";

struct BranchReportPackage {
  std::string branch_code;
  std::string branch_name;
  // The sealed envelope's bytes, as write_package_envelope returns them.
  std::vector<std::uint8_t> package;
  std::uint64_t sales_count = 0;
  std::uint64_t registers_count = 0;
};

// The payload of the local branch as of the store's clock.
Outcome<BranchReportPayload> build_branch_report_payload(const Store& store);
// That payload sealed with the local branch's sync secret.
Outcome<BranchReportPackage> export_branch_report_package(const Store& store);

}  // namespace carbunex
