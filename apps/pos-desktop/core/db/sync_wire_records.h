// The records of an exchange with the sync server, declared once for the
// client (sync/cloud_wire) and the server (cloud_sync/wire_records), and the
// one reader both decode them with. A record is an object read by member
// name (members it does not know are ignored) or an array of its values in
// declared order. A member with a default (`or_default`) may be missing;
// a JSON member (an event's payload) is moved out of the parsed body, never
// copied.
//
// The two sides differ only in how they take an array form:
// - `WireArrays::counted` (the server): the array must hold every member
//   without a default and no more than all of them ("invalid length 2,
//   expected struct SyncRequest with 4 elements");
// - `WireArrays::positional` (the client): members are taken by position
//   and an array too short fails at the first member it lacks ("invalid
//   length 2, expected struct PulledCloudEvent"); extra elements are left.
// Pure templates over values: safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_decode.h"
#include "base/record.h"

namespace carbunex {

// ---- the records ----
// (A record holding a JSON value is not a literal type: its fields() is
// inline rather than constexpr.)

// An event as a device pushes it (and as a store's first events come).
struct IncomingSyncEvent {
  std::string event_uuid;
  std::string event_type;
  std::string created_at;
  Json payload;  // any JSON value, null included
};
inline auto fields(const IncomingSyncEvent*) {
  using R = IncomingSyncEvent;
  return record("IncomingSyncEvent", field("event_uuid", &R::event_uuid), field("event_type", &R::event_type),
                field("created_at", &R::created_at), field("payload", &R::payload));
}

// An event as the server hands it back to the devices of the store.
struct PulledCloudEvent {
  std::int64_t server_seq = 0;
  std::string event_uuid;
  std::string device_id;
  std::string terminal_name;
  std::string event_type;
  Json payload;
  std::string created_at;
};
inline auto fields(const PulledCloudEvent*) {
  using R = PulledCloudEvent;
  return record("PulledCloudEvent", field("server_seq", &R::server_seq), field("event_uuid", &R::event_uuid),
                field("device_id", &R::device_id), field("terminal_name", &R::terminal_name),
                field("event_type", &R::event_type), field("payload", &R::payload),
                field("created_at", &R::created_at));
}

struct CloudVariantStock {
  std::string variant_uuid;
  std::int32_t stock = 0;
};
constexpr auto fields(const CloudVariantStock*) {
  return record("CloudVariantStock", field("variant_uuid", &CloudVariantStock::variant_uuid),
                field("stock", &CloudVariantStock::stock));
}

// The body of POST /api/v1/sync.
struct SyncRequest {
  std::string device_id;
  std::string terminal_name;
  std::int64_t last_pulled_seq = 0;
  std::vector<IncomingSyncEvent> events;
};
inline auto fields(const SyncRequest*) {
  using R = SyncRequest;
  return record("SyncRequest", field("device_id", &R::device_id), field("terminal_name", &R::terminal_name),
                field("last_pulled_seq", &R::last_pulled_seq),
                field("events", &R::events).or_default({}));  // missing: none
}

// Its reply.
struct CloudSyncResp {
  bool ok = false;
  std::string store_name;
  std::int64_t server_seq = 0;
  bool has_more = false;
  std::vector<std::string> accepted_uuids;
  std::vector<PulledCloudEvent> events;
  std::vector<CloudVariantStock> variant_stocks;
};
inline auto fields(const CloudSyncResp*) {
  using R = CloudSyncResp;
  return record("CloudSyncResp", field("ok", &R::ok), field("store_name", &R::store_name),
                field("server_seq", &R::server_seq), field("has_more", &R::has_more),
                field("accepted_uuids", &R::accepted_uuids), field("events", &R::events),
                field("variant_stocks", &R::variant_stocks));
}

// ---- the reader ----

enum class WireArrays { counted, positional };

namespace wire_detail {

template <class T>
struct is_record_list : std::false_type {};
template <DeclaredRecord T>
struct is_record_list<std::vector<T>> : std::true_type {};
using record_detail::is_optional;

class Members {
 public:
  Members(Json& v, std::string_view record, std::size_t total, std::size_t required, WireArrays rule)
      : v_(v), record_(record), rule_(rule) {
    if (v.is_array()) {
      if (rule == WireArrays::counted && (v.size() < required || v.size() > total)) {
        error_ = "invalid length " + std::to_string(v.size()) + ", expected struct " + std::string(record) + " with " +
                 std::to_string(total) + " elements";
      }
    } else if (!v.is_object()) {
      error_ = invalid_type(v, "struct " + std::string(record));
    }
  }

  // The next member's value, or nullptr when it is absent (a required one
  // then records the fault).
  Json* take(std::string_view key, bool required) {
    std::size_t i = index_++;
    if (!error_.empty()) return nullptr;
    Json* found = nullptr;
    if (v_.is_array()) {
      if (i < v_.size()) {
        found = &v_[i];
      } else if (required && rule_ == WireArrays::positional) {
        error_ = "invalid length " + std::to_string(v_.size()) + ", expected struct " + std::string(record_);
        return nullptr;
      }
    } else if (auto it = v_.find(key); it != v_.end()) {
      found = &*it;
    }
    if (found == nullptr && required) error_ = "missing field `" + std::string(key) + "`";
    return found;
  }

  void note(std::string err) {
    if (error_.empty() && !err.empty()) error_ = std::move(err);
  }
  std::string finish() const { return error_; }

 private:
  Json& v_;
  std::string_view record_;
  WireArrays rule_;
  std::size_t index_ = 0;
  std::string error_;
};

}  // namespace wire_detail

// Fills `out` from `v` (taking its JSON members out of it); the first fault
// as the reader words it, or the empty text.
template <DeclaredRecord T>
std::string decode_wire_record(Json& v, T& out, WireArrays rule) {
  const auto shape = shape_of<T>();
  const std::size_t total = std::tuple_size_v<decltype(shape.fields)>;
  const std::size_t required =
      std::apply([](const auto&... f) { return (std::size_t{0} + ... + (f.has_fallback ? 0 : 1)); }, shape.fields);
  wire_detail::Members m(v, shape.name, total, required, rule);
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              using V = typename std::remove_cvref_t<decltype(f)>::Value;
              auto& member = out.*(f.member);
              if (f.has_fallback) member = f.fallback;
              Json* value = m.take(f.name, !f.has_fallback && !wire_detail::is_optional<V>::value);
              if (value == nullptr) return;
              if constexpr (std::is_same_v<V, Json>) {
                member = std::move(*value);
              } else if constexpr (wire_detail::is_record_list<V>::value) {
                if (!value->is_array()) return m.note(invalid_type(*value, "a sequence"));
                member.clear();
                member.resize(value->size());
                for (std::size_t i = 0; i < value->size(); ++i) {
                  std::string err = decode_wire_record((*value)[i], member[i], rule);
                  if (!err.empty()) return m.note(std::move(err));
                }
              } else {
                m.note(decode_field(*value, member));
              }
            }(),
            ...);
      },
      shape.fields);
  return m.finish();
}

}  // namespace carbunex
