// The records of one exchange with the sync server as this client writes
// and reads them: the request body of POST /api/v1/sync, and its reply
// (every listed member required and of its type; unknown members ignored;
// a record may also come as an array of its members in order). Pure: safe
// from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_decode.h"
#include "base/outcome.h"
#include "db/sync_wire_records.h"

namespace carbunex {

// One outbox row as pushed; `payload_json` is spliced into the body as it
// is, so it must read as JSON: the outbox reader gives "null" for a stored
// payload that does not (db/stored_json.h).
struct OutboxEnvelope {
  std::string event_uuid;
  std::string event_type;
  std::string payload_json;
  std::string created_at;
};

// PulledCloudEvent, CloudVariantStock and CloudSyncResp are declared with
// the server's records (db/sync_wire_records.h).

// {"device_id":..,"events":[..],"last_pulled_seq":..,"terminal_name":..}
std::string sync_request_body(std::string_view device_id, const std::vector<OutboxEnvelope>& events,
                              std::int64_t last_pulled_seq, std::string_view terminal_name);

// Whether a pulled event, by its device id and event uuid, is one the
// caller passes over whatever it carries (this device's own events of the
// batch just pushed come straight back in the reply).
using PassedOverEvent = std::function<bool(std::string_view device_id, std::string_view event_uuid)>;

// The reply, or the reader's description of what is wrong with it. The
// payload of an event `passed_over` names is not built: it reads as null.
// Every other member, and every error text, is as without it.
Outcome<CloudSyncResp> decode_cloud_sync_resp(std::string_view body, const PassedOverEvent& passed_over = {});

// The pulled event as compact JSON, to keep it whole when it is set aside.
std::string pulled_event_json(const PulledCloudEvent& e);

}  // namespace carbunex
