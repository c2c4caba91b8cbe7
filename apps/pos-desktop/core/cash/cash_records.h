// Argument records of the cash side: a new expense, the sales analytics
// query (also used by its PDF report) and the amounts declared at a blind
// register close. Each has a strict decoder (object by key or array in
// declared order) and the RPC parameter encoder that a secondary register
// uses (sorted keys, absent optionals as null). Pure values: safe from any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/json_decode.h"

namespace carbunex {

struct CreateExpenseInput {
  std::string category;
  std::string description;
  std::string currency;  // USD or VES
  double amount = 0.0;   // in that currency
  std::string payment_method;
  bool deduct_from_register = false;
  std::optional<std::string> expense_date;  // YYYY-MM-DD; none: today
  std::string notes;

  bool operator==(const CreateExpenseInput&) const = default;
};
std::string decode_field(const Json& v, CreateExpenseInput& out);
Json to_rpc_json(const CreateExpenseInput& in);

struct SalesAnalyticsQuery {
  std::int32_t year = 0;
  std::uint32_t month = 0;  // 1 to 12
  std::string date_from;    // YYYY-MM-DD
  std::string date_to;
  std::optional<std::string> branch_filter;    // none: every branch
  std::optional<std::string> terminal_filter;  // none: every terminal

  bool operator==(const SalesAnalyticsQuery&) const = default;
};
std::string decode_field(const Json& v, SalesAnalyticsQuery& out);
Json to_rpc_json(const SalesAnalyticsQuery& in);

struct BlindCloseInput {
  double declared_cash_usd = 0.0;
  double declared_cash_bs = 0.0;
  double declared_pago_movil_bs = 0.0;
  double declared_punto_bs = 0.0;
  double declared_binance_usd = 0.0;
  double declared_cashea_usd = 0.0;
  std::string close_notes;

  bool operator==(const BlindCloseInput&) const = default;
};
std::string decode_field(const Json& v, BlindCloseInput& out);
Json to_rpc_json(const BlindCloseInput& in);

}  // namespace carbunex
