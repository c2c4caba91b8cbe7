// The page's wire format for commands, written once for every host (the
// desktop window's bridge and the browser host's POST /__invoke):
//   call   {"cmd": "name", "args": {...}}      ("args" may be left out)
//   reply  {"ok":true,"result":<result JSON>}
//          {"error":"<message>","ok":false}
// Writing a reply never fails: text that is not valid UTF-8 (a damaged value
// in the store, a system message) is shown with U+FFFD in place of each bad
// sequence, exactly as the JSON library's replacing writer does, so one bad
// byte can neither break a reply nor end the process.
//
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/json_decode.h"
#include "base/outcome.h"
#include "commands/dispatcher.h"

namespace carbunex {

struct CommandRequest {
  std::string cmd;
  Json args = Json::object();  // {} when the call has none
};

// Reads a call; the Spanish message of what is wrong with it otherwise.
Outcome<CommandRequest> read_command_request(std::string_view text);

// {"ok":true,"result":…} or {"error":"…","ok":false}.
std::string reply_envelope(const CommandReply& reply);
// {"error":"…","ok":false}.
std::string error_envelope(std::string_view message);

// The text with every malformed UTF-8 sequence replaced by U+FFFD; valid
// text comes back unchanged.
std::string repair_utf8(std::string_view text);

}  // namespace carbunex
