// The two records that travel on the main register's POST /rpc: the request
// envelope a register sends and the reply envelope it gets back, with the
// strict reading of a request body (a repeated key, nesting beyond 128
// levels or anything after the value makes it unreadable) and the reply's
// fixed key order (ok, result, error).
//
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json_decode.h"
#include "base/outcome.h"
#include "base/strict_json.h"

namespace carbunex {

struct RpcRequestEnvelope {
  std::string method;
  Json params;                // null when absent
  std::string terminal_name;  // empty when absent
  std::optional<std::string> auth_token;
};

// Request bodies nest no deeper than this.
inline constexpr int kRpcMaxDepth = 128;

// Reads a request body: an object by key (other keys ignored) or an array
// [method, params, terminal_name, auth_token]. The error is the reader's
// description of the first fault.
Outcome<RpcRequestEnvelope> read_rpc_request(std::string_view body);

// {"ok":true,"result":…,"error":null} or {"ok":false,"result":null,"error":"…"}.
// Objects inside the result keep their sorted keys; text that is not UTF-8
// is written with U+FFFD, so a reply can always be written.
std::string rpc_reply_body(const Outcome<Json>& outcome);

// The success envelope around a result already written as JSON text (valid
// UTF-8, one value): the text goes in as it is, its objects' keys in the
// order its writer gave them. Written in the text's own buffer: a result
// this large is not copied into a second one.
std::string rpc_reply_text_body(std::string result_text);

}  // namespace carbunex
