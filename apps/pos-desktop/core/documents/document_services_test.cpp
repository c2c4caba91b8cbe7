// The document services end to end inside the core: a real store database,
// the export folder in a temp home, network printers on 127.0.0.1.
#include <gtest/gtest.h>

#include <fstream>

#include "base/base64.h"
#include "db/test_support.h"
#include "documents/document_test_support.h"
#include "documents/escpos.h"
#include "documents/ticket_text.h"
#include "documents/labels.h"
#include "documents/pdf_save.h"
#include "documents/pdf_writer.h"
#include "documents/printer_sink_test_support.h"
#include "documents/report_documents.h"
#include "documents/ticket_documents.h"

namespace carbunex {
namespace {

namespace fs = std::filesystem;

// The store database is held for the whole test; the documents read it
// through a source over that held connection, as a standalone register does.
class DocumentServicesTest : public testing::StoreDbTest {
 protected:
  // The home directory must exist before the base SetUp runs. source_ is built last, after the
  // store and sample sale. Its lambda calls store() on each use, so every document reads the held
  // connection.
  void SetUp() override {
    fs::create_directories(dir_.path() / "home");
    StoreDbTest::SetUp();
    testing::set_ticket_store(conn());
    sale_ = testing::insert_sample_sale(conn());
    source_.emplace([this] { return store(); }, db_->data_dir());
  }
  void sql(std::string_view s, const std::vector<SqlParam>& p = {}) { testing::exec_ok(conn(), s, p); }
  fs::path downloads() { return dir_.path() / "home" / "Downloads"; }

  // Members are initialised before SetUp, so these variables are already set when the database and
  // source come up. HOME and XDG_CONFIG_HOME keep export-folder lookup and configuration inside
  // the temp directory. TZ is a POSIX string for a fixed four-hours-behind-UTC zone with no
  // daylight saving.
  testing::ScopedEnv home_{"HOME", (dir_.path() / "home").string()};
  testing::ScopedEnv xdg_{"XDG_CONFIG_HOME", (dir_.path() / "home" / ".config").string()};
  testing::ScopedEnv no_open_{"CARBUNEX_NO_OPEN", "1"};
  testing::ScopedEnv tz_{"TZ", "<-04>4"};
  std::optional<testing::StoreDocumentSource> source_;
  std::int64_t sale_ = 0;
};

// With neither Downloads nor Documents present, the PDF lands in the data folder's pdf_tickets.
// The space and the '#' in "Cierre Caja #5" each become an underscore, giving "Cierre_Caja__5".
TEST_F(DocumentServicesTest, SaveNumbersNamesAndPicksTheFolder) {
  // No Downloads or Documents: the data folder's pdf_tickets.
  auto first = save_pdf_file(db_->data_dir(), "Cierre Caja #5", "%PDF-1");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, db_->data_dir() / "pdf_tickets" / "Cierre_Caja__5.pdf");

  // Documents is used when it is the only folder; once Downloads exists it takes precedence.
  fs::create_directories(dir_.path() / "home" / "Documents");
  EXPECT_EQ(pdf_export_folder(db_->data_dir()), dir_.path() / "home" / "Documents");
  fs::create_directories(downloads());
  EXPECT_EQ(pdf_export_folder(db_->data_dir()), downloads());

  // Saving the same base name again appends _2, then _3, to the file name.
  for (const char* want : {"CARBUNEX_Ticket_CBX-2503-001.pdf", "CARBUNEX_Ticket_CBX-2503-001_2.pdf",
                           "CARBUNEX_Ticket_CBX-2503-001_3.pdf"}) {
    auto p = save_pdf_file(db_->data_dir(), "CARBUNEX_Ticket_CBX-2503-001", "bytes");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->filename(), want);
  }
  // The non-ASCII letter and the dot each become one underscore, and an existing underscore is
  // kept.
  EXPECT_EQ(sanitize_file_name("Año 2025.v1_x"), "A_o_2025_v1_x");

