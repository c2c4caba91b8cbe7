/*
 * Reads the request envelope of POST /rpc and writes its reply bodies. The request is parsed
 * strictly first, then its members are taken by key from an object or by position from an array,
 * and each is checked for type. Replies are assembled as text, so the envelope's keys stay in ok,
 * result, error order. The result is either a dumped value or result text that was already
 * written.
 */
#include "network/lan_envelope.h"

namespace carbunex {

Outcome<RpcRequestEnvelope> read_rpc_request(std::string_view body) {
  auto parsed = parse_strict_json(body, kRpcMaxDepth);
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
    // An array gives members by position and may hold 1 to 4 elements, so ["m"] alone is a request
    // with null params, an empty terminal and no token.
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
  // A null token counts as no token, the same as an absent one.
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
