/*
 * Builds the JSON payloads of three sync events: a layaway created, a payment on a layaway, and a
 * Cashea settlement. Each function only copies its arguments under fixed key names into a new
 * object; nothing is checked or read from the database.
 */
#include "sync/layaway_events.h"

namespace carbunex {

nlohmann::json layaway_created_payload(const LayawayCreatedEvent& e) {
  return nlohmann::json{{"sync_uuid", e.sync_uuid},       {"customer_name", e.customer_name},
                        {"customer_phone", e.customer_phone}, {"variant_uuid", e.variant_uuid},
                        {"qty", e.qty},                   {"total_usd", e.total_usd},
                        {"paid_usd", e.paid_usd},         {"status", e.status},
                        {"created_at", e.created_at}};
}

nlohmann::json layaway_payment_payload(std::string_view layaway_uuid, double paid_usd, std::string_view status) {
  return nlohmann::json{{"layaway_uuid", layaway_uuid}, {"paid_usd", paid_usd}, {"status", status}};
}

// The note is sent as given, a blank one included.
nlohmann::json cashea_settled_payload(std::string_view cashea_uuid, std::string_view settled_at,
                                      std::string_view settlement_note) {
  return nlohmann::json{{"cashea_uuid", cashea_uuid}, {"settled_at", settled_at}, {"settlement_note", settlement_note}};
}

}  // namespace carbunex
