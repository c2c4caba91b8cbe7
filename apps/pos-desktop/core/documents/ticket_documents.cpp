#include "documents/ticket_documents.h"

#include "db/base64.h"
#include "documents/document_fetch.h"
#include "documents/escpos.h"
#include "documents/pdf_save.h"
#include "documents/pdf_writer.h"
#include "documents/printer_send.h"
#include "documents/text_format.h"

namespace carbunex {

namespace {

Done require_user(CommandContext& ctx) {
  auto user = require_session_user(ctx.session);
  if (!user) return fail(user.error());
  if (user->must_change_pin) return fail(kMustChangePinText);
  return {};
}

std::string join_lines(std::initializer_list<std::string> lines) {
  std::string out;
  bool first = true;
  for (const auto& l : lines) {
    if (!first) out.push_back('\n');
    out += l;
    first = false;
  }
  return out;
}

}  // namespace

OrderedJson to_json(const PdfExportDataDto& d) {
  OrderedJson j = OrderedJson::object();
  j["filename"] = d.filename;
  j["saved_path"] = d.saved_path;
  j["base64_pdf"] = d.base64_pdf;
  j["esc_pos_text"] = d.esc_pos_text;
  return j;
}

Outcome<PdfExportDataDto> save_pdf_export(DbState& db, const std::string& base_name, const std::string& pdf,
                                          std::string text) {
  auto path = save_pdf_file(db.data_dir(), base_name, pdf);
  if (!path) return fail(path.error());
  return PdfExportDataDto{base_name + ".pdf", path->string(), base64_encode(pdf), std::move(text)};
}

std::string test_pdf_text(const StoreSettingsDto& s) {
  std::string rule = repeat_char(U'-', s.paper_width_mm < 59 ? 32 : 42);
  return join_lines({upper_text(s.store_name), rule, "PRUEBA DE IMPRESORA / PDF CARBUNEX",
                     "Tasa BCV: Bs. " + format_money(s.bcv_rate), "Comprobante Interno No Fiscal", rule,
                     "Archivo PDF generado correctamente."});
}

std::string test_ticket_text(const StoreSettingsDto& s) {
  std::string rule(32, '-');
  return join_lines({upper_text(s.store_name), rule, "PRUEBA DE IMPRESORA CARBUNEX",
                     "Tasa BCV: Bs. " + format_money(s.bcv_rate), "Comprobante Interno No Fiscal", rule,
                     "\xC2\xA1Impresi\xC3\xB3n ESC/POS operativa!"});
}

Outcome<std::string> save_sale_ticket_pdf(CommandContext& ctx, std::int64_t sale_id) {
  if (auto u = require_user(ctx); !u) return fail(u.error());
  auto bundle = fetch_sale_ticket_bundle(ctx, sale_id);
  if (!bundle) return fail(bundle.error());
  std::string pdf = layout_ticket_pdf(bundle->text, bundle->cols);
  auto path = save_pdf_file(ctx.db.data_dir(), "CARBUNEX_Ticket_" + bundle->ticket_number, pdf);
  if (!path) return fail(path.error());
  return "PDF generado y abierto: " + path->string();
}

Outcome<PdfExportDataDto> export_sale_ticket_pdf_data(CommandContext& ctx, std::int64_t sale_id) {
  if (auto u = require_user(ctx); !u) return fail(u.error());
  auto bundle = fetch_sale_ticket_bundle(ctx, sale_id);
  if (!bundle) return fail(bundle.error());
  std::string pdf = layout_ticket_pdf(bundle->text, bundle->cols);
  return save_pdf_export(ctx.db, "CARBUNEX_Ticket_" + sanitize_file_name(bundle->ticket_number), pdf,
                         std::move(bundle->text));
}

Outcome<PdfExportDataDto> build_test_pdf(CommandContext& ctx) {
  if (auto u = require_user(ctx); !u) return fail(u.error());
  auto settings = fetch_store_settings(ctx);
  if (!settings) return fail(settings.error());
  std::string text = test_pdf_text(*settings);
  std::string pdf = layout_ticket_pdf(text, settings->paper_width_mm < 59 ? 32 : 42);
  return save_pdf_export(ctx.db, "CARBUNEX_Prueba_Ticket", pdf, std::move(text));
}

Outcome<std::string> export_test_pdf(CommandContext& ctx) {
  auto data = build_test_pdf(ctx);
  if (!data) return fail(data.error());
  return "PDF de prueba guardado y abierto: " + data->saved_path;
}

Outcome<std::string> print_sale_ticket(CommandContext& ctx, std::int64_t sale_id) {
  if (auto u = require_user(ctx); !u) return fail(u.error());
  auto settings = fetch_store_settings(ctx);
  if (!settings) return fail(settings.error());
  if (trim_text(settings->printer_name).empty()) {
    return fail("No hay impresora térmica configurada. Use 'Descargar PDF' o seleccione una en Ajustes.");
  }
  if (is_pdf_printer_name(settings->printer_name)) return save_sale_ticket_pdf(ctx, sale_id);
  auto bundle = fetch_sale_ticket_bundle(ctx, sale_id);
  if (!bundle) return fail(bundle.error());
  if (auto sent = print_ticket_escpos(settings->printer_name, bundle->text); !sent) return fail(sent.error());
  return std::string("Ticket enviado a impresora térmica.");
}

Outcome<std::string> print_test_ticket(CommandContext& ctx, const std::string& printer_name) {
  std::string name = trim_text(printer_name);
  if (name.empty()) return fail("Seleccione primero una impresora en la lista.");
  if (is_pdf_printer_name(name)) return export_test_pdf(ctx);
  auto settings = fetch_store_settings(ctx);
  if (!settings) return fail(settings.error());
  if (auto sent = print_ticket_escpos(name, test_ticket_text(*settings)); !sent) return fail(sent.error());
  return std::string("Ticket de prueba enviado.");
}

}  // namespace carbunex
