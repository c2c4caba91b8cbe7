// Payloads of the events that layaways and Cashea settlements put in the
// sync outbox: layaway_created, layaway_payment and cashea_settled. Built
// from the values the body has just written into their declared payloads
// (db/sync_payloads.h), as nlohmann::json (sorted keys). Pure: safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "db/sync_payloads.h"

namespace carbunex {

// The record's fields with sorted keys.
nlohmann::json layaway_created_payload(const LayawayCreatedEvent& e);

// The layaway's new paid total and status after one payment, and the shift
// the payment was taken in (left out when none).
nlohmann::json layaway_payment_payload(std::string_view layaway_uuid, double paid_usd, std::string_view status,
                                       std::optional<std::string> register_uuid = std::nullopt);

// The settlement as written to the receivable.
nlohmann::json cashea_settled_payload(std::string_view cashea_uuid, std::string_view settled_at,
                                      std::string_view settlement_note);

}  // namespace carbunex
