// The command groups: each file declares the descriptors of its own
// commands, and the dispatcher's table is these groups one after another,
// so a name lives in exactly one descriptor.
#pragma once

#include <span>
#include <string_view>

#include "commands/command_call.h"
#include "commands/command_descriptor.h"

namespace carbunex {

std::span<const CommandDescriptor> session_commands();      // auth_cmd.cpp: login, users
std::span<const CommandDescriptor> settings_commands();     // settings_cmd.cpp: store settings, BCV rate
std::span<const CommandDescriptor> catalog_commands();      // catalog_cmd.cpp
std::span<const CommandDescriptor> sales_commands();        // sales_cmd.cpp
std::span<const CommandDescriptor> layaway_commands();      // layaway_cmd.cpp
std::span<const CommandDescriptor> register_commands();     // register_cmd.cpp
std::span<const CommandDescriptor> cash_report_commands();  // cash_report_cmd.cpp
std::span<const CommandDescriptor> expense_commands();      // expenses_cmd.cpp
std::span<const CommandDescriptor> document_commands();     // printer_cmd.cpp
std::span<const CommandDescriptor> barcode_commands();      // barcode_cmd.cpp
std::span<const CommandDescriptor> network_commands();      // network_cmd.cpp: LAN role and local service
std::span<const CommandDescriptor> branch_commands();       // branch_cmd.cpp: branches and their packages
std::span<const CommandDescriptor> backup_commands();       // backup_cmd.cpp: encrypted backup and restore
std::span<const CommandDescriptor> cloud_join_commands();   // cloud_join_cmd.cpp: provisioning, joining, Wi-Fi hub
std::span<const CommandDescriptor> sync_commands();         // sync_cmd.cpp: cloud status, sync now
std::span<const CommandDescriptor> branch_hub_commands();   // branch_hub_cmd.cpp: branch packages through the sync server

}  // namespace carbunex
