#include "sync/cloud_wire.h"

#include <limits>

namespace carbunex {

namespace {

void append_json_string(std::string& out, std::string_view s) {
  out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reads the members of one record, by name from an object or by position
// from an array, with the reader's texts for what is missing or mistyped.
class Members {
 public:
  Members(const Json& v, std::string_view record) : v_(v), record_(record) {}

  bool shape_ok(std::string& err) const {
    if (v_.is_object() || v_.is_array()) return true;
    err = invalid_type(v_, "struct " + std::string(record_));
    return false;
  }
  const Json* get(std::string_view key, std::size_t index, std::string& err) const {
    if (!err.empty()) return nullptr;
    if (v_.is_object()) {
      auto it = v_.find(key);
      if (it == v_.end()) {
        err = "missing field `" + std::string(key) + "`";
        return nullptr;
      }
      return &*it;
    }
    if (index >= v_.size()) {
      err = "invalid length " + std::to_string(v_.size()) + ", expected struct " + std::string(record_);
      return nullptr;
    }
    return &v_[index];
  }

 private:
  const Json& v_;
  std::string_view record_;
};

template <class T>
void read_member(const Members& m, std::string_view key, std::size_t index, T& out, std::string& err) {
  const Json* v = m.get(key, index, err);
  if (v == nullptr) return;
  std::string e = decode_field(*v, out);
  if (!e.empty()) err = e;
}

std::string decode_event(Json& v, PulledCloudEvent& out) {
  Members m(v, "PulledCloudEvent");
  std::string err;
  if (!m.shape_ok(err)) return err;
  read_member(m, "server_seq", 0, out.server_seq, err);
  read_member(m, "event_uuid", 1, out.event_uuid, err);
  read_member(m, "device_id", 2, out.device_id, err);
  read_member(m, "terminal_name", 3, out.terminal_name, err);
  read_member(m, "event_type", 4, out.event_type, err);
  // The payload is moved out of the reply, never copied: a page holds 400.
  if (const Json* p = m.get("payload", 5, err)) out.payload = std::move(const_cast<Json&>(*p));
  read_member(m, "created_at", 6, out.created_at, err);
  return err;
}

std::string decode_stock(Json& v, CloudVariantStock& out) {
  Members m(v, "CloudVariantStock");
  std::string err;
  if (!m.shape_ok(err)) return err;
  read_member(m, "variant_uuid", 0, out.variant_uuid, err);
  read_member(m, "stock", 1, out.stock, err);
  return err;
}

template <class T, class Fn>
void read_list(const Members& m, std::string_view key, std::size_t index, std::vector<T>& out, Fn decode_one,
               std::string& err) {
  const Json* found = m.get(key, index, err);
  if (found == nullptr) return;
  Json& v = const_cast<Json&>(*found);  // the reply's own tree, read once
  if (!v.is_array()) {
    err = invalid_type(v, "a sequence");
    return;
  }
  out.resize(v.size());
  for (std::size_t i = 0; i < v.size() && err.empty(); ++i) err = decode_one(v[i], out[i]);
}

}  // namespace

std::string sync_request_body(std::string_view device_id, const std::vector<OutboxEnvelope>& events,
                              std::int64_t last_pulled_seq, std::string_view terminal_name) {
  std::string out;
  std::size_t guess = 128;
  for (const auto& e : events) guess += e.payload_json.size() + 160;
  out.reserve(guess);
  out += "{\"device_id\":";
  append_json_string(out, device_id);
  out += ",\"events\":[";
  bool first = true;
  for (const auto& e : events) {
    if (!first) out += ',';
    first = false;
    out += "{\"created_at\":";
    append_json_string(out, e.created_at);
    out += ",\"event_type\":";
    append_json_string(out, e.event_type);
    out += ",\"event_uuid\":";
    append_json_string(out, e.event_uuid);
    out += ",\"payload\":";
    // The outbox holds compact JSON written by the program; it travels as
    // stored. A damaged row goes as null rather than holding up the batch.
    if (Json::accept(e.payload_json)) out += e.payload_json;
    else out += "null";
    out += '}';
  }
  out += "],\"last_pulled_seq\":";
  out += std::to_string(last_pulled_seq);
  out += ",\"terminal_name\":";
  append_json_string(out, terminal_name);
  out += '}';
  return out;
}

Outcome<CloudSyncResp> decode_cloud_sync_resp(std::string_view body) {
  Json v = Json::parse(body, nullptr, false);
  if (v.is_discarded()) return fail("JSON inválido");
  CloudSyncResp out;
  Members m(v, "CloudSyncResp");
  std::string err;
  if (!m.shape_ok(err)) return fail(err);
  read_member(m, "ok", 0, out.ok, err);
  read_member(m, "store_name", 1, out.store_name, err);
  read_member(m, "server_seq", 2, out.server_seq, err);
  read_member(m, "has_more", 3, out.has_more, err);
  read_member(m, "accepted_uuids", 4, out.accepted_uuids, err);
  read_list(m, "events", 5, out.events, decode_event, err);
  read_list(m, "variant_stocks", 6, out.variant_stocks, decode_stock, err);
  if (!err.empty()) return fail(err);
  return out;
}

std::string pulled_event_json(const PulledCloudEvent& e) {
  Json v = {{"server_seq", e.server_seq}, {"event_uuid", e.event_uuid},     {"device_id", e.device_id},
            {"terminal_name", e.terminal_name}, {"event_type", e.event_type}, {"payload", e.payload},
            {"created_at", e.created_at}};
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace carbunex
