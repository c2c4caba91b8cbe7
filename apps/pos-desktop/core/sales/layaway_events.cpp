/*
 * Turns layaway and Cashea settlement values into outbox JSON. Each value is packed into its
 * declared payload struct and handed to to_rpc_json. The string views are copied into owned
 * strings first, so a payload does not depend on the caller's buffers.
 */
#include "sales/layaway_events.h"

namespace carbunex {

nlohmann::json layaway_created_payload(const LayawayCreatedEvent& e) { return to_rpc_json(e); }

nlohmann::json layaway_payment_payload(std::string_view layaway_uuid, double paid_usd, std::string_view status,
                                       std::optional<std::string> register_uuid) {
  return to_rpc_json(
      LayawayPaymentPayload{std::string(layaway_uuid), paid_usd, std::string(status), std::move(register_uuid)});
}

nlohmann::json cashea_settled_payload(std::string_view cashea_uuid, std::string_view settled_at,
                                      std::string_view settlement_note) {
  return to_rpc_json(
      CasheaSettledPayload{std::string(cashea_uuid), std::string(settled_at), std::string(settlement_note)});
}

}  // namespace carbunex
