/*
 * Checks the ticket text line by line at both column widths, against the sample store and sale the
 * fixture inserts. It then changes one sale column at a time to cover the change, IGTF, date and
 * customer branches, and lays the ticket out as a PDF. The fixture pins the time zone so the
 * printed time does not depend on the machine. Expected lines are built with sp(), so each padding
 * can be checked against the 42- or 32-column total.
 */
#include "documents/ticket_text.h"

#include <gtest/gtest.h>

#include "db/test_support.h"
#include "documents/document_test_support.h"
#include "documents/pdf_writer.h"

namespace carbunex {
namespace {

using testing::exec_ok;

class TicketTextTest : public testing::StoreDbTest {
 protected:
  // Store settings are written before the sale so the ticket has its identity lines; sale_ keeps
  // the id that text() builds.
  void SetUp() override {
    StoreDbTest::SetUp();
    testing::set_ticket_store(conn());
    sale_ = testing::insert_sample_sale(conn());
  }
  void sql(std::string_view s, const std::vector<SqlParam>& p = {}) { exec_ok(conn(), s, p); }
  // A failed build records a test failure and returns an empty string, so the comparison that
  // follows also fails and shows both texts.
  std::string text(std::optional<std::int64_t> width = std::nullopt) {
    auto t = build_ticket_text(conn(), sale_, width);
    EXPECT_TRUE(t) << t.error();
    return t ? t->text : "";
  }

