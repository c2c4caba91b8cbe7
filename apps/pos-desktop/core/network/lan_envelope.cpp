#include "network/lan_envelope.h"

#include <set>
#include <vector>

namespace carbunex {

namespace {

constexpr int kMaxDepth = 128;

// A fault found while parsing that the JSON library itself lets through.
struct StrictFault {
  std::string detail;
};

// "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
// without the library's bracketed tag.
std::string reader_detail(const std::exception& e) {
  std::string what = e.what();
  if (!what.empty() && what.front() == '[') {
    auto close = what.find("] ");
    if (close != std::string::npos) what.erase(0, close + 2);
  }
  return what;
}

}  // namespace

Outcome<Json> parse_strict_json(std::string_view text) {
  // One set of keys per open object, so a key given twice is caught where
  // the library would silently keep the last one.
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
  } catch (const StrictFault& f) {
    return fail(f.detail);
  } catch (const std::exception& e) {
    return fail(reader_detail(e));
  }
}

Outcome<RpcRequestEnvelope> read_rpc_request(std::string_view body) {
  auto parsed = parse_strict_json(body);
  if (!parsed) return fail(parsed.error());
  const Json& v = *parsed;

  const Json* method = nullptr;
  const Json* params = nullptr;
  const Json* terminal = nullptr;
  const Json* token = nullptr;
  if (v.is_object()) {
    auto take = [&](const char* key) -> const Json* {
      auto it = v.find(key);
      return it == v.end() ? nullptr : &*it;
    };
    method = take("method");
    params = take("params");
    terminal = take("terminal_name");
    token = take("auth_token");
  } else if (v.is_array()) {
    if (v.empty() || v.size() > 4) {
      return fail("invalid length " + std::to_string(v.size()) +
                  ", expected struct RpcRequestEnvelope with 4 elements");
    }
    method = &v[0];
    if (v.size() > 1) params = &v[1];
    if (v.size() > 2) terminal = &v[2];
    if (v.size() > 3) token = &v[3];
  } else {
    return fail(invalid_type(v, "struct RpcRequestEnvelope"));
  }

  if (method == nullptr) return fail("missing field `method`");
  RpcRequestEnvelope out;
  if (!method->is_string()) return fail(invalid_type(*method, "a string"));
  out.method = method->get<std::string>();
  out.params = params == nullptr ? Json(nullptr) : *params;
  if (terminal != nullptr) {
    if (!terminal->is_string()) return fail(invalid_type(*terminal, "a string"));
    out.terminal_name = terminal->get<std::string>();
  }
  if (token != nullptr && !token->is_null()) {
    if (!token->is_string()) return fail(invalid_type(*token, "a string"));
    out.auth_token = token->get<std::string>();
  }
  return out;
}

std::string rpc_reply_body(const Outcome<Json>& outcome) {
  // Written by hand: the envelope's own three keys keep this order, while
  // the result (a sorted JSON value) is written as it is.
  auto dump = [](const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };
  if (outcome) return "{\"ok\":true,\"result\":" + dump(*outcome) + ",\"error\":null}";
  return "{\"ok\":false,\"result\":null,\"error\":" + dump(Json(outcome.error())) + "}";
}

std::string rpc_reply_text_body(std::string result_text) {
  result_text.insert(0, "{\"ok\":true,\"result\":");
  result_text += ",\"error\":null}";
  return result_text;
}

}  // namespace carbunex
