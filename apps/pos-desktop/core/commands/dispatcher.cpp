/*
 * Builds the command table once from the groups and runs commands by exact name. invoke finds the
 * descriptor, wraps the call in a CommandCall and runs it. Anything thrown becomes an error reply.
 * A successful result from a guarded command whose guard never ran is refused.
 */
#include "commands/dispatcher.h"

#include <vector>

#include "base/file_errors.h"
#include "commands/command_groups.h"

namespace carbunex {

namespace {

std::vector<CommandDescriptor> build_table() {
  std::vector<CommandDescriptor> table;
  // The table follows the order of this list. find_command returns the first match, so a name
  // declared in two groups would hide its later entry.
  for (auto group : {session_commands(), settings_commands(), catalog_commands(), expense_commands(),
                     sales_commands(), layaway_commands(), cash_report_commands(), register_commands(),
                     document_commands(), barcode_commands(), network_commands(), branch_commands(), backup_commands(),
                     cloud_join_commands(), sync_commands(), branch_hub_commands()}) {
    table.insert(table.end(), group.begin(), group.end());
  }
  return table;
}

}  // namespace

std::span<const CommandDescriptor> command_table() {
  // Built on the first call, with initialisation made thread-safe by the language. The spans
  // handed out point into this vector for the rest of the program.
  static const std::vector<CommandDescriptor> table = build_table();
  return table;
}

// A linear scan with exact comparison, so there is no case folding or trimming.
const CommandDescriptor* find_command(std::string_view name) {
  for (const auto& d : command_table()) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

CommandReply Dispatcher::invoke(std::string_view name, const Json& args) {
  const CommandDescriptor* d = find_command(name);
  if (d == nullptr) return {false, {}, "Command " + std::string(name) + " not found"};

  CommandCall call(ctx_, d->name, args, d->guard, d->options.allowed_before_pin_change, d);
  Outcome<std::string> text;
  try {
    text = d->run(call);
  } catch (const std::exception& e) {
    // Bodies return their faults as values; anything thrown is a fault of
    // ours, reported rather than allowed to take the process down.
    text = fail(internal_error_text(e));
  }
  // Checked only on success, so an argument fault or a body fault is still reported as itself even
  // when the guard never ran.
  if (text && d->guard.kind != GuardKind::none && !call.guard_ran()) {
    return {false, {}, "Error interno: el comando " + std::string(name) + " no verificó la sesión."};
  }
  if (!text) return {false, {}, text.error()};
  return {true, std::move(*text), {}};
}

}  // namespace carbunex
