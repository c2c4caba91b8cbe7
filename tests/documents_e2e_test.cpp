// Documents through `carbunex --web-ui`: the preview of a recorded sale, the
// ticket saved as PDF (path and Base64), and labels as a letter-sheet PDF,
// all rendered with pdftoppm into the build's test-output folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "db/sqlite.h"
#include "db/test_support.h"
#include "support/carbunex_process.h"
#include "support/invoke_replies.h"
#include "support/counter_store_test.h"
#include "support/owner_session.h"

namespace carbunex {
namespace {

using carbunex::testing::error_of;
using carbunex::testing::result_of;
using nlohmann::json;
namespace fs = std::filesystem;

// Keeps the PDF and its PNG pages under the build's test-output folder.
void render(const std::string& pdf, const std::string& name) {
  // Writes the PDF bytes to documents_e2e/<name>.pdf and rasterizes them at 72 dpi into PNG pages
  // named after <name>.
  fs::path dir = fs::path(CARBUNEX_TEST_OUTPUT_DIR) / "documents_e2e";
  fs::create_directories(dir);
  fs::path file = dir / (name + ".pdf");
  std::ofstream(file, std::ios::binary) << pdf;
  // Both paths are wrapped in single quotes for the shell.
  std::string cmd = "pdftoppm -r 72 -png '" + file.string() + "' '" + (dir / name).string() + "'";
  // std::system returns a wait status, hence the WIFEXITED and WEXITSTATUS check.
  int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << "pdftoppm falló para " << name;
  // pdftoppm pads page numbers to the width of the page count, so the first page may be named -1
  // or -01.
  ASSERT_TRUE(fs::exists(dir / (name + "-1.png")) || fs::exists(dir / (name + "-01.png")));
}

class DocumentsE2E : public carbunex::testing::CounterStoreTest {
 protected:
  // 36.5 is the bolivar rate seen in the preview: a $20 blouse prints as Bs. 730,00.
  DocumentsE2E() : CounterStoreTest(36.5) {}

  // HOME and XDG_CONFIG_HOME point inside the temporary data folder, so the saved ticket lands in
  // its home/Downloads. CARBUNEX_NO_OPEN and TZ=UTC are set for the host as well.
  std::map<std::string, std::optional<std::string>> extra_env() const override {
    return {{"HOME", (appdata_.path() / "home").string()},
            {"XDG_CONFIG_HOME", (appdata_.path() / "home" / ".config").string()},
            {"CARBUNEX_NO_OPEN", "1"},
            {"TZ", "UTC"}};
  }
  // The Downloads folder is created before the base SetUp runs, and the ticket PDF is expected to
  // be saved into it.
  void SetUp() override {
    fs::create_directories(appdata_.path() / "home" / "Downloads");
    CounterStoreTest::SetUp();
  }

