// Test-only helpers of the document tests: a recorded sale written with
// plain SQL (the sales writer is not needed to print a ticket), a product
// variant for labels, the documents' data read straight from the test's
// store, and the PDF-to-PNG check through pdftoppm whose PNGs stay in the
// build's test-output folder. Used from the test's own thread.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "cash/sales_analytics.h"
#include "db/sqlite.h"
#include "db/store.h"
#include "documents/document_source.h"
#include "documents/labels.h"

namespace carbunex::testing {

inline void exec_ok(const Connection& conn, std::string_view sql, const std::vector<SqlParam>& params = {}) {
  auto r = conn.execute(sql, params);
  ASSERT_TRUE(r) << sql << ": " << r.error();
}

// The store of the ticket fixtures.
inline void set_ticket_store(const Connection& conn, std::int64_t paper_mm = 80) {
  exec_ok(conn,
          "UPDATE store_settings SET store_name = ?1, rif = ?2, phone = ?3, address = ?4, paper_width_mm = ?5, "
          "bcv_rate = 36.5 WHERE id = 1",
          {std::string("Boutique Ñandú"), std::string("J-12345678-9"), std::string("0414-5551234"),
           std::string("Av. 23 de Enero, Barinas"), paper_mm});
}

// A product with one variant; returns the variant id.
inline std::int64_t insert_variant(const Connection& conn, const std::string& name, const std::string& sku,
                                   const std::optional<std::string>& barcode, const std::string& size,
                                   const std::string& color, double price) {
  exec_ok(conn, "INSERT INTO products (name, price_list1_usd, created_at) VALUES (?1, ?2, '2025-01-01T00:00:00+00:00')",
          {name, price});
  std::int64_t pid = conn.last_insert_rowid();
  SqlParam bc = barcode ? SqlParam(*barcode) : SqlParam(nullptr);
  exec_ok(conn, "INSERT INTO product_variants (product_id, sku, barcode, size, color, stock) VALUES (?1, ?2, ?3, ?4, ?5, 10)",
          {pid, sku, bc, size, color});
  return conn.last_insert_rowid();
}

// A completed sale of two items, a dollar and a Pago Móvil payment and
// 50 Bs. of change, at a rate of 36.50; returns the sale id.
inline std::int64_t insert_sample_sale(const Connection& conn, const std::string& ticket = "CBX-2503-001") {
  std::int64_t user = conn.query_int("SELECT MIN(id) FROM users").value_or(1);
  exec_ok(conn, "INSERT INTO cash_registers (opened_by, opened_at) VALUES (?1, '2025-03-01T12:00:00+00:00')", {user});
  std::int64_t reg = conn.last_insert_rowid();
  exec_ok(conn,
          "INSERT INTO sales (ticket_number, cash_register_id, cashier_id, customer_name, customer_doc, tariff_applied,"
          " bcv_rate_applied, subtotal_list1_usd, igtf_usd, total_usd, total_bs, change_given_usd, change_given_bs,"
          " change_method_bs, created_at) VALUES (?1, ?2, ?3, 'María Pérez', ' V-12345678 ', 'list1_bcv', 36.5, 45.5,"
          " 0.6, 46.1, 1682.65, 0.0, 50.0, 'efectivo_bs', '2025-03-01T16:15:00+00:00')",
          {ticket, reg, user});
  std::int64_t sale = conn.last_insert_rowid();
  std::int64_t v1 = insert_variant(conn, "Franela Básica", ticket + "-1", std::nullopt, "M", "Negro", 10.0);
  std::int64_t v2 = insert_variant(conn, "Jean Clásico", ticket + "-2", std::nullopt, "32", "Azul", 25.5);
  exec_ok(conn,
          "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, line_total_usd)"
          " VALUES (?1, ?2, 'Franela Básica', 'M', 'Negro', 2, 10.0, 20.0), (?1, ?3, 'Jean Clásico', '32', 'Azul', 1,"
          " 25.5, 25.5)",
          {sale, v1, v2});
  exec_ok(conn,
          "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, reference_code,"
          " created_at) VALUES (?1, 'efectivo_usd', 'USD', 20.0, 20.0, '', 't'), (?1, 'pago_movil', 'VES', 1000.0,"
          " 27.4, '123456', 't')",
          {sale});
  return sale;
}

// The documents' data as a standalone register's command reads it, from the
// store the test holds (its connection and clock), for a user of `role`.
class StoreDocumentSource final : public DocumentSource {
 public:
  StoreDocumentSource(std::function<Store()> store, std::filesystem::path data_dir, UserRole role = UserRole::owner)
      : role(role), store_(std::move(store)), data_dir_(std::move(data_dir)) {}

  Outcome<TicketBundleDto> sale_ticket_bundle(std::int64_t sale_id) override {
    return get_sale_ticket_bundle(store_().conn, sale_id, std::nullopt);
  }
  Outcome<StoreSettingsDto> store_settings() override { return read_store_settings(store_().conn); }
  Outcome<LabelPrintBundleDto> label_print_bundle(const std::vector<LabelPrintRequestItem>& items) override {
    return get_label_print_bundle(store_().conn, role, items);
  }
  Outcome<AuditPdfBundleDto> cash_audit_bundle(std::int64_t register_id) override {
    return get_cash_audit_bundle(store_().conn, role, register_id);
  }
  Outcome<SalesAnalyticsReportDto> sales_analytics(const SalesAnalyticsQuery& query) override {
    return get_sales_analytics(store_(), role, query);
  }
  std::filesystem::path data_dir() const override { return data_dir_; }

  UserRole role;

 private:
  std::function<Store()> store_;
  std::filesystem::path data_dir_;
};

// Where PNG renderings of the documents are kept: $CARBUNEX_TEST_OUTPUT_DIR,
// else test-output beside the test binary.
inline std::filesystem::path test_output_dir() {
  if (const char* d = std::getenv("CARBUNEX_TEST_OUTPUT_DIR"); d != nullptr && *d != '\0') return d;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::temp_directory_path() : exe.parent_path()) / "test-output";
}

// Writes the PDF and renders every page with pdftoppm; fails the test when
// the render fails. Returns the number of PNG pages produced.
inline int render_pdf_to_png(const std::string& pdf, const std::string& name) {
  auto dir = test_output_dir() / "documents";
  std::filesystem::create_directories(dir);
  auto pdf_path = dir / (name + ".pdf");
  {
    std::ofstream f(pdf_path, std::ios::binary | std::ios::trunc);
    f.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  }
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with(name + "-") && e.path().extension() == ".png") {
      std::filesystem::remove(e.path());
    }
  }
  auto err_path = dir / (name + ".pdftoppm.txt");
  std::string cmd = "pdftoppm -r 72 -png '" + pdf_path.string() + "' '" + (dir / name).string() + "' 2>'" +
                    err_path.string() + "'";
  int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << "pdftoppm falló para " << name;
  // Poppler repairs broken files silently except for these complaints.
  std::ifstream err(err_path);
  std::string complaints((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_EQ(complaints, "") << name;
  int pages = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with(name + "-") && e.path().extension() == ".png" &&
        std::filesystem::file_size(e.path()) > 0) {
      ++pages;
    }
  }
  EXPECT_GT(pages, 0) << "sin PNG para " << name;
  return pages;
}

}  // namespace carbunex::testing