  // Every name taken: an error, nothing overwritten, no stray file.
  std::ofstream(downloads() / "full.pdf") << "old";
  // Occupies full.pdf and full_2 through full_999, so save_pdf_file finds no free name. The checks
  // then confirm it returns an error, leaves the old bytes in place and leaves no .tmp file
  // behind.
  for (int n = 2; n <= 999; ++n) std::ofstream(downloads() / ("full_" + std::to_string(n) + ".pdf")) << "old";
  auto full = save_pdf_file(db_->data_dir(), "full", "new");
  ASSERT_FALSE(full);
  EXPECT_TRUE(full.error().starts_with("No se pudo crear PDF en ")) << full.error();
  std::ifstream f(downloads() / "full.pdf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "old");
  for (auto& e : fs::directory_iterator(downloads())) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// The offered filename stays the base name even when the file on disk gets a suffix. The decoded
// PDF must equal both layout_ticket_pdf of the ESC/POS text at 42 columns and the saved file.
TEST_F(DocumentServicesTest, TicketPdfDataKeepsTheOfferedName) {
  fs::create_directories(downloads());
  auto one = export_sale_ticket_pdf_data(*source_, sale_);
  ASSERT_TRUE(one) << one.error();
  auto two = export_sale_ticket_pdf_data(*source_, sale_);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->filename, "CARBUNEX_Ticket_CBX-2503-001.pdf");
  EXPECT_EQ(fs::path(two->saved_path).filename(), "CARBUNEX_Ticket_CBX-2503-001_2.pdf");
  auto bytes = base64_decode(two->base64_pdf);
  ASSERT_TRUE(bytes);
  std::string pdf(bytes->begin(), bytes->end());
  EXPECT_EQ(pdf, layout_ticket_pdf(two->esc_pos_text, 42));
  std::ifstream f(two->saved_path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), pdf);

  // The third save of the same ticket takes the _3 name and reports the full path.
  auto msg = save_sale_ticket_pdf(*source_, sale_);
  ASSERT_TRUE(msg);
  EXPECT_EQ(*msg, "PDF generado y abierto: " + (downloads() / "CARBUNEX_Ticket_CBX-2503-001_3.pdf").string());
  EXPECT_EQ(export_sale_ticket_pdf_data(*source_, 999).error(), "Venta no encontrada.");
  // The session checks of these documents belong to their commands
  // (commands/printer_cmd_test.cpp).
}

// At 58 mm paper width the text rules are 32 dashes. The PDF page is 216 points wide, and its
// strings hold the accented letters as octal escapes.
TEST_F(DocumentServicesTest, TestPageFollowsThePaperWidth) {
  sql("UPDATE store_settings SET paper_width_mm = 58");
  auto data = build_test_pdf(*source_);
  ASSERT_TRUE(data) << data.error();
  EXPECT_EQ(data->filename, "CARBUNEX_Prueba_Ticket.pdf");
  EXPECT_EQ(data->esc_pos_text, "BOUTIQUE ÑANDÚ\n" + std::string(32, '-') +
                                    "\nPRUEBA DE IMPRESORA / PDF CARBUNEX\nTasa BCV: Bs. 36,50\n"
                                    "Comprobante Interno No Fiscal\n" + std::string(32, '-') +
                                    "\nArchivo PDF generado correctamente.");
  auto bytes = base64_decode(data->base64_pdf);
  std::string pdf(bytes->begin(), bytes->end());
  EXPECT_NE(pdf.find("/MediaBox [0 0 216.00 220.00]"), std::string::npos);
  EXPECT_NE(pdf.find("/F2 9.00 Tf\n1 0 0 1 20.00 189.00 Tm\n(BOUTIQUE \\321AND\\332)"), std::string::npos);
  EXPECT_NE(pdf.find("/F2 9.00 Tf\n1 0 0 1 20.00 164.16 Tm\n(PRUEBA DE IMPRESORA / PDF CARBUNEX)"), std::string::npos);
  testing::render_pdf_to_png(pdf, "test_page");
}

