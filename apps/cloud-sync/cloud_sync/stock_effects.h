// How an event moves the projected stock of its store's variants. The server
// reads a few members of six event types and passes every other payload on
// unread. Pure: safe from any thread.
#pragma once

#include <string_view>
#include <vector>

#include "base/json_decode.h"
#include "cloud_sync/sync_store.h"

namespace carbunex::cloud_sync {

// Which effects count. A pushed event moves stock by all of them. The first
// events of a new store describe its database as it stands: each variant's
// product_upsert already carries its current stock, so the sales, voids,
// exchanges, adjustments and layaways among them only seed and never move
// the projection a second time.
enum class StockEffects { pushed, first_events };

// The changes an event makes, in order, when it is new to the store.
// `event_type` is compared exactly as sent. Quantities are read from JSON
// integers as their low 32 bits; anything else counts as 0, and a variant
// uuid that is not a string as the empty text. Zero moves and blank
// variants are left out.
std::vector<StockChange> stock_changes_of(std::string_view event_type, const Json& payload, StockEffects effects);

}  // namespace carbunex::cloud_sync
