// Payloads of the events that layaways and Cashea settlements put in the
// sync outbox: layaway_created, layaway_payment and cashea_settled. Built
// from the values the body has just written, as nlohmann::json (sorted
// keys). Pure: safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/record.h"

namespace carbunex {

// The new layaway as written; `variant_uuid` is the reserved variant's
// sync_uuid (empty when it has none).
struct LayawayCreatedEvent {
  std::string sync_uuid;
  std::string customer_name;
  std::string customer_phone;
  std::string variant_uuid;
  std::int32_t qty = 0;
  double total_usd = 0.0;
  double paid_usd = 0.0;
  std::string status;
  std::string created_at;
};
constexpr auto fields(const LayawayCreatedEvent*) {
  using T = LayawayCreatedEvent;
  return record("LayawayCreatedEvent", field("sync_uuid", &T::sync_uuid), field("customer_name", &T::customer_name),
                field("customer_phone", &T::customer_phone), field("variant_uuid", &T::variant_uuid),
                field("qty", &T::qty), field("total_usd", &T::total_usd), field("paid_usd", &T::paid_usd),
                field("status", &T::status), field("created_at", &T::created_at));
}
// The record's fields with sorted keys.
nlohmann::json layaway_created_payload(const LayawayCreatedEvent& e);

// The layaway's new paid total and status after one payment.
nlohmann::json layaway_payment_payload(std::string_view layaway_uuid, double paid_usd, std::string_view status);

// The settlement as written to the receivable.
nlohmann::json cashea_settled_payload(std::string_view cashea_uuid, std::string_view settled_at,
                                      std::string_view settlement_note);

}  // namespace carbunex
