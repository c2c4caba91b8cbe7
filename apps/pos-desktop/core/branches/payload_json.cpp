#include "branches/payload_json.h"

#include <set>
#include <vector>

namespace carbunex {

namespace {

// Deeper nesting than any payload has is refused before it can exhaust the
// stack of the recursive reader.
constexpr int kMaxDepth = 64;

struct StrictFault {
  std::string detail;
};

// "[json.exception.parse_error.101] parse error ..." without the tag.
std::string reader_detail(const std::exception& e) {
  std::string what = e.what();
  if (!what.empty() && what.front() == '[') {
    auto close = what.find("] ");
    if (close != std::string::npos) what.erase(0, close + 2);
  }
  return what;
}

}  // namespace

AnyJson AnyJson::of(const Json& v) { return AnyJson{v.dump(-1, ' ', false, Json::error_handler_t::replace)}; }

Json AnyJson::value() const { return Json::parse(text, nullptr, false); }

std::string decode_field(const Json& v, AnyJson& out) {
  out = AnyJson::of(v);
  return {};
}

// nlohmann::json keeps its members sorted; read back in order, that is the
// order the value is written in.
void to_json(OrderedJson& j, const AnyJson& v) {
  j = OrderedJson::parse(v.text, nullptr, false);
}

Outcome<Json> parse_payload_json(std::string_view text) {
  std::vector<std::set<std::string>> open_objects;
  Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        if (depth >= kMaxDepth) throw StrictFault{"recursion limit exceeded"};
        if (event == Json::parse_event_t::object_start) open_objects.emplace_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) {
          throw StrictFault{"duplicate field `" + parsed.get<std::string>() + "`"};
        }
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      default:
        break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/true);
  } catch (const StrictFault& d) {
    return fail(d.detail);
  } catch (const std::exception& e) {
    return fail(reader_detail(e));
  }
}

std::string payload_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace carbunex