  // Pins the local time used by sale_date_time, so the expected dates and times are the same on
  // any machine.
  testing::ScopedEnv tz_{"TZ", "<-04>4"};  // four hours behind UTC
  std::int64_t sale_ = 0;
};

std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST_F(TicketTextTest, EightyMillimetresLayout) {
  const std::string eq(42, '='), dash(42, '-');
  // two_columns pads each pair to the full width. "Fecha: 01/03/2025" is 17 characters, plus 9
  // spaces, plus 16 for "Hora: 12:15 p.m.", making 42; the header is 18 + 15 + 9.
  const std::string expected = eq + "\n" +
                               "BOUTIQUE ÑANDÚ\n"
                               "RIF: J-12345678-9\n"
                               "Av. 23 de Enero, Barinas\n"
                               "Tel: 0414-5551234\n" +
                               eq + "\n" +
                               "COMPROBANTE INTERNO (NO FISCAL)\n"
                               "Nro. Interno: CBX-2503-001\n"
                               "Fecha: 01/03/2025" + sp(9) + "Hora: 12:15 p.m.\n"
                               "Cliente: María Pérez\n"
                               "CI/RIF: V-12345678\n"
                               "Tasa Ref. BCV: Bs. 36,50\n" +
                               dash + "\n" + "CANT / DESCRIPCION" + sp(15) + "MONTO Bs.\n" + dash + "\n" +
                               "Franela Básica (M/Negro)\n"
                               "  2 x Bs. 365,00" + sp(16) + "Bs. 730,00\n"
                               "Jean Clásico (32/Azul)\n"
                               "  1 x Bs. 930,75" + sp(16) + "Bs. 930,75\n" +
                               dash + "\n" +
                               "SUB-TOTAL Bs.:" + sp(16) + "Bs. 1.660,75\n"
                               "IGTF (3%):" + sp(23) + "Bs. 21,90\n"
                               "TOTAL A PAGAR Bs.:" + sp(12) + "Bs. 1.682,65\n" +
                               eq + "\n" +
                               "FORMA DE PAGO:\n"
                               "Efectivo Divisas" + sp(16) + "Bs. 730,00\n"
                               "Pago Movil (123456)" + sp(11) + "Bs. 1.000,00\n" +
                               dash + "\n" + "Vuelto Entregado:" + sp(16) + "Bs. 50,00\n" + eq;
  EXPECT_EQ(text(), expected);
}

TEST_F(TicketTextTest, FiftyEightMillimetresLayout) {
  const std::string eq(32, '='), dash(32, '-');
  // At 32 columns each padded pair has 10 fewer spaces. "Pago Movil (123456)" (19) plus one space
  // plus "Bs. 1.000,00" (12) fills the line exactly.
  const std::string expected = eq + "\n" +
                               "BOUTIQUE ÑANDÚ\n"
                               "RIF: J-12345678-9\n"
                               "Av. 23 de Enero, Barinas\n"
                               "Tel: 0414-5551234\n" +
                               eq + "\n" +
                               "COMPROBANTE INTERNO (NO FISCAL)\n"
                               "Nro. Interno: CBX-2503-001\n"
                               "Fecha: 01/03/2025  12:15 p.m.\n"
                               "Cliente: María Pérez\n"
                               "CI/RIF: V-12345678\n"
                               "Tasa Ref. BCV: Bs. 36,50\n" +
                               dash + "\n" + "CANT / DESCRIPCION" + sp(5) + "MONTO Bs.\n" + dash + "\n" +
                               "Franela Básica (M/Negro)\n"
                               "  2 x Bs. 365,00" + sp(6) + "Bs. 730,00\n"
                               "Jean Clásico (32/Azul)\n"
                               "  1 x Bs. 930,75" + sp(6) + "Bs. 930,75\n" +
                               dash + "\n" +
                               "SUB-TOTAL Bs.:" + sp(6) + "Bs. 1.660,75\n"
                               "IGTF (3%):" + sp(13) + "Bs. 21,90\n"
                               "TOTAL A PAGAR Bs.:" + sp(2) + "Bs. 1.682,65\n" +
                               eq + "\n" +
                               "FORMA DE PAGO:\n"
                               "Efectivo Divisas" + sp(6) + "Bs. 730,00\n"
                               "Pago Movil (123456) Bs. 1.000,00\n" +
                               dash + "\n" + "Vuelto Entregado:" + sp(6) + "Bs. 50,00\n" + eq;
  // The same text comes from an explicit 58 and from a stored 58 with no override; 59 crosses over
  // to 42 columns.
  EXPECT_EQ(text(58), expected);
  sql("UPDATE store_settings SET paper_width_mm = 58");
  EXPECT_EQ(text(), expected);
  auto bundle = get_sale_ticket_bundle(conn(), sale_, 59);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->cols, 42u);
  EXPECT_EQ(bundle->ticket_number, "CBX-2503-001");
}

TEST_F(TicketTextTest, ChangeSuffixIgtfAndDateVariants) {
  struct Case {
    const char* update;
    const char* must_contain;
    const char* must_not_contain;
  };
  // Each case applies one UPDATE to a fresh sample sale, then looks for one text that must appear
  // and one that must not. The second case gets "(Mixto)" because the sample already has bolivar
  // change; the third clears that change and the suffix goes.
  const Case cases[] = {
      {"change_method_bs = 'pago_movil', change_given_usd = 1.0", "Vuelto Entregado (PM):", "Mixto"},
      {"change_given_usd = 1.0", "Vuelto Entregado (Mixto):", "(PM)"},
      {"change_given_usd = 1.0, change_given_bs = 0.0", "Vuelto Entregado:" , "Mixto"},
      {"change_given_usd = 0.0, change_given_bs = 0.0", "FORMA DE PAGO:", "Vuelto"},
      {"igtf_usd = 0.0", "SUB-TOTAL Bs.:", "IGTF"},
      {"igtf_usd = 100.0", "SUB-TOTAL Bs.:" , "-"},
      {"created_at = '2025-03-01T04:05:00Z'", "Hora: 12:05 a.m.", "p.m."},
      {"created_at = '2025-03-01 10:00'", "\nFecha: 2025-03-01\n", "Hora"},
      {"customer_doc = '   ', customer_name = ''", "\nCliente: \n", "CI/RIF"},
  };
  for (const auto& c : cases) {
    sql(std::string("UPDATE sales SET ") + c.update + " WHERE id = ?1", {sale_});
    std::string t = text();
    EXPECT_NE(t.find(c.must_contain), std::string::npos) << c.update << "\n" << t;
    // "-" marks the case where 100 USD of IGTF at 36.50 is 3650.00 bolivars, more than the total.
    // The subtotal is then floored to Bs. 0,00, just before the IGTF line.
    if (std::string_view(c.must_not_contain) == "-") {
      EXPECT_NE(t.find(" Bs. 0,00\nIGTF (3%):"), std::string::npos) << t;  // never negative
    } else {
      EXPECT_EQ(t.find(c.must_not_contain), std::string::npos) << c.update << "\n" << t;
    }
    // The sale and all items and payments are deleted, and a new sample sale gets its own "T-"
    // number from the case index. Each case therefore starts from the unmodified sample.
    sql("DELETE FROM sales WHERE id = ?1", {sale_});
    sql("DELETE FROM sale_items");
    sql("DELETE FROM sale_payments");
    sale_ = testing::insert_sample_sale(conn(), std::string("T-") + std::to_string(&c - cases));
  }
}

TEST_F(TicketTextTest, MissingSaleAndUnreadableNumber) {
  auto missing = get_sale_ticket_bundle(conn(), 9999, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Venta no encontrada.");
  // Text in the rate column cannot be read into the sale row, and build_ticket_text reports that
  // the same way as a missing sale.
  sql("UPDATE sales SET bcv_rate_applied = 'abc' WHERE id = ?1", {sale_});
  EXPECT_EQ(build_ticket_text(conn(), sale_, std::nullopt).error(), "Venta no encontrada.");
}

TEST_F(TicketTextTest, TicketPdfPlacesLinesAndRenders) {
  auto bundle = get_sale_ticket_bundle(conn(), sale_, std::nullopt);
  ASSERT_TRUE(bundle);
  // The layout uses the bundle's own column count, 42 here, from the fixture's store paper width.
  std::string pdf = layout_ticket_pdf(bundle->text, bundle->cols);
  // 30 lines: 30 x 12.42 + 44 = 416.60 points; first line at 416.60 - 22 - 9.
  EXPECT_NE(pdf.find("/MediaBox [0 0 276.00 416.60]"), std::string::npos);
  EXPECT_NE(pdf.find("/F1 9.00 Tf\n1 0 0 1 20.00 385.60 Tm\n(==========================================) Tj\n"
                     "/F2 9.00 Tf\n1 0 0 1 20.00 373.18 Tm\n(BOUTIQUE \\321AND\\332) Tj"),
            std::string::npos)
      << pdf;
  testing::render_pdf_to_png(pdf, "ticket_80mm");
  auto narrow = get_sale_ticket_bundle(conn(), sale_, 58);
  testing::render_pdf_to_png(layout_ticket_pdf(narrow->text, narrow->cols), "ticket_58mm");
}

}  // namespace
}  // namespace carbunex
