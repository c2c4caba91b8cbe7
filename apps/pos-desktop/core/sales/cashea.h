// Cashea receivables: what the financing provider owes the shop for a sale
// paid in part with `cashea_financiado`. The sale recording writes the
// receivable (insert_cashea_receivable, inside its own transaction); staff
// list them and mark them settled when the provider's payment arrives.
//
// Rule functions on the caller's connection or Store: they never lock; the
// command boundary holds the database lock for their whole run. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/roles.h"
#include "base/json_decode.h"
#include "base/record.h"
#include "db/store.h"

namespace carbunex {

inline constexpr const char* kCasheaReceivableNotFoundText = "Cuenta por cobrar no encontrada.";

// One receivable as the page lists it, with its sale's ticket number.
struct CasheaReceivableDto {
  std::int64_t id = 0;
  std::int64_t sale_id = 0;
  std::string ticket_number;
  std::string order_ref;
  double financed_usd = 0.0;
  double mdr_percent = 0.0;
  double expected_net_usd = 0.0;
  std::string status;  // pending or settled
  std::optional<std::string> settled_at;
  std::string settlement_note;
  std::string created_at;

  bool operator==(const CasheaReceivableDto&) const = default;
};
constexpr auto fields(const CasheaReceivableDto*) {
  using T = CasheaReceivableDto;
  return record("CasheaReceivableDto", field("id", &T::id), field("sale_id", &T::sale_id),
                field("ticket_number", &T::ticket_number), field("order_ref", &T::order_ref),
                field("financed_usd", &T::financed_usd), field("mdr_percent", &T::mdr_percent),
                field("expected_net_usd", &T::expected_net_usd), field("status", &T::status),
                field("settled_at", &T::settled_at), field("settlement_note", &T::settlement_note),
                field("created_at", &T::created_at));
}

// The two amounts of a receivable from the unrounded sum of the sale's
// positive cashea_financiado lines: the financed amount and what the
// provider pays after its discount rate, each rounded to cents.
struct CasheaAmounts {
  double financed_usd = 0.0;
  double expected_net_usd = 0.0;
};
CasheaAmounts cashea_amounts(double financed_sum, double mdr_percent);

// What the sale recording knows when it writes the receivable.
struct NewCasheaReceivable {
  std::int64_t sale_id = 0;
  std::string order_ref;       // the Cashea order number; stored trimmed
  double financed_sum = 0.0;   // unrounded sum of the positive Cashea lines
  double mdr_percent = 6.0;    // the store's cashea_default_mdr_pct at the sale
  std::string created_at;      // the sale's own timestamp
};
// Inserts the pending receivable with a new sync_uuid on `conn`, inside the
// caller's transaction; returns its id or the database's text.
Outcome<std::int64_t> insert_cashea_receivable(const Connection& conn, const NewCasheaReceivable& r);

// Every receivable of a completed sale, pending and settled, newest first.
Outcome<std::vector<CasheaReceivableDto>> list_cashea_receivables(const Connection& conn);

// Marks receivable `id` settled at the Store's clock with the trimmed note, writes the
// CASHEA_SETTLE audit row and, with cloud sync on, the cashea_settled event.
// Owner or supervisor only. An id that names no receivable is refused with
// kCasheaReceivableNotFoundText and writes nothing.
Done settle_cashea_receivable(const Store& store, const ActiveUser& actor, std::int64_t id,
                              std::string_view settlement_note);

}  // namespace carbunex
