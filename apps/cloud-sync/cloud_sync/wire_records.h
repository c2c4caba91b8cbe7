// The records the sync server reads from request bodies, and the one reader
// every body goes through. A body must be strict JSON (nothing but white
// space after the value), nest at most kMaxJsonNesting levels, and give no
// member of a record twice. A record is an object read by member name
// (members it does not know are ignored) or an array of its values in
// declared order, where trailing members with a default may be left out.
// Texts must be JSON strings and integers JSON integers within 64 bits.
//
// A body that does not read gives the reader's description of the fault
// ("missing field `device_id`", "invalid type: null, expected a
// sequence"); the caller words the reply. Pure: safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_decode.h"
#include "base/outcome.h"
#include "base/record.h"
#include "db/sync_wire_records.h"

namespace carbunex::cloud_sync {

// Payloads of the sync events nest a handful of levels; 64 leaves room and
// keeps every recursive walk of a value (writing it out, freeing it) shallow.
inline constexpr std::size_t kMaxJsonNesting = 64;

// IncomingSyncEvent and SyncRequest are the records a device writes,
// declared once with the client's (db/sync_wire_records.h).
using carbunex::IncomingSyncEvent;
using carbunex::SyncRequest;

struct ProvisionStoreRequest {
  std::string store_name;
  std::string device_id;
  std::string terminal_name;
  std::vector<IncomingSyncEvent> initial_events;  // missing: none
};
inline auto fields(const ProvisionStoreRequest*) {
  using R = ProvisionStoreRequest;
  return record("ProvisionStoreRequest", field("store_name", &R::store_name), field("device_id", &R::device_id),
                field("terminal_name", &R::terminal_name), field("initial_events", &R::initial_events).or_default({}));
}

struct BranchPushRequest {
  std::string branch_code;
  std::string package_kind;
  std::string payload_b64;
};
constexpr auto fields(const BranchPushRequest*) {
  using R = BranchPushRequest;
  return record("BranchPushRequest", field("branch_code", &R::branch_code), field("package_kind", &R::package_kind),
                field("payload_b64", &R::payload_b64));
}

// The optional branch sits between two required members, so the array
// form always has all three.
struct BranchPullRequest {
  std::string package_kind;
  std::optional<std::string> branch_code;  // missing or null: every branch
  std::int64_t since_seq = 0;
};
constexpr auto fields(const BranchPullRequest*) {
  using R = BranchPullRequest;
  return record("BranchPullRequest", field("package_kind", &R::package_kind), field("branch_code", &R::branch_code),
                field("since_seq", &R::since_seq));
}

Outcome<ProvisionStoreRequest> read_provision_request(std::string_view body);
Outcome<SyncRequest> read_sync_request(std::string_view body);
Outcome<BranchPushRequest> read_branch_push_request(std::string_view body);
Outcome<BranchPullRequest> read_branch_pull_request(std::string_view body);

// The parse step alone: the value, or the description of why the text is
// not acceptable JSON. Members given twice are refused in the top-level
// record and in the records of the lists named by `record_lists`.
Outcome<Json> parse_bounded_json(std::string_view text, std::initializer_list<std::string_view> record_lists = {});

}  // namespace carbunex::cloud_sync
