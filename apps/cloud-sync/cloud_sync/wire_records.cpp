#include "cloud_sync/wire_records.h"

#include <set>

namespace carbunex::cloud_sync {

namespace {

// The deepest nesting of a JSON text, counted over its brackets outside
// strings, stopping as soon as it passes `limit`. Run before parsing, so a
// deep value is never built at all.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

// Watches the parse for a member given twice in a record. nlohmann keeps
// only the last of repeated keys, so repeats must be caught while parsing.
class RepeatWatch {
 public:
  explicit RepeatWatch(std::initializer_list<std::string_view> record_lists) : record_lists_(record_lists) {}

  bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        frames_.push_back(Frame{true, is_record_here(), false, {}, {}});
        break;
      case Json::parse_event_t::array_start:
        frames_.push_back(Frame{false, false, holds_records_here(), {}, {}});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case Json::parse_event_t::key: {
        if (frames_.empty() || !parsed.is_string()) break;
        Frame& f = frames_.back();
        f.last_key = parsed.get<std::string>();
        if (f.is_record && !f.keys.insert(f.last_key).second && repeated_.empty()) repeated_ = f.last_key;
        break;
      }
      case Json::parse_event_t::value:
        break;
    }
    return true;
  }

  const std::string& repeated() const { return repeated_; }

 private:
  struct Frame {
    bool is_object;
    bool is_record;
    bool holds_records;  // an array whose elements are records
    std::set<std::string> keys;
    std::string last_key;
  };

  // The container starting now is a record: the top value, or an element of
  // a list of records.
  bool is_record_here() const { return frames_.empty() || (!frames_.back().is_object && frames_.back().holds_records); }
  // The array starting now holds records: a named list member of the top
  // record, or any list inside a top record given as an array.
  bool holds_records_here() const {
    if (frames_.size() != 1) return false;
    const Frame& top = frames_.back();
    if (!top.is_object) return true;
    for (auto name : record_lists_) {
      if (top.last_key == name) return true;
    }
    return false;
  }

  std::vector<std::string_view> record_lists_;
  std::vector<Frame> frames_;
  std::string repeated_;
};

std::string strip_exception_id(std::string what) {
  // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
  if (what.starts_with("[json.exception.")) {
    auto end = what.find("] ");
    if (end != std::string::npos) what.erase(0, end + 2);
  }
  return what;
}

// Reads one record's members from an object by name or from an array by
// position. Call take() once per member in declared order.
class MemberReader {
 public:
  // `required` of the `total` members must be present in the array form.
  MemberReader(const Json& v, std::string_view record_name, std::size_t total, std::size_t required) : v_(v) {
    std::string expected = "struct " + std::string(record_name);
    if (v.is_array()) {
      if (v.size() < required || v.size() > total) {
        error_ = "invalid length " + std::to_string(v.size()) + ", expected " + expected + " with " +
                 std::to_string(total) + " elements";
      }
    } else if (!v.is_object()) {
      error_ = invalid_type(v, expected);
    }
  }

  // The member's value, or nullptr when it is absent (a required one then
  // records the missing-member fault).
  const Json* take(std::string_view key, bool required) {
    std::size_t i = index_++;
    if (!error_.empty()) return nullptr;
    const Json* found = nullptr;
    if (v_.is_array()) {
      if (i < v_.size()) found = &v_[i];
    } else if (auto it = v_.find(std::string(key)); it != v_.end()) {
      found = &*it;
    }
    if (found == nullptr && required) error_ = "missing field `" + std::string(key) + "`";
    return found;
  }

  template <class T>
  void text_or_int(std::string_view key, T& out) {
    if (const Json* v = take(key, true)) note(decode_field(*v, out));
  }

  void note(std::string err) {
    if (error_.empty() && !err.empty()) error_ = std::move(err);
  }

  std::string finish() const { return error_; }

 private:
  const Json& v_;
  std::size_t index_ = 0;
  std::string error_;
};

