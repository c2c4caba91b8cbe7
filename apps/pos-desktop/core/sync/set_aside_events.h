// The sync engine's own bookkeeping of pulled events: the stock adjustments
// already written (so a stock_adjust received twice writes one kardex row),
// and the events that failed to apply, with their failure count and text.
// An event that has failed in three rounds is set aside: kept whole in
// sync_apply_failures, listed in the status, and passed over by later
// rounds, so one bad event never stops sync for good.
//
// The tables are part of the store schema. All functions run on the
// caller's connection under the caller's lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace carbunex {

inline constexpr int kApplyFailuresBeforeSetAside = 3;

// Uuids of the events set aside, oldest first; empty when none or on any
// read failure.
std::vector<std::string> set_aside_event_uuids(const Connection& conn);
bool is_set_aside(const Connection& conn, std::string_view event_uuid);

struct FailedEvent {
  std::string event_uuid;
  std::string event_type;
  std::int64_t server_seq = 0;
  std::string event_json;  // the pulled event as received, kept whole
  std::string error;
};
// Counts one more failure of the event; returns true when the event is now
// set aside. Runs outside the failed exchange's transaction.
Outcome<bool> record_apply_failure(const Connection& conn, const FailedEvent& e, std::string_view now);

// A stock_adjust event already written here: true. Marks it otherwise.
Outcome<bool> stock_adjust_seen(const Connection& conn, std::string_view event_uuid);

}  // namespace carbunex
