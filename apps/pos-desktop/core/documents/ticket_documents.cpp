/*
 * Turns sale and settings data from a DocumentSource into ticket output. That output is a PDF laid
 * out at the ticket's column width, saved as a bare file or as export data with its text, or an
 * ESC/POS job sent through print_ticket_escpos. Printing picks its route from the printer name: a
 * blank name is an error, a PDF-type name falls back to saving the PDF, and any other name goes to
 * the thermal path. The test page makes the same split between build_test_pdf and a printed test
 * ticket.
 */
#include "documents/ticket_documents.h"

#include "base/text.h"
#include "documents/escpos.h"
#include "documents/pdf_save.h"
#include "documents/pdf_writer.h"
#include "documents/printer_send.h"

namespace carbunex {

namespace {

// Puts a newline between entries and none after the last.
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

std::string test_pdf_text(const StoreSettingsDto& s) {
  // Uses the same 59 mm boundary as ticket_columns: 58 mm paper gets 32 dashes, and 59 mm or wider
  // gets 42.
  std::string rule = repeat_char(U'-', s.paper_width_mm < 59 ? 32 : 42);
  return join_lines({upper_text(s.store_name), rule, "PRUEBA DE IMPRESORA / PDF CARBUNEX",
                     "Tasa BCV: Bs. " + format_money(s.bcv_rate), "Comprobante Interno No Fiscal", rule,
                     "Archivo PDF generado correctamente."});
}

std::string test_ticket_text(const StoreSettingsDto& s) {
  // Always 32 dashes, whatever the paper width. The last line is written as UTF-8 escapes, which
  // the ESC/POS encoder later turns into code-page bytes.
  std::string rule(32, '-');
  return join_lines({upper_text(s.store_name), rule, "PRUEBA DE IMPRESORA CARBUNEX",
                     "Tasa BCV: Bs. " + format_money(s.bcv_rate), "Comprobante Interno No Fiscal", rule,
                     "\xC2\xA1Impresi\xC3\xB3n ESC/POS operativa!"});
}

Outcome<std::string> save_sale_ticket_pdf(DocumentSource& source, std::int64_t sale_id) {
  auto bundle = source.sale_ticket_bundle(sale_id);
  if (!bundle) return fail(bundle.error());
  std::string pdf = layout_ticket_pdf(bundle->text, bundle->cols);
  auto path = save_pdf_file(source.data_dir(), "CARBUNEX_Ticket_" + bundle->ticket_number, pdf);
  if (!path) return fail(path.error());
  // Returns a status message with the saved path, not the PDF data.
  return "PDF generado y abierto: " + path->string();
}

Outcome<PdfExportDataDto> export_sale_ticket_pdf_data(DocumentSource& source, std::int64_t sale_id) {
  auto bundle = source.sale_ticket_bundle(sale_id);
  if (!bundle) return fail(bundle.error());
  std::string pdf = layout_ticket_pdf(bundle->text, bundle->cols);
  // The ticket number is sanitized before it enters the file name, and the ticket text is moved
  // into the export data.
  return save_pdf_export(source.data_dir(), "CARBUNEX_Ticket_" + sanitize_file_name(bundle->ticket_number), pdf,
                         std::move(bundle->text));
}

Outcome<PdfExportDataDto> build_test_pdf(DocumentSource& source) {
  auto settings = source.store_settings();
  if (!settings) return fail(settings.error());
  std::string text = test_pdf_text(*settings);
  // The PDF width follows the same 32/42 rule as the dashes in the text.
  std::string pdf = layout_ticket_pdf(text, settings->paper_width_mm < 59 ? 32 : 42);
  return save_pdf_export(source.data_dir(), "CARBUNEX_Prueba_Ticket", pdf, std::move(text));
}

Outcome<std::string> export_test_pdf(DocumentSource& source) {
  auto data = build_test_pdf(source);
  if (!data) return fail(data.error());
  return "PDF de prueba guardado y abierto: " + data->saved_path;
}

Outcome<std::string> print_sale_ticket(DocumentSource& source, std::int64_t sale_id) {
  auto settings = source.store_settings();
  if (!settings) return fail(settings.error());
  // The stored name is trimmed before the check, so a name of only spaces counts as no printer.
  // This check runs before the sale is read.
  if (trim_text(settings->printer_name).empty()) {
    return fail("No hay impresora térmica configurada. Use 'Descargar PDF' o seleccione una en Ajustes.");
  }
  // A PDF-type printer saves the ticket as a PDF instead of sending bytes; save_sale_ticket_pdf
  // reads the bundle itself.
  if (is_pdf_printer_name(settings->printer_name)) return save_sale_ticket_pdf(source, sale_id);
  auto bundle = source.sale_ticket_bundle(sale_id);
  if (!bundle) return fail(bundle.error());
  if (auto sent = print_ticket_escpos(settings->printer_name, bundle->text); !sent) return fail(sent.error());
  return std::string("Ticket enviado a impresora térmica.");
}

Outcome<std::string> print_test_ticket(DocumentSource& source, const std::string& printer_name) {
  // The name comes from the caller, not from the settings, and is trimmed. Settings are read only
  // on the thermal path, for the store name and rate.
  std::string name = trim_text(printer_name);
  if (name.empty()) return fail("Seleccione primero una impresora en la lista.");
  if (is_pdf_printer_name(name)) return export_test_pdf(source);
  auto settings = source.store_settings();
  if (!settings) return fail(settings.error());
  if (auto sent = print_ticket_escpos(name, test_ticket_text(*settings)); !sent) return fail(sent.error());
  return std::string("Ticket de prueba enviado.");
}

}  // namespace carbunex
