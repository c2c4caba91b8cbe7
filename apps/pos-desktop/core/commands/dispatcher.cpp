#include "commands/dispatcher.h"

#include <array>
#include <vector>

#include "commands/auth_cmd.h"
#include "commands/command_groups.h"
#include "commands/settings_cmd.h"

namespace carbunex {

namespace {

constexpr Guard kOwner = guard_roles(kOwnerOnly);
constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);
constexpr Guard kCounter = guard_roles(kCounterRoles);

// Guards of bodies that check roles themselves (branch and package commands,
// backups) are listed as kNoGuard: their bodies decide.
const std::array<CommandEntry, 84> kTable = {{
    {"list_users_public", kNoGuard, false, cmd_list_users_public},
    {"login_with_pin", kNoGuard, false, cmd_login_with_pin},
    {"logout_user", kNoGuard, false, cmd_logout_user},
    {"get_current_user", kNoGuard, false, cmd_get_current_user},
    {"change_my_pin", kLoggedIn, false, cmd_change_my_pin, true},
    {"save_user", kAdmin, false, cmd_save_user},
    {"get_store_settings", kNoGuard, false, cmd_get_store_settings},
    {"update_store_settings", kAdmin, false, cmd_update_store_settings},
    {"fetch_bcv_rate_online", kCounter, true, cmd_fetch_bcv_rate_online},
    {"set_bcv_rate_manual", kCounter, false, cmd_set_bcv_rate_manual},
    {"get_next_sku", kLoggedIn},
    {"generate_next_ean13", kLoggedIn},
    {"assign_missing_barcodes", kAdmin},
    {"list_products_with_variants", kLoggedIn},
    {"save_product_with_variants", kAdmin},
    {"adjust_variant_stock", kAdmin},
    {"record_merchandise_entry", kAdmin},
    {"get_merchandise_entries", kLoggedIn},
    {"get_kardex", kLoggedIn},
    {"list_categories", kLoggedIn},
    {"create_category", kAdmin},
    {"delete_category", kAdmin},
    {"bulk_import_products", kAdmin},
    {"list_expenses", kLoggedIn},
    {"create_expense", kCounter},
    {"delete_expense", kAdmin},
    {"preview_sale_totals", kLoggedIn},
    {"create_sale", kCounter},
    {"list_recent_sales", kLoggedIn},
    {"void_sale", kAdmin},
    {"process_size_exchange", kCounter},
    {"list_cashea_receivables", kLoggedIn},
    {"settle_cashea_receivable", kAdmin},
    {"list_layaways", kLoggedIn},
    {"create_layaway", kCounter},
    {"add_layaway_payment", kCounter},
    {"get_sales_analytics", kAdmin},
    {"get_active_register", kLoggedIn},
    {"list_all_open_registers", kAdmin},
    {"open_register", kCounter},
    {"submit_blind_close", kCounter},
    {"list_closed_registers", kAdmin},
    {"get_commissions_report", kAdmin},
    {"get_dashboard_summary", kLoggedIn},
    {"export_encrypted_backup", kNoGuard},
    {"export_encrypted_backup_data", kNoGuard},
    {"import_migration_backup", kOwner},
    {"get_network_status", kNoGuard},
    {"save_network_config", kAdmin},
    {"test_lan_connection", kNoGuard},
    {"control_local_server", kAdmin},
    {"configure_client_connection_on_login", kNoGuard},
    {"list_windows_printers", kNoGuard},
    {"format_ticket_preview", kLoggedIn},
    {"export_sale_ticket_pdf", kLoggedIn},
    {"export_test_pdf", kNoGuard},
    {"export_cash_audit_pdf", kAdmin},
    {"print_sale_ticket", kLoggedIn},
    {"print_test_ticket", kAdmin},
    {"export_sale_ticket_pdf_data", kLoggedIn},
    {"export_test_pdf_data", kNoGuard},
    {"export_cash_audit_pdf_data", kAdmin},
    {"export_sales_analytics_pdf_data", kAdmin},
    {"export_barcode_labels_pdf_data", kAdmin},
    {"export_barcode_labels_escpos_b64", kAdmin},
    {"print_barcode_labels_thermal", kAdmin},
    {"get_cloud_status", kNoGuard},
    {"test_cloud_connection", kNoGuard, true},
    {"provision_cloud_store", kNoGuard, true},
    {"join_cloud_store", kNoGuard, true},
    {"sync_cloud_now", kNoGuard, true},
    {"disable_cloud_sync", kOwner},
    {"connect_branch_cloud", kNoGuard, true},
    {"disconnect_branch_cloud", kOwner},
    {"push_branches_catalog_cloud", kNoGuard, true},
    {"enable_wifi_hub_principal", kNoGuard, true},
    {"join_wifi_hub_client", kNoGuard, true},
    {"list_branches_summary", kAdmin},
    {"create_branch", kOwner},
    {"get_branch_inventory", kAdmin},
    {"set_branch_stock", kAdmin},
    {"list_branch_sales", kAdmin},
    {"export_branch_package", kNoGuard},
    {"import_branch_package_data", kNoGuard},
}};

// The table with the handlers that the command groups register filled in.
std::vector<CommandEntry> build_table() {
  std::vector<CommandEntry> table(kTable.begin(), kTable.end());
  for (auto group : {catalog_command_handlers(), sales_command_handlers(), layaway_command_handlers(),
                     register_command_handlers(), cash_report_command_handlers(), expense_command_handlers(),
                     document_command_handlers(), barcode_command_handlers()}) {
    for (const NamedHandler& h : group) {
      for (CommandEntry& e : table) {
        if (e.name != h.name) continue;
        e.handler = h.handler;
        e.text_handler = h.text_handler;
      }
    }
  }
  return table;
}

}  // namespace

std::span<const CommandEntry> command_table() {
  static const std::vector<CommandEntry> table = build_table();
  return table;
}

const CommandEntry* find_command(std::string_view name) {
  for (const auto& e : command_table()) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

CommandReply Dispatcher::invoke(std::string_view name, const Json& args) {
  const CommandEntry* entry = find_command(name);
  if (entry == nullptr) return {false, {}, "Command " + std::string(name) + " not found"};
  if (entry->handler == nullptr && entry->text_handler == nullptr) return {false, {}, kNotAvailableYetText};

  CommandCall call(ctx_, entry->name, args, entry->guard, entry->allowed_before_pin_change);
  Outcome<OrderedJson> out;
  Outcome<std::string> text;
  try {
    if (entry->text_handler != nullptr) {
      text = entry->text_handler(call);
    } else {
      out = entry->handler(call);
    }
  } catch (const std::exception& e) {
    // Bodies return their faults as values; anything thrown is a fault of
    // ours, reported rather than allowed to take the process down.
    out = text = fail(std::string("Error interno: ") + e.what());
  }
  const bool ok = entry->text_handler != nullptr ? text.has_value() : out.has_value();
  if (ok && entry->guard.kind != GuardKind::none && !call.guard_ran()) {
    return {false, {}, "Error interno: el comando " + std::string(name) + " no verificó la sesión."};
  }
  if (entry->text_handler != nullptr) {
    if (!text) return {false, {}, text.error()};
    return {true, std::move(*text), {}};
  }
  if (!out) return {false, {}, out.error()};
  try {
    return {true, out->dump(), {}};
  } catch (const std::exception& e) {
    return {false, {}, e.what()};  // a result that cannot be written as JSON
  }
}

}  // namespace carbunex