// With no printer an error points to the PDF button. The PDF printer's name routes to saving a
// PDF. The sink's name sends raw bytes to 127.0.0.1.
TEST_F(DocumentServicesTest, PrintingTicketsChoosesThePath) {
  EXPECT_EQ(print_sale_ticket(*source_, sale_).error(),
            "No hay impresora térmica configurada. Use 'Descargar PDF' o seleccione una en Ajustes.");
  sql("UPDATE store_settings SET printer_name = 'Microsoft Print to PDF'");
  auto pdf = print_sale_ticket(*source_, sale_);
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_TRUE(pdf->starts_with("PDF generado y abierto: ")) << *pdf;

  testing::PrinterSink sink;
  sql("UPDATE store_settings SET printer_name = ?1", {sink.name()});
  auto sent = print_sale_ticket(*source_, sale_);
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(*sent, "Ticket enviado a impresora térmica.");
  auto bundle = get_sale_ticket_bundle(conn(), sale_, std::nullopt);
  std::string got = sink.received.get();
  // The job is a 5-byte header, the bundle text encoded as CP850, four newlines and a trailer.
  EXPECT_EQ(got, "\x1B\x40\x1B\x74\x02" + encode_cp850(bundle->text) + "\n\n\n\n\x1D\x56\x41\x10");
  // Right after the 5-byte header comes a 42-character rule, so the printed bundle used the
  // 42-column width.
  EXPECT_EQ(got.substr(5, 43), std::string(42, '=') + "\n");

  // The printer name is trimmed, so a blank one is rejected, while " Mi PDF " takes the PDF route.
  EXPECT_EQ(print_test_ticket(*source_, "   ").error(), "Seleccione primero una impresora en la lista.");
  auto test_pdf = print_test_ticket(*source_, " Mi PDF ");
  ASSERT_TRUE(test_pdf);
  EXPECT_TRUE(test_pdf->starts_with("PDF de prueba guardado y abierto: "));
  testing::PrinterSink test_sink;
  ASSERT_EQ(print_test_ticket(*source_, test_sink.name()).value_or(""), "Ticket de prueba enviado.");
  EXPECT_NE(test_sink.received.get().find("\n\xADImpresi\xA2n ESC/POS operativa!"), std::string::npos);
}

TEST_F(DocumentServicesTest, LabelCommandsSaveEncodeAndPrint) {
  std::int64_t v = 0;
  v = testing::insert_variant(conn(), "Vestido", "VES-1", std::string("5901234123457"), "S", "Rojo", 30);
  // Asks for 25 labels of one variant in "carta" format, with both flags of the request set.
  LabelPrintRequest req{{{v, 25}}, "carta", true, true};
  auto sheet = export_barcode_labels_pdf_data(*source_, req);
  ASSERT_TRUE(sheet) << sheet.error();
  EXPECT_EQ(sheet->filename, "CARBUNEX_Etiquetas_Carta.pdf");
  EXPECT_EQ(sheet->esc_pos_text, "");
  // Surrounding spaces in the format are ignored. The role is switched to supervisor for this one
  // call and then restored to owner.
  req.format = " thermal_pdf ";
  source_->role = UserRole::supervisor;
  auto roll = export_barcode_labels_pdf_data(*source_, req);
  source_->role = UserRole::owner;
  ASSERT_TRUE(roll);
  EXPECT_EQ(roll->filename, "CARBUNEX_Etiquetas_80mm.pdf");
  // The uppercase "THERMAL_PDF" is not matched and falls back to the Carta sheet.
  req.format = "THERMAL_PDF";
  EXPECT_EQ(export_barcode_labels_pdf_data(*source_, req)->filename, "CARBUNEX_Etiquetas_Carta.pdf");

  auto b64 = export_barcode_labels_escpos_b64(*source_, req);
  ASSERT_TRUE(b64);
  auto job = base64_decode(*b64);
  ASSERT_TRUE(job);
  std::string bytes(job->begin(), job->end());
  EXPECT_TRUE(bytes.starts_with("\x1B\x40"));
  EXPECT_TRUE(bytes.ends_with("\x1D\x56\x42\x08"));

  // The same message appears both with no printer set and with the PDF printer named in a
  // different letter case.
  const std::string config_msg =
      "Configure primero su impresora térmica de 80mm en Configuración, o use el botón 'PDF Rollo 80mm' / 'PDF Hoja "
      "Carta'.";
  EXPECT_EQ(print_barcode_labels_thermal(*source_, req).error(), config_msg);
  sql("UPDATE store_settings SET printer_name = 'Microsoft Print to pdf'");
  EXPECT_EQ(print_barcode_labels_thermal(*source_, req).error(), config_msg);
  testing::PrinterSink sink;
  sql("UPDATE store_settings SET printer_name = ?1", {sink.name()});
  // 600 labels are requested but 500 are reported. The sink must receive exactly what
  // build_escpos_labels produces from the bundle with both flags on.
  req.items = {{v, 600}};
  auto printed = print_barcode_labels_thermal(*source_, req);
  ASSERT_TRUE(printed) << printed.error();
  EXPECT_EQ(*printed, "500 etiqueta(s) enviadas a impresora térmica 80mm.");
  auto b = get_label_print_bundle(conn(), UserRole::owner, req.items);
  EXPECT_EQ(sink.received.get(), build_escpos_labels(b->items, b->store_name, true, true));
}

