// Handlers of the command groups, each registered by its own file, so a
// group can be built without touching the command table. The table keeps the
// names, guards and order; a name whose group has no handler yet answers the
// not-available text.
#pragma once

#include <span>
#include <string_view>

#include "commands/command_call.h"

namespace carbunex {

using CommandHandler = Outcome<OrderedJson> (*)(CommandCall&);
// A handler that writes its result as JSON text itself (the results too
// large to build as a JSON value first).
using TextCommandHandler = Outcome<std::string> (*)(CommandCall&);

struct NamedHandler {
  std::string_view name;
  CommandHandler handler = nullptr;
  TextCommandHandler text_handler = nullptr;  // instead of `handler`
};

std::span<const NamedHandler> catalog_command_handlers();      // catalog_cmd.cpp: products, stock, categories, import
std::span<const NamedHandler> sales_command_handlers();        // sales_cmd.cpp: preview, sale, recent, void, exchange
std::span<const NamedHandler> layaway_command_handlers();      // layaway_cmd.cpp: layaways and Cashea receivables
std::span<const NamedHandler> register_command_handlers();     // register_cmd.cpp: shifts and the dashboard
std::span<const NamedHandler> cash_report_command_handlers();  // cash_report_cmd.cpp: blind close, audits, analytics
std::span<const NamedHandler> expense_command_handlers();      // expenses_cmd.cpp
std::span<const NamedHandler> document_command_handlers();     // printer_cmd.cpp: tickets, PDFs, printers
std::span<const NamedHandler> barcode_command_handlers();      // barcode_cmd.cpp: label documents

}  // namespace carbunex
