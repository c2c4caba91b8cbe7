#include "cloud_sync/wire_records.h"

#include <utility>
#include <vector>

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

// Builds the value while watching for a member given twice in a record.
// nlohmann keeps only the last of repeated keys, so repeats must be caught
// while parsing. A SAX handler over the plain DOM builder rather than a
// parse callback: the callback is called, through a std::function, for every
// value of every payload, which costs more than building the value itself.
class RepeatWatchingBuilder : public JsonSaxTypes {
 public:
  RepeatWatchingBuilder(Json& result, std::initializer_list<std::string_view> record_lists)
      : dom_(result), record_lists_(record_lists) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& text) { return dom_.number_float(v, text); }
  bool string(string_t& v) { return dom_.string(v); }
  bool binary(binary_t& v) { return dom_.binary(v); }

  bool start_object(std::size_t n) {
    frames_.push_back(Frame{true, is_record_here(), false, {}, {}});
    return dom_.start_object(n);
  }
  bool start_array(std::size_t n) {
    frames_.push_back(Frame{false, false, holds_records_here(), {}, {}});
    return dom_.start_array(n);
  }
  bool end_object() {
    frames_.pop_back();
    return dom_.end_object();
  }
  bool end_array() {
    frames_.pop_back();
    return dom_.end_array();
  }

  bool key(string_t& k) {
    Frame& f = frames_.back();
    // Only the top record's member names decide which lists hold records.
    if (frames_.size() == 1) f.last_key = k;
    if (f.is_record) {
      for (const std::string& seen : f.keys) {
        if (seen == k && repeated_.empty()) repeated_ = k;
      }
      f.keys.push_back(k);
    }
    return dom_.key(k);
  }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& last_token, const Exception& ex) {
    return dom_.parse_error(position, last_token, ex);  // throws: the caller words the fault
  }

  const std::string& repeated() const { return repeated_; }

 private:
  struct Frame {
    bool is_object;
    bool is_record;
    bool holds_records;  // an array whose elements are records
    std::vector<std::string> keys;  // of a record only: a handful of members
    std::string last_key;           // of the top value only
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

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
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

// Event payloads are taken out of the parsed body rather than copied.
template <class Record>
Outcome<Record> read_record(std::string_view body, std::initializer_list<std::string_view> lists) {
  auto parsed = parse_bounded_json(body, lists);
  if (!parsed) return fail(parsed.error());
  Record out;
  std::string err = decode_wire_record(*parsed, out, WireArrays::counted);
  if (!err.empty()) return fail(std::move(err));
  return out;
}

}  // namespace

Outcome<Json> parse_bounded_json(std::string_view text, std::initializer_list<std::string_view> record_lists) {
  if (nests_deeper_than(text, kMaxJsonNesting)) {
    return fail("nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels");
  }
  Json v;
  RepeatWatchingBuilder builder(v, record_lists);
  try {
    Json::sax_parse(text.begin(), text.end(), &builder);
    if (!builder.repeated().empty()) return fail("duplicate field `" + builder.repeated() + "`");
    return v;
  } catch (const Json::exception& e) {
    return fail(strip_exception_id(e.what()));
  }
}

Outcome<ProvisionStoreRequest> read_provision_request(std::string_view body) {
  return read_record<ProvisionStoreRequest>(body, {"initial_events"});
}

Outcome<SyncRequest> read_sync_request(std::string_view body) { return read_record<SyncRequest>(body, {"events"}); }

Outcome<BranchPushRequest> read_branch_push_request(std::string_view body) {
  return read_record<BranchPushRequest>(body, {});
}

Outcome<BranchPullRequest> read_branch_pull_request(std::string_view body) {
  return read_record<BranchPullRequest>(body, {});
}

}  // namespace carbunex::cloud_sync
