// The page's document and printing commands: printer list, ticket preview,
// ticket and test PDFs (saved, or saved and returned as data), printed
// tickets, and the cash audit and sales analytics PDFs. Documents are laid
// out, saved and printed on the machine where the user works, so none of
// these commands goes to the main register: only their data does, through
// the command's document source (document_fetch.h). No body holds the
// database lock while it draws, saves or prints.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cash/cash_audit.h"
#include "commands/command_groups.h"
#include "commands/document_fetch.h"
#include "documents/printer_send.h"
#include "documents/report_documents.h"
#include "documents/ticket_documents.h"
#include "documents/ticket_text.h"

namespace carbunex {

namespace {

constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);
constexpr CommandOptions kHere{.rpc = Rpc::local};

struct SaleIdArgs {
  std::int64_t sale_id = 0;
};
constexpr auto fields(const SaleIdArgs*) { return record("SaleIdArgs", field("sale_id", &SaleIdArgs::sale_id)); }

struct RegisterIdArgs {
  std::int64_t register_id = 0;
};
constexpr auto fields(const RegisterIdArgs*) {
  return record("RegisterIdArgs", field("register_id", &RegisterIdArgs::register_id));
}

struct PrinterNameArgs {
  std::string printer_name;
};
constexpr auto fields(const PrinterNameArgs*) {
  return record("PrinterNameArgs", field("printer_name", &PrinterNameArgs::printer_name));
}

struct AnalyticsPdfArgs {
  SalesAnalyticsQuery query;
};
constexpr auto fields(const AnalyticsPdfArgs*) {
  return record("AnalyticsPdfArgs", field("query", &AnalyticsPdfArgs::query));
}

// The params of the main register's document-data methods.
struct TicketBundleArgs {
  std::int64_t sale_id = 0;
  std::optional<std::int64_t> paper_width_mm;  // none: the store's width
};
constexpr auto fields(const TicketBundleArgs*) {
  return record("TicketBundleArgs", field("sale_id", &TicketBundleArgs::sale_id),
                field("paper_width_mm", &TicketBundleArgs::paper_width_mm));
}

// The test page's commands have no guard of their own: the body asks for a
// logged-in user, with the guard's texts.
Done require_logged_in(const CommandScope& s) {
  auto user = require_session_user(s.call().session());
  if (!user) return fail(user.error());
  if (user->must_change_pin) return fail(kMustChangePinText);
  return {};
}

Outcome<std::vector<PrinterInfoDto>> list_printers_body(const CommandScope&, const NoArgs&) { return list_printers(); }

Outcome<std::string> ticket_preview_body(const CommandScope& s, const SaleIdArgs& a) {
  CommandDocumentSource source(s);
  auto bundle = source.sale_ticket_bundle(a.sale_id);
  if (!bundle) return fail(bundle.error());
  return std::move(bundle->text);
}

Outcome<std::string> sale_ticket_pdf_body(const CommandScope& s, const SaleIdArgs& a) {
  CommandDocumentSource source(s);
  return save_sale_ticket_pdf(source, a.sale_id);
}

Outcome<std::string> test_pdf_body(const CommandScope& s, const NoArgs&) {
  if (auto u = require_logged_in(s); !u) return fail(u.error());
  CommandDocumentSource source(s);
  return export_test_pdf(source);
}

Outcome<std::string> cash_audit_pdf_body(const CommandScope& s, const RegisterIdArgs& a) {
  CommandDocumentSource source(s);
  auto data = export_cash_audit_pdf_data(source, a.register_id);
  if (!data) return fail(data.error());
  return "PDF de Cierre guardado y abierto: " + data->saved_path;
}

Outcome<std::string> print_sale_ticket_body(const CommandScope& s, const SaleIdArgs& a) {
  CommandDocumentSource source(s);
  return print_sale_ticket(source, a.sale_id);
}

Outcome<std::string> print_test_ticket_body(const CommandScope& s, const PrinterNameArgs& a) {
  CommandDocumentSource source(s);
  return print_test_ticket(source, a.printer_name);
}

Outcome<PdfExportDataDto> sale_ticket_pdf_data_body(const CommandScope& s, const SaleIdArgs& a) {
  CommandDocumentSource source(s);
  return export_sale_ticket_pdf_data(source, a.sale_id);
}

Outcome<PdfExportDataDto> test_pdf_data_body(const CommandScope& s, const NoArgs&) {
  if (auto u = require_logged_in(s); !u) return fail(u.error());
  CommandDocumentSource source(s);
  return build_test_pdf(source);
}

Outcome<PdfExportDataDto> cash_audit_pdf_data_body(const CommandScope& s, const RegisterIdArgs& a) {
  CommandDocumentSource source(s);
  return export_cash_audit_pdf_data(source, a.register_id);
}

Outcome<PdfExportDataDto> sales_analytics_pdf_data_body(const CommandScope& s, const AnalyticsPdfArgs& a) {
  CommandDocumentSource source(s);
  return export_sales_analytics_pdf_data(source, a.query);
}

// The main register's side of the document commands: only the data a
// document is made of leaves the store; the calling register lays it out.
Outcome<TicketBundleDto> ticket_bundle_body(const CommandScope& s, const TicketBundleArgs& a) {
  return get_sale_ticket_bundle(s.store().conn, a.sale_id, a.paper_width_mm);
}

Outcome<AuditPdfBundleDto> cash_audit_bundle_body(const CommandScope& s, const RegisterIdArgs& a) {
  return get_cash_audit_bundle(s.store().conn, s.user().role, a.register_id);
}

// The documents are laid out here; two of them also serve the main
// register's data methods they fetch through.

constexpr std::array kDocumentCommands = {
    command<NoArgs, std::vector<PrinterInfoDto>, list_printers_body, DbUse::none>("list_windows_printers", kNoGuard,
                                                                                  kHere),
    command<SaleIdArgs, std::string, ticket_preview_body, DbUse::none>("format_ticket_preview", kLoggedIn, kHere)
        .serving<TicketBundleArgs, TicketBundleDto, ticket_bundle_body>("get_sale_ticket_bundle"),
    command<SaleIdArgs, std::string, sale_ticket_pdf_body, DbUse::none>("export_sale_ticket_pdf", kLoggedIn, kHere),
    command<NoArgs, std::string, test_pdf_body, DbUse::none>("export_test_pdf", kNoGuard, kHere),
    command<RegisterIdArgs, std::string, cash_audit_pdf_body, DbUse::none>("export_cash_audit_pdf", kAdmin, kHere)
        .serving<RegisterIdArgs, AuditPdfBundleDto, cash_audit_bundle_body>("get_cash_audit_bundle"),
    command<SaleIdArgs, std::string, print_sale_ticket_body, DbUse::none>("print_sale_ticket", kLoggedIn, kHere),
    command<PrinterNameArgs, std::string, print_test_ticket_body, DbUse::none>("print_test_ticket", kAdmin, kHere),
    command<SaleIdArgs, PdfExportDataDto, sale_ticket_pdf_data_body, DbUse::none>("export_sale_ticket_pdf_data",
                                                                                 kLoggedIn, kHere),
    command<NoArgs, PdfExportDataDto, test_pdf_data_body, DbUse::none>("export_test_pdf_data", kNoGuard, kHere),
    command<RegisterIdArgs, PdfExportDataDto, cash_audit_pdf_data_body, DbUse::none>("export_cash_audit_pdf_data",
                                                                                    kAdmin, kHere),
    command<AnalyticsPdfArgs, PdfExportDataDto, sales_analytics_pdf_data_body, DbUse::none>(
        "export_sales_analytics_pdf_data", kAdmin, kHere),
};

}  // namespace


std::span<const CommandDescriptor> document_commands() { return kDocumentCommands; }

}  // namespace carbunex