  // Like the cash fixture's seed, but the variant also gets a barcode, size M, colour Azul and the
  // SKU <name>-M, with stock 10.
  std::int64_t seed_garment(const std::string& name, double price, const std::string& barcode) {
    EXPECT_TRUE(db_->execute("INSERT INTO products (name, price_list1_usd, created_at) VALUES (?1, ?2, 't')",
                             {name, price}));
    std::int64_t product = db_->last_insert_rowid();
    EXPECT_TRUE(db_->execute("INSERT INTO product_variants (product_id, sku, barcode, size, color, stock) "
                             "VALUES (?1, ?2, ?3, 'M', 'Azul', 10)",
                             {product, name + "-M", barcode}));
    return db_->last_insert_rowid();
  }

};

TEST_F(DocumentsE2E, TicketPreviewPdfAndLabelSheet) {
  std::int64_t blusa = seed_garment("Blusa", 20.0, "5901234123457");
  // A register is opened before the sale.
  ASSERT_TRUE(call("open_register", {{"openingUsd", 0}, {"openingBs", 0}}).value("ok", false));
  // Two blouses at $20 each, paid with exactly $40 cash, so no change.
  json req = {{"items", json::array({{{"variant_id", blusa}, {"qty", 2}}})},
              {"payments", json::array({{{"method", "efectivo_usd"},
                                         {"currency", "USD"},
                                         {"amount_original", 40.0},
                                         {"reference_code", ""},
                                         {"note_serial", ""}}})},
              {"requested_change_usd", 0.0},
              {"change_method_bs", "efectivo_bs"},
              {"seller_id", nullptr},
              {"customer_name", "Ana"},
              {"customer_doc", ""},
              {"cashea_order_ref", nullptr}};
  json sold = result_of(call("create_sale", {{"req", req}}));
  std::string ticket = sold.value("ticket_number", "");
  // The sale id is looked up from the ticket number in the reply.
  auto sale_id = db_->query_int("SELECT id FROM sales WHERE ticket_number = ?1", {ticket});
  ASSERT_TRUE(sale_id) << sold.dump();

  json preview = result_of(call("format_ticket_preview", {{"saleId", *sale_id}}));
  ASSERT_TRUE(preview.is_string());
  std::string text = preview.get<std::string>();
  // The preview is plain text that opens with a rule of 42 '=' characters.
  EXPECT_TRUE(text.starts_with(std::string(42, '=') + "\n")) << text;
  EXPECT_NE(text.find("Nro. Interno: " + ticket + "\n"), std::string::npos);
  // The item line shows size and colour, then quantity times unit price in bolivars: 20 × 36.5 =
  // 730,00.
  EXPECT_NE(text.find("Blusa (M/Azul)\n  2 x Bs. 730,00"), std::string::npos) << text;
  EXPECT_NE(text.find("Efectivo Divisas"), std::string::npos);
  // An unknown sale id is refused with this text.
  EXPECT_EQ(error_of(call("format_ticket_preview", {{"saleId", 9999}})), "Venta no encontrada.");

  // One call returns the filename, the saved path, the same ESC/POS text as the preview and the
  // PDF in Base64. The decoded bytes must equal the saved file.
  json data = result_of(call("export_sale_ticket_pdf_data", {{"saleId", *sale_id}}));
  EXPECT_EQ(data["filename"], "CARBUNEX_Ticket_" + ticket + ".pdf");
  fs::path saved = data["saved_path"].get<std::string>();
  EXPECT_EQ(saved, appdata_.path() / "home" / "Downloads" / ("CARBUNEX_Ticket_" + ticket + ".pdf"));
  EXPECT_EQ(data["esc_pos_text"], text);
  auto pdf = base64_decode(data["base64_pdf"].get<std::string>());
  ASSERT_TRUE(pdf);
  std::string pdf_bytes(pdf->begin(), pdf->end());
  std::ifstream f(saved, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), pdf_bytes);
  // The MediaBox width of 276.00 points is the ticket's page width.
  EXPECT_NE(pdf_bytes.find("/MediaBox [0 0 276.00 "), std::string::npos);
  render(pdf_bytes, "ticket");

  // Thirty labels in letter ("carta") format, with price and store name. The sheet has two pages
  // (/Count 2) and no ESC/POS text.
  json labels = result_of(call("export_barcode_labels_pdf_data",
                               {{"req",
                                 {{"items", json::array({{{"variant_id", blusa}, {"qty", 30}}})},
                                  {"format", "carta"},
                                  {"include_price", true},
                                  {"include_store_name", true}}}}));
  EXPECT_EQ(labels["filename"], "CARBUNEX_Etiquetas_Carta.pdf");
  EXPECT_EQ(labels["esc_pos_text"], "");
  auto sheet = base64_decode(labels["base64_pdf"].get<std::string>());
  ASSERT_TRUE(sheet);
  std::string sheet_bytes(sheet->begin(), sheet->end());
  EXPECT_NE(sheet_bytes.find("/Count 2"), std::string::npos);
  render(sheet_bytes, "labels_letter");

  // Printing needs a configured thermal printer; without one, the refusal points to the PDF
  // download or Settings.
  EXPECT_EQ(error_of(call("print_sale_ticket", {{"saleId", *sale_id}})),
            "No hay impresora térmica configurada. Use 'Descargar PDF' o seleccione una en Ajustes.");
  // Listing printers still answers ok here.
  EXPECT_TRUE(call("list_windows_printers").value("ok", false));
}

}  // namespace
}  // namespace carbunex
