#include "commands/page_types.h"

#include <cctype>
#include <map>
#include <set>
#include <string_view>

#include "app/network_config.h"
#include "auth/roles.h"
#include "auth/users.h"
#include "branches/branch_records.h"
#include "cash/cash_records.h"
#include "catalog/bulk_import.h"
#include "catalog/catalog_records.h"
#include "catalog/categories.h"
#include "catalog/stock_movements.h"
#include "commands/backup_cmd.h"
#include "commands/command_descriptor.h"
#include "commands/dispatcher.h"
#include "commands/network_cmd.h"
#include "commands/rpc_client.h"
#include "documents/label_records.h"
#include "documents/printer_send.h"
#include "documents/pdf_export.h"
#include "sales/cashea.h"
#include "sales/layaways.h"
#include "sales/sale_records.h"
#include "settings/store_settings.h"
#include "sync/provisioning.h"
#include "sync/sync_status.h"
#include "sync/wifi_hub.h"
#include "sync/sync_records.h"

namespace carbunex {

namespace {

// The hand-written literal unions of ui/src/lib/types.ts that fields name.
constexpr std::string_view kLiteralTypes[] = {"UserRole", "WholesaleMode", "CurrencyCode", "PaymentMethod",
                                              "NetworkMode", "BranchPackageKind"};

template <class... Records>
std::string interfaces() {
  std::string out;
  ((out += "\n" + typescript_interface<Records>()), ...);
  return out;
}

bool names_type(const std::string& text, std::string_view type) {
  for (std::size_t at = text.find(type); at != std::string::npos; at = text.find(type, at + 1)) {
    auto is_ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    bool starts = at == 0 || !is_ident(text[at - 1]);
    bool ends = at + type.size() >= text.size() || !is_ident(text[at + type.size()]);
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

std::string page_types_typescript() {
  std::string body = interfaces<
      // Sessions, users and settings
      ActiveUser, PublicUserSummary, SaveUserInput, StoreSettingsDto,
      // Catalogue and stock
      ProductVariantDto, ProductWithVariantsDto, MerchandiseEntryItemInput, RecordMerchandiseEntryRequest,
      MerchandiseBatchItemDto, MerchandiseBatchDto, MerchandiseEntryHistoryDto, KardexEntryDto, CategoryDto,
      BulkImportProductRow, BulkImportResultDto, BulkImportMatchDto,
      // Expenses
      CreateExpenseInput, ExpenseItemDto, ExpenseCategoryTotalDto, ExpensesReportDto,
      // Sales, layaways and Cashea
      CartLineRequest, PaymentLineInput, LinePriceBreakdown, CalculatedSaleTotals, CreateSaleRequest,
      SaleSummaryDto, ProcessExchangeRequest, CasheaReceivableDto, LayawayDto, CreateLayawayRequest,
      AddLayawayPaymentRequest,
      // Registers and reports
      SalesAnalyticsQuery, SalesCalendarDayDto, SalesPeriodSummaryDto, SaleAnalyticsRowDto, SalesAnalyticsReportDto,
      ActiveRegisterDto, BlindCloseInput, ClosedRegisterAuditDto, CommissionSummaryDto, DashboardSummaryDto,
      // Documents
      PdfExportDataDto, PrinterInfoDto, LabelPrintRequestItem, LabelPrintRequest,
      // Network, cloud and branches
      LocalNetworkConfig, ServerHealthDto, NetworkStatusDto, JoinCloudStoreInput, ConnectBranchCloudInput, JoinWifiClientInput, CloudSyncStatusDto, ProvisionResultDto,
      WifiHubSetupResultDto, CreateBranchInput, BranchSummaryDto, BranchInventoryItemDto, ExportPackageDto,
      ImportPackageResultDto,
      // Backups
      BackupExportDataDto>();

  std::string out =
      "// Written by `make page-types` from the core's record declarations and\n"
      "// its command table. Do not edit: change the declaration in the core.\n";
  std::string imports;
  for (std::string_view t : kLiteralTypes) {
    if (names_type(body, t)) imports += (imports.empty() ? "" : ", ") + std::string(t);
  }
  if (!imports.empty()) out += "\nimport type { " + imports + " } from './types';\n";
  out += body;

  std::set<std::string_view> names;
  for (const auto& d : command_table()) names.insert(d.name);
  out += "\n// Every command the core answers.\nexport type CommandName =\n";
  std::size_t i = 0;
  for (std::string_view n : names) {
    out += "  | '" + std::string(n) + "'" + (++i == names.size() ? ";\n" : "\n");
  }
  return out;
}

namespace {

// The type names a TypeScript type text refers to ("ActiveUser | null",
// "SaleSummaryDto[]"): identifiers that start with a capital.
void collect_type_names(std::string_view type, std::set<std::string>& names) {
  std::size_t i = 0;
  while (i < type.size()) {
    if (std::isalpha(static_cast<unsigned char>(type[i]))) {
      std::size_t start = i;
      while (i < type.size() && (std::isalnum(static_cast<unsigned char>(type[i])) || type[i] == '_')) ++i;
      if (std::isupper(static_cast<unsigned char>(type[start]))) names.emplace(type.substr(start, i - start));
    } else {
      ++i;
    }
  }
}

}  // namespace

std::string page_commands_typescript() {
  std::map<std::string_view, PageSignature> sigs;
  for (const auto& d : command_table()) sigs.emplace(d.name, d.page_signature(d));

  std::set<std::string> names;
  for (const auto& [name, sig] : sigs) {
    collect_type_names(sig.reply, names);
    for (const auto& a : sig.args) collect_type_names(a.type, names);
  }

  std::string out =
      "// Written by `make page-types` from the core's command table. Do not edit:\n"
      "// change the command's declaration in the core.\n"
      "\nimport { invokeCommand } from './bridge';\n";
  if (!names.empty()) {
    out += "import type {\n";
    for (const auto& n : names) out += "  " + n + ",\n";
    out += "} from './types';\n";
  }

  out += "\n// Every command: the arguments as the page sends them (camelCase keys)\n"
         "// and the result it answers with.\n"
         "export interface CommandSignatures {\n";
  for (const auto& [name, sig] : sigs) {
    out += "  " + std::string(name) + ": {\n    args: ";
    if (sig.args.empty()) out += "Record<string, never>";
    for (std::size_t i = 0; i < sig.args.size(); ++i) {
      const PageArg& a = sig.args[i];
      out += (i == 0 ? "{ " : "; ") + a.key + (a.optional ? "?: " : ": ") + a.type;
    }
    out += sig.args.empty() ? ";\n" : " };\n";
    out += "    reply: " + sig.reply + ";\n  };\n";
  }
  out += "}\n"
         "\nexport type DeclaredCommand = keyof CommandSignatures;\n"
         "export type DeclaredArgs<N extends DeclaredCommand> = CommandSignatures[N]['args'];\n"
         "export type DeclaredReply<N extends DeclaredCommand> = CommandSignatures[N]['reply'];\n";

  out += "\n// The argument keys of each command, in declared order.\n"
         "export const COMMAND_ARG_KEYS: { readonly [N in DeclaredCommand]: readonly (keyof DeclaredArgs<N>)[] } = {\n";
  for (const auto& [name, sig] : sigs) {
    out += "  " + std::string(name) + ": [";
    for (std::size_t i = 0; i < sig.args.size(); ++i) out += (i == 0 ? "'" : ", '") + sig.args[i].key + "'";
    out += "],\n";
  }
  out += "};\n";

  out += "\n// One call of a command with its declared arguments and result; the\n"
         "// arguments may be left out when none is required.\n"
         "export function callCommand<N extends DeclaredCommand>(\n"
         "  name: N,\n"
         "  ...args: Record<string, never> extends DeclaredArgs<N> ? [DeclaredArgs<N>?] : [DeclaredArgs<N>]\n"
         "): Promise<DeclaredReply<N>> {\n"
         "  return invokeCommand<DeclaredReply<N>>(name, args[0]);\n"
         "}\n";
  return out;
}

}  // namespace carbunex
