#include "sync/cloud_wire.h"

#include <limits>
#include <string>

namespace carbunex {

namespace {

// Uuids, types and stamps are plain printable ASCII and go between quotes
// as they are; anything else is written by the JSON library, so escapes and
// damaged UTF-8 come out exactly as it writes them.
void append_json_string(std::string& out, std::string_view s) {
  bool plain = true;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (!plain) {
    out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  out += '"';
  out += s;
  out += '"';
}

// Builds the reply's value as the plain parser does, except the payload of
// an event the caller passes over: its text is read (so a malformed reply
// fails as before) but no value is built for it, and null stands in its
// place. Only an event given as an object inside the top object's
// "events" is looked at, once its device id and uuid have been read.
class ReplyBuilder : public JsonSaxTypes {
 public:
  ReplyBuilder(Json& result, const PassedOverEvent& passed_over) : dom_(result, false), passed_over_(passed_over) {}

  bool null() { return scalar([&] { return dom_.null(); }); }
  bool boolean(bool v) { return scalar([&] { return dom_.boolean(v); }); }
  bool number_integer(number_integer_t v) { return scalar([&] { return dom_.number_integer(v); }); }
  bool number_unsigned(number_unsigned_t v) { return scalar([&] { return dom_.number_unsigned(v); }); }
  bool number_float(number_float_t v, const string_t& text) {
    return scalar([&] { return dom_.number_float(v, text); });
  }
  bool binary(binary_t& v) { return scalar([&] { return dom_.binary(v); }); }
  bool string(string_t& v) {
    return scalar([&] {
      if (at_event_member()) {
        if (event_key_ == "device_id") device_id_ = v, has_device_id_ = true;
        else if (event_key_ == "event_uuid") event_uuid_ = v, has_event_uuid_ = true;
      }
      return dom_.string(v);
    });
  }

  bool start_object(std::size_t n) {
    if (skipping_ > 0) return ++skipping_, true;
    if (skip_next_) return begin_skip();
    if (depth_ == 0) top_is_object_ = true;
    if (depth_ == kEventDepth - 1 && in_events_) {
      event_object_ = true;
      has_device_id_ = has_event_uuid_ = payload_skipped_ = false;
      event_key_.clear();
    }
    ++depth_;
    return dom_.start_object(n);
  }
  bool start_array(std::size_t n) {
    if (skipping_ > 0) return ++skipping_, true;
    if (skip_next_) return begin_skip();
    if (depth_ == 1 && top_is_object_ && top_key_ == "events") in_events_ = true;
    if (depth_ == kEventDepth - 1 && in_events_) event_object_ = false;  // an event given as an array
    ++depth_;
    return dom_.start_array(n);
  }
  bool end_object() {
    if (skipping_ > 0) return --skipping_, true;
    --depth_;
    return dom_.end_object();
  }
  bool end_array() {
    if (skipping_ > 0) return --skipping_, true;
    --depth_;
    if (depth_ == 1) in_events_ = false;
    return dom_.end_array();
  }

  bool key(string_t& k) {
    if (skipping_ > 0) return true;
    if (depth_ == 1 && top_is_object_) top_key_ = k;
    if (at_event_member()) {
      event_key_ = k;
      // A member repeated after the payload was passed over could change
      // which event this is: the whole reply is then read plainly.
      if (payload_skipped_ && (k == "device_id" || k == "event_uuid" || k == "payload")) unsure_ = true;
      if (k == "payload" && !payload_skipped_ && has_device_id_ && has_event_uuid_ &&
          passed_over_(device_id_, event_uuid_)) {
        skip_next_ = true;
        payload_skipped_ = true;
      }
    }
    return dom_.key(k);
  }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& last_token, const Exception& ex) {
    return dom_.parse_error(position, last_token, ex);
  }

  bool unsure() const { return unsure_; }

 private:
  // top object (1) > "events" array (2) > one event's members (3)
  static constexpr int kEventDepth = 3;

  bool at_event_member() const { return in_events_ && event_object_ && depth_ == kEventDepth; }

  template <class Forward>
  bool scalar(Forward forward) {
    if (skipping_ > 0) return true;
    if (skip_next_) {
      skip_next_ = false;
      return dom_.null();
    }
    return forward();
  }
  bool begin_skip() {
    skip_next_ = false;
    skipping_ = 1;
    return dom_.null();
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  const PassedOverEvent& passed_over_;
  int depth_ = 0;     // containers open, not counting a skipped payload's
  int skipping_ = 0;  // containers open inside the payload being skipped
  bool skip_next_ = false;
  bool top_is_object_ = false;
  bool in_events_ = false;
  bool event_object_ = false;
  std::string top_key_;
  std::string event_key_;
  std::string device_id_;
  std::string event_uuid_;
  bool has_device_id_ = false;
  bool has_event_uuid_ = false;
  bool payload_skipped_ = false;
  bool unsure_ = false;
};

// The reply's value, or discarded when it is not JSON.
Json parse_reply(std::string_view body, const PassedOverEvent& passed_over) {
  if (passed_over) {
    Json v;
    ReplyBuilder builder(v, passed_over);
    const bool ok = Json::sax_parse(body.begin(), body.end(), &builder);
    if (!ok) return Json(Json::value_t::discarded);
    if (!builder.unsure()) return v;
  }
  return Json::parse(body, nullptr, false);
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
    out += e.payload_json;
    out += '}';
  }
  out += "],\"last_pulled_seq\":";
  out += std::to_string(last_pulled_seq);
  out += ",\"terminal_name\":";
  append_json_string(out, terminal_name);
  out += '}';
  return out;
}

Outcome<CloudSyncResp> decode_cloud_sync_resp(std::string_view body, const PassedOverEvent& passed_over) {
  Json v = parse_reply(body, passed_over);
  if (v.is_discarded()) return fail("JSON inválido");
  CloudSyncResp out;
  // Each event's payload is moved out of the reply, never copied: a page holds 400.
  std::string err = decode_wire_record(v, out, WireArrays::positional);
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