std::string decode_event(const Json& v, IncomingSyncEvent& out) {
  MemberReader r(v, "IncomingSyncEvent", 4, 4);
  r.text_or_int("event_uuid", out.event_uuid);
  r.text_or_int("event_type", out.event_type);
  r.text_or_int("created_at", out.created_at);
  if (const Json* p = r.take("payload", true)) out.payload = *p;
  return r.finish();
}

// A list of events that may be missing (none) but not null.
void decode_events(MemberReader& r, std::string_view key, std::vector<IncomingSyncEvent>& out) {
  const Json* v = r.take(key, false);
  if (v == nullptr) return;
  if (!v->is_array()) return r.note(invalid_type(*v, "a sequence"));
  out.reserve(v->size());
  for (const Json& el : *v) {
    IncomingSyncEvent e;
    std::string err = decode_event(el, e);
    if (!err.empty()) return r.note(std::move(err));
    out.push_back(std::move(e));
  }
}

template <class Record, class Decode>
Outcome<Record> read_record(std::string_view body, std::initializer_list<std::string_view> lists, Decode decode) {
  auto parsed = parse_bounded_json(body, lists);
  if (!parsed) return fail(parsed.error());
  Record out;
  std::string err = decode(*parsed, out);
  if (!err.empty()) return fail(std::move(err));
  return out;
}

}  // namespace

Outcome<Json> parse_bounded_json(std::string_view text, std::initializer_list<std::string_view> record_lists) {
  if (nests_deeper_than(text, kMaxJsonNesting)) {
    return fail("nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels");
  }
  RepeatWatch watch(record_lists);
  Json::parser_callback_t cb = [&watch](int depth, Json::parse_event_t event, Json& parsed) {
    return watch(depth, event, parsed);
  };
  try {
    Json v = Json::parse(text.begin(), text.end(), cb);
    if (!watch.repeated().empty()) return fail("duplicate field `" + watch.repeated() + "`");
    return v;
  } catch (const Json::exception& e) {
    return fail(strip_exception_id(e.what()));
  }
}

Outcome<ProvisionStoreRequest> read_provision_request(std::string_view body) {
  return read_record<ProvisionStoreRequest>(body, {"initial_events"}, [](const Json& v, ProvisionStoreRequest& out) {
    MemberReader r(v, "ProvisionStoreRequest", 4, 3);
    r.text_or_int("store_name", out.store_name);
    r.text_or_int("device_id", out.device_id);
    r.text_or_int("terminal_name", out.terminal_name);
    decode_events(r, "initial_events", out.initial_events);
    return r.finish();
  });
}

Outcome<SyncRequest> read_sync_request(std::string_view body) {
  return read_record<SyncRequest>(body, {"events"}, [](const Json& v, SyncRequest& out) {
    MemberReader r(v, "SyncRequest", 4, 3);
    r.text_or_int("device_id", out.device_id);
    r.text_or_int("terminal_name", out.terminal_name);
    r.text_or_int("last_pulled_seq", out.last_pulled_seq);
    decode_events(r, "events", out.events);
    return r.finish();
  });
}

Outcome<BranchPushRequest> read_branch_push_request(std::string_view body) {
  return read_record<BranchPushRequest>(body, {}, [](const Json& v, BranchPushRequest& out) {
    MemberReader r(v, "BranchPushRequest", 3, 3);
    r.text_or_int("branch_code", out.branch_code);
    r.text_or_int("package_kind", out.package_kind);
    r.text_or_int("payload_b64", out.payload_b64);
    return r.finish();
  });
}

Outcome<BranchPullRequest> read_branch_pull_request(std::string_view body) {
  return read_record<BranchPullRequest>(body, {}, [](const Json& v, BranchPullRequest& out) {
    // The optional branch sits between two required members, so the array
    // form always has all three.
    MemberReader r(v, "BranchPullRequest", 3, 3);
    r.text_or_int("package_kind", out.package_kind);
    if (const Json* b = r.take("branch_code", false)) r.note(decode_field(*b, out.branch_code));
    r.text_or_int("since_seq", out.since_seq);
    return r.finish();
  });
}

}  // namespace carbunex::cloud_sync
