// Where a document's data comes from: the local store database in the
// standalone and cloud_sync modes, else the main register (or this machine's
// background service) as the RPC method of the same name. The layout,
// saving and printing always happen on the machine where the user works.
// Called from the command thread; the local bodies lock the database.
#pragma once

#include <cstdint>

#include "commands/command_call.h"
#include "documents/ticket_text.h"
#include "settings/store_settings.h"

namespace carbunex {

// client_terminal asks for its own paper width (local_paper_width_mm).
Outcome<TicketBundleDto> fetch_sale_ticket_bundle(CommandContext& ctx, std::int64_t sale_id);

// On a client terminal its own printer and paper width, when set, stand in
// for the main register's.
Outcome<StoreSettingsDto> fetch_store_settings(CommandContext& ctx);

// "Error de formato RPC (method): detail".
std::string rpc_format_error_text(std::string_view method, const std::string& detail);

}  // namespace carbunex
