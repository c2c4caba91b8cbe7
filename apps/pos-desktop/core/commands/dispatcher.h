// The one door from the page to the core: a table of every command name with
// its guard, whether it waits on the network (async), and its handler. A
// handler decodes its arguments, runs the table's guard, routes by network
// mode and encodes the result; the dispatcher turns the outcome into the
// page's answer. Commands whose body is not built yet answer
// kNotAvailableYetText.
//
// invoke() runs on the caller's thread; hosts run async commands (and, in the
// window, every command) off their UI thread. Command bodies serialise on the
// database lock, so concurrent calls are safe.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "commands/command_call.h"
#include "commands/command_groups.h"

namespace carbunex {

struct CommandEntry {
  std::string_view name;
  Guard guard;
  bool async = false;
  CommandHandler handler = nullptr;  // nullptr (and no text handler): not available yet
  bool allowed_before_pin_change = false;
  TextCommandHandler text_handler = nullptr;
};

// The whole table, in its fixed order.
std::span<const CommandEntry> command_table();
const CommandEntry* find_command(std::string_view name);

struct CommandReply {
  bool ok = false;
  std::string result_json;  // when ok: the result written as JSON text
  std::string error;        // when not ok: the message the page shows
};

class Dispatcher {
 public:
  explicit Dispatcher(CommandContext ctx) : ctx_(ctx) {}
  // A name that matches no command answers "Command {name} not found".
  CommandReply invoke(std::string_view name, const Json& args);

 private:
  CommandContext ctx_;
};

// Answers every forwarded call with kNotAvailableYetText until the LAN
// transport exists.
class UnavailableForwarder : public Forwarder {
 public:
  Outcome<Json> forward(const LocalNetworkConfig&, SessionState&, std::string_view, const Json&, bool) override {
    return fail("La conexión con la Caja Principal todavía no está disponible en esta versión de CARBUNEX.");
  }
};

}  // namespace carbunex