TEST_F(DocumentServicesTest, CashAuditAndAnalyticsReports) {
  // Closed shift 17 is inserted directly. Declared cash of 50 against an expected 51.5 shows up in
  // the audit text as -1,50.
  sql("INSERT INTO cash_registers (id, opened_by, opened_at, closed_by, closed_at, status, opening_usd, opening_bs,"
      " declared_cash_usd, declared_cash_bs, declared_pago_movil_bs, declared_punto_bs, declared_binance_usd,"
      " declared_cashea_usd, expected_cash_usd, expected_cash_bs, expected_pago_movil_bs, expected_punto_bs,"
      " expected_binance_usd, expected_cashea_usd, close_notes) VALUES (17, 1, '2025-03-01T12:00:00+00:00', 1,"
      " '2025-03-01T20:00:00+00:00', 'closed', 20, 100, 50, 200, 300, 400, 5, 6, 51.5, 200, 300, 400, 5, 6, 'ok')");
  auto audit = export_cash_audit_pdf_data(*source_, 17);
  ASSERT_TRUE(audit) << audit.error();
  EXPECT_EQ(audit->filename, "CARBUNEX_Cierre_Caja_17.pdf");
  EXPECT_TRUE(audit->esc_pos_text.starts_with("BOUTIQUE ÑANDÚ - CIERRE DE CAJA #17")) << audit->esc_pos_text;
  EXPECT_NE(audit->esc_pos_text.find("-1,50"), std::string::npos);
  auto bytes = base64_decode(audit->base64_pdf);
  std::string pdf(bytes->begin(), bytes->end());
  EXPECT_NE(pdf.find("/F2 9.50 Tf\n1 0 0 1 36.00 790.50 Tm\n(BOUTIQUE \\321AND\\332 - CIERRE DE CAJA #17"),
            std::string::npos);
  testing::render_pdf_to_png(pdf, "cash_audit");
  EXPECT_EQ(export_cash_audit_pdf_data(*source_, 999).error(), "Cierre de caja no encontrado.");

  // The branch filter keeps its spaces in the header ("Sucursal:  SUC-01   |"). With no terminal
  // filter the header reads "Todas las Cajas", and the file name is built from the two dates.
  SalesAnalyticsQuery q{2025, 3, "2025-03-01", "2025-03-31", std::string(" SUC-01 "), std::nullopt};
  auto report = export_sales_analytics_pdf_data(*source_, q);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->filename, "CARBUNEX_Ventas_2025-03-01_al_2025-03-31.pdf");
  EXPECT_TRUE(report->esc_pos_text.starts_with(
      "REPORTE GENERAL DE VENTAS - BOUTIQUE ÑANDÚ\nPeriodo: 2025-03-01 al 2025-03-31  |  Sucursal:  SUC-01   |  "
      "Caja: Todas las Cajas\n" + std::string(84, '=') + "\nRESUMEN MENSUAL (03/2025) - 1 ventas"))
      << report->esc_pos_text;
  EXPECT_NE(report->esc_pos_text.find("FECHA       HORA   TICKET     CAJA              METODOS           PAG.$    BS($ EQ)\n"),
            std::string::npos);
  auto rb = base64_decode(report->base64_pdf);
  testing::render_pdf_to_png(std::string(rb->begin(), rb->end()), "sales_analytics");
}

}  // namespace
}  // namespace carbunex
