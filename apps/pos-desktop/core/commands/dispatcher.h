// The one door from the page to the core. The command table is the list of
// every command's descriptor, gathered from the command groups (each group
// file declares its own); the dispatcher finds the descriptor by name and
// runs it. A name that matches none answers "Command {name} not found".
//
// invoke() runs on the caller's thread; hosts run async commands (and, in the
// window, every command) off their UI thread. Command bodies serialise on the
// database lock, so concurrent calls are safe.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "commands/command_descriptor.h"
#include "commands/command_groups.h"

namespace carbunex {

// Every command, group by group.
std::span<const CommandDescriptor> command_table();
const CommandDescriptor* find_command(std::string_view name);

struct CommandReply {
  bool ok = false;
  std::string result_json;  // when ok: the result written as JSON text
  std::string error;        // when not ok: the message the page shows
};

class Dispatcher {
 public:
  explicit Dispatcher(CommandContext ctx) : ctx_(ctx) {}
  CommandReply invoke(std::string_view name, const Json& args);

 private:
  CommandContext ctx_;
};

// A forwarder that never leaves this machine (tests and benchmarks of the
// local roles): every forwarded call answers that the main register cannot
// be reached. The hosts use network/rpc_forwarder.h.
class UnavailableForwarder : public Forwarder {
 public:
  Outcome<Json> forward(const LocalNetworkConfig&, SessionState&, std::string_view, const Json&, bool) override {
    return fail("La conexión con la Caja Principal todavía no está disponible en esta versión de CARBUNEX.");
  }
};

}  // namespace carbunex
