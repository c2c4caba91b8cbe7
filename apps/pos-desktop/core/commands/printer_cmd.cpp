// The page's document and printing commands: printer list, ticket preview,
// ticket and test PDFs (saved, or saved and returned as data), printed
// tickets, and the cash audit and sales analytics PDFs. Each decodes its
// arguments, runs its guard and hands over to the document services.
#include "commands/command_groups.h"
#include "documents/printer_send.h"
#include "documents/report_documents.h"
#include "documents/ticket_documents.h"
#include "documents/document_fetch.h"

namespace carbunex {

namespace {

Outcome<OrderedJson> text_result(Outcome<std::string> r) {
  if (!r) return fail(r.error());
  return OrderedJson(*r);
}

Outcome<OrderedJson> data_result(Outcome<PdfExportDataDto> r) {
  if (!r) return fail(r.error());
  return to_json(*r);
}

Outcome<OrderedJson> cmd_list_windows_printers(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  OrderedJson list = OrderedJson::array();
  for (const auto& p : list_printers()) list.push_back(to_json(p));
  return list;
}

Outcome<OrderedJson> cmd_format_ticket_preview(CommandCall& call) {
  auto sale_id = call.arg<std::int64_t>("saleId");
  if (!sale_id) return fail(sale_id.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  auto bundle = fetch_sale_ticket_bundle(call.ctx(), *sale_id);
  if (!bundle) return fail(bundle.error());
  return OrderedJson(bundle->text);
}

Outcome<OrderedJson> cmd_export_sale_ticket_pdf(CommandCall& call) {
  auto sale_id = call.arg<std::int64_t>("saleId");
  if (!sale_id) return fail(sale_id.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  return text_result(save_sale_ticket_pdf(call.ctx(), *sale_id));
}

Outcome<OrderedJson> cmd_export_test_pdf(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return text_result(export_test_pdf(call.ctx()));
}

Outcome<OrderedJson> cmd_export_cash_audit_pdf(CommandCall& call) {
  auto register_id = call.arg<std::int64_t>("registerId");
  if (!register_id) return fail(register_id.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  auto data = export_cash_audit_pdf_data(call.ctx(), actor->role, *register_id);
  if (!data) return fail(data.error());
  return OrderedJson("PDF de Cierre guardado y abierto: " + data->saved_path);
}

Outcome<OrderedJson> cmd_print_sale_ticket(CommandCall& call) {
  auto sale_id = call.arg<std::int64_t>("saleId");
  if (!sale_id) return fail(sale_id.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  return text_result(print_sale_ticket(call.ctx(), *sale_id));
}

Outcome<OrderedJson> cmd_print_test_ticket(CommandCall& call) {
  auto name = call.arg<std::string>("printerName");
  if (!name) return fail(name.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  return text_result(print_test_ticket(call.ctx(), *name));
}

Outcome<OrderedJson> cmd_export_sale_ticket_pdf_data(CommandCall& call) {
  auto sale_id = call.arg<std::int64_t>("saleId");
  if (!sale_id) return fail(sale_id.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  return data_result(export_sale_ticket_pdf_data(call.ctx(), *sale_id));
}

Outcome<OrderedJson> cmd_export_test_pdf_data(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return data_result(build_test_pdf(call.ctx()));
}

Outcome<OrderedJson> cmd_export_cash_audit_pdf_data(CommandCall& call) {
  auto register_id = call.arg<std::int64_t>("registerId");
  if (!register_id) return fail(register_id.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return data_result(export_cash_audit_pdf_data(call.ctx(), actor->role, *register_id));
}

Outcome<OrderedJson> cmd_export_sales_analytics_pdf_data(CommandCall& call) {
  auto query = call.arg<SalesAnalyticsQuery>("query");
  if (!query) return fail(query.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return data_result(export_sales_analytics_pdf_data(call.ctx(), actor->role, *query));
}

constexpr NamedHandler kHandlers[] = {
    {"list_windows_printers", cmd_list_windows_printers},
    {"format_ticket_preview", cmd_format_ticket_preview},
    {"export_sale_ticket_pdf", cmd_export_sale_ticket_pdf},
    {"export_test_pdf", cmd_export_test_pdf},
    {"export_cash_audit_pdf", cmd_export_cash_audit_pdf},
    {"print_sale_ticket", cmd_print_sale_ticket},
    {"print_test_ticket", cmd_print_test_ticket},
    {"export_sale_ticket_pdf_data", cmd_export_sale_ticket_pdf_data},
    {"export_test_pdf_data", cmd_export_test_pdf_data},
    {"export_cash_audit_pdf_data", cmd_export_cash_audit_pdf_data},
    {"export_sales_analytics_pdf_data", cmd_export_sales_analytics_pdf_data},
};

}  // namespace

std::span<const NamedHandler> document_command_handlers() { return kHandlers; }

}  // namespace carbunex
