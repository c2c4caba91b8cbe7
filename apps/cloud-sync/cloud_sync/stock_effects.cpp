/*
 * Turns one sync event into the stock changes it causes, read straight from its JSON payload. A
 * product_upsert yields one seed per variant object that has a string sync_uuid, whatever
 * `effects` is. The other five event types yield signed deltas, and only when `effects` is pushed.
 * The helpers read members defensively: a non-object payload, a missing member or a wrong JSON
 * type becomes 0 or the empty text.
 */
#include "cloud_sync/stock_effects.h"

#include <cstdint>

#include "base/text.h"

namespace carbunex::cloud_sync {

namespace {

// The low 32 bits of a JSON integer; 0 for anything else.
std::int32_t low_32(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_integer() && !it->is_number_unsigned()) {
    // Goes through uint32_t so a value outside int32 keeps only its low bits: 4294967297 reads as
    // 1, 2147483648 as -2147483648, and -3 stays -3.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(it->get<std::int64_t>()));
  }
  if (it->is_number_unsigned()) return static_cast<std::int32_t>(static_cast<std::uint32_t>(it->get<std::uint64_t>()));
  return 0;
}

// Negates in unsigned arithmetic, which wraps instead of overflowing: negate_32(5) is -5, and
// negate_32(INT32_MIN) comes back as INT32_MIN.
std::int32_t negate_32(std::int32_t v) { return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)); }

std::string text_member(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void add_delta(std::vector<StockChange>& out, std::string variant, std::int32_t delta) {
  if (delta == 0 || trim_text(variant).empty()) return;
  out.push_back(StockChange{StockChange::Kind::delta, std::move(variant), delta});
}

const Json* list_member(const Json& payload, const char* key) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(key);
  return it != payload.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

std::vector<StockChange> stock_changes_of(std::string_view event_type, const Json& payload, StockEffects effects) {
  std::vector<StockChange> out;
  if (event_type == "product_upsert") {
    if (const Json* variants = list_member(payload, "variants")) {
      for (const Json& v : *variants) {
        if (!v.is_object()) continue;
        auto uuid = v.find("sync_uuid");
        if (uuid == v.end() || !uuid->is_string()) continue;  // an empty text still seeds
        out.push_back(StockChange{StockChange::Kind::seed, uuid->get<std::string>(), low_32(v, "stock")});
      }
    }
    return out;
  }
  // Among a new store's first events, any type other than product_upsert yields nothing, so those
  // variants' stock comes only from their seeds.
  if (effects == StockEffects::first_events) return out;

  if (event_type == "stock_adjust") {
    add_delta(out, text_member(payload, "variant_uuid"), low_32(payload, "qty_delta"));
  } else if (event_type == "sale_completed" || event_type == "sale_voided") {
    // A completed sale subtracts each item's qty and a void adds it back: an item with qty 2 gives
    // -2 or +2.
    const bool back = event_type == "sale_voided";
    if (const Json* items = list_member(payload, "items")) {
      for (const Json& item : *items) {
        std::int32_t qty = low_32(item, "qty");
        add_delta(out, text_member(item, "variant_uuid"), back ? qty : negate_32(qty));
      }
    }
  } else if (event_type == "exchange_processed") {
    std::int32_t qty = low_32(payload, "qty");
    // The returned variant goes back into stock and the new one leaves it, by the same qty. Either
    // half is dropped on its own when its uuid is blank.
    add_delta(out, text_member(payload, "returned_variant_uuid"), qty);
    add_delta(out, text_member(payload, "new_variant_uuid"), negate_32(qty));
  } else if (event_type == "layaway_created") {
    add_delta(out, text_member(payload, "variant_uuid"), negate_32(low_32(payload, "qty")));
  }
  return out;
}

}  // namespace carbunex::cloud_sync
