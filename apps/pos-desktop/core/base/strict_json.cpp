/*
 * Runs the JSON library's parser with a callback that tracks nesting depth and the keys of each
 * open object. It throws its own StrictFault to stop the parse on a repeated key or on nesting
 * past the bound. That fault and the library's own exceptions both come back as a failed Outcome
 * that carries only a text.
 */
#include "base/strict_json.h"

#include <set>
#include <vector>

namespace carbunex {

namespace {

// A fault found while parsing that the JSON library itself lets through.
struct StrictFault {
  std::string detail;
};

}  // namespace

std::string json_reader_detail(const std::exception& e) {
  std::string what = e.what();
  // Only a text that starts with '[' and also contains "] " loses everything up to and including
  // that pair; any other text is returned whole.
  if (!what.empty() && what.front() == '[') {
    auto close = what.find("] ");
    if (close != std::string::npos) what.erase(0, close + 2);
  }
  return what;
}

Outcome<Json> parse_strict_json(std::string_view text, int max_depth) {
  // One set of keys per open object.
  std::vector<std::set<std::string>> open_objects;
  Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        // Checked at every opening brace or bracket before its contents are read, so the parse
        // stops before the recursion goes any deeper; arrays count toward the depth as well.
        if (depth >= max_depth) throw StrictFault{"recursion limit exceeded"};
        if (event == Json::parse_event_t::object_start) open_objects.emplace_back();
        break;
      case Json::parse_event_t::key:
        // Arrays push no set, so the back set always belongs to the innermost object; the same key
        // in a sibling or a nested object is accepted because each object has its own set.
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
    // Returning true keeps every value; the callback only checks and never filters.
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/true);
  } catch (const StrictFault& f) {
    return fail(f.detail);
  } catch (const std::exception& e) {
    return fail(json_reader_detail(e));
  }
}

}  // namespace carbunex
