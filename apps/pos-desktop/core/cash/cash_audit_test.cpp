// The cash audit lines of a closed shift: layout, differences, notes, the
// upper-cased store name, and which shifts have no audit.

#include "cash/cash_audit.h"

#include <gtest/gtest.h>

#include "db/test_support.h"

namespace carbunex {
namespace {

// A complete close with no notes and no layaway money, whose report has 21 lines; opened_at
// carries milliseconds to show that they are cut.
CashAuditData sample() {
  CashAuditData d;
  d.register_id = 7;
  d.store_name = "Boutique Ñandú";
  d.terminal_name = "Caja 1";
  d.opened_at = "2025-03-01T14:05:09.123+00:00";
  d.closed_at = "2025-03-01T22:00:00+00:00";
  d.opened_by_name = "Ana";
  d.closed_by_name = "Luis";
  d.opening_usd = 20;
  d.opening_bs = 500;
  d.expected_cash_usd = 42;
  d.declared_cash_usd = 40.5;
  d.expected_cash_bs = 1234.5;
  d.declared_cash_bs = 1234.5;
  d.expected_pago_movil_bs = 600;
  d.expected_punto_bs = 300;
  d.expected_binance_usd = 12;
  d.expected_cashea_usd = 40;
  d.sales_count = 3;
  d.sales_usd = 75;
  d.sales_bs = 3000;
  return d;
}

TEST(CashAuditLines, LayoutOfTheReport) {
  CashAuditData d = sample();
  // Notes with leading and trailing spaces are printed untrimmed, adding a 22nd line.
  d.close_notes = " faltó cambio ";
  AuditPdfBundleDto b = build_cash_audit_lines(d);
  const std::string eq(78, '='), dash(78, '-');
  const std::vector<std::string> expected{
      "BOUTIQUE ÑANDÚ - CIERRE DE CAJA #7 (Caja 1)",
      eq,
      "Apertura : 2025-03-01T14:05  |  Abierta por: Ana",
      "Cierre   : 2025-03-01T22:00  |  Cerrada por: Luis",
      "Fondo Inicial : $20,00 USD  /  Bs. 500,00",
      "Ventas Turno  : 3 ventas  |  Total: $75,00 USD / Bs. 3.000,00",
      dash,
      "ARQUEO FÍSICO DE EFECTIVO EN CAJA:",
      "CONCEPTO                         ESPERADO        DECLARADO         DIFERENCIA",
      dash,
      "Efectivo USD ($)                    42,00            40,50              -1,50",
      "Efectivo Bolívares (Bs.)         1.234,50         1.234,50              +0,00",
      dash,
      "TOTALES DIGITALES / BANCO (REVISIÓN DEL DUEÑO):",
      "Pago Móvil (Bs.)                               600,00",
      "Punto de Venta (Bs.)                           300,00",
      "Binance USDT ($)                                12,00",
      "Cashea Cuotas ($)                               40,00",
      dash,
      "Notas de cierre:  faltó cambio ",
      eq,
      "Documento generado por CARBUNEX POS.",
  };
  EXPECT_EQ(b.lines, expected);
  // Five lines are bold: the title, the sales line, the cash heading, the column heading and the
  // digital heading.
  const std::vector<bool> bold{true,  false, false, false, false, true,  false, true,  true,  false, false,
                               false, false, true,  false, false, false, false, false, false, false, false};
  EXPECT_EQ(b.bold, bold);
  EXPECT_EQ(b.register_id, 7);

  // Notes that are only spaces drop the notes line, so 22 becomes 21.
  d.close_notes = "   ";
  EXPECT_EQ(build_cash_audit_lines(d).lines.size(), 21u);
}

// The part of a channel's expected amount that layaway payments brought
// sits on its own line right under that channel, in the amount's column;
// channels without layaway money get no such line.
TEST(CashAuditLines, LayawayPartsFollowTheirChannel) {
  CashAuditData d = sample();
  // Each of these five amounts adds one line, so the report has 21 + 5 = 26 lines; Cashea has no
  // layaway field.
  d.layaway_cash_usd = 20;
  d.layaway_cash_bs = 400;
  d.layaway_pago_movil_bs = 1250.5;
  d.layaway_punto_bs = 80;
  d.layaway_binance_usd = 5;
  const std::string dash(78, '-');
  const std::vector<std::string> every{
      "Efectivo USD ($)                    42,00            40,50              -1,50",
      "  Abonos de apartados               20,00",
      "Efectivo Bolívares (Bs.)         1.234,50         1.234,50              +0,00",
      "  Abonos de apartados              400,00",
      dash,
      "TOTALES DIGITALES / BANCO (REVISIÓN DEL DUEÑO):",
      "Pago Móvil (Bs.)                               600,00",
      "  Abonos de apartados                        1.250,50",
      "Punto de Venta (Bs.)                           300,00",
      "  Abonos de apartados                           80,00",
      "Binance USDT ($)                                12,00",
      "  Abonos de apartados                            5,00",
      "Cashea Cuotas ($)                               40,00",
      dash,
  };
  AuditPdfBundleDto b = build_cash_audit_lines(d);
  ASSERT_EQ(b.lines.size(), 26u);
  // Indices 10 to 23 run from the cash USD row through the rule that closes the digital block.
  EXPECT_EQ(std::vector<std::string>(b.lines.begin() + 10, b.lines.begin() + 24), every);
  // In that range, only index 15, the digital heading, is bold.
  for (std::size_t i = 10; i < 24; ++i) EXPECT_EQ(b.bold[i], i == 15) << b.lines[i];

  // Only the channel that took layaway money, and half a cent is none.
  d.layaway_cash_usd = 0;
  // 0.004 rounds to zero, so only pago móvil keeps a layaway line: 21 + 1 = 22.
  d.layaway_cash_bs = 0.004;
  d.layaway_punto_bs = 0;
  d.layaway_binance_usd = 0;
  auto lines = build_cash_audit_lines(d).lines;
  ASSERT_EQ(lines.size(), 22u);
  // With no cash USD layaway line, the Bs row moves up to index 11, right after the USD row.
  EXPECT_EQ(lines[11], "Efectivo Bolívares (Bs.)         1.234,50         1.234,50              +0,00");
  EXPECT_EQ(lines[14], "Pago Móvil (Bs.)                               600,00");
  EXPECT_EQ(lines[15], "  Abonos de apartados                        1.250,50");
  EXPECT_EQ(lines[16], "Punto de Venta (Bs.)                           300,00");
}

TEST(CashAuditLines, LongTextPushesColumnsRight) {
  CashAuditData d = sample();
  // A 14-digit amount overflows its 16-character column; nothing is cut, so the row grows past 77
  // characters.
  d.expected_cash_usd = 12345678901234.0;
  d.declared_cash_usd = 0;
  auto lines = build_cash_audit_lines(d).lines;
  EXPECT_EQ(lines[10], "Efectivo USD ($)         12.345.678.901.234,00             0,00 -12.345.678.901.234,00");
}

class CashAuditBundleTest : public testing::StoreDbTest {
 protected:
  void SetUp() override {
    StoreDbTest::SetUp();
    // Register 1 is closed with no terminal name, declared 1 to 6 and expected 7 to 12; register 2
    // is still open; sale B is voided.
    ASSERT_TRUE(conn().exec(
        "UPDATE store_settings SET store_name = 'Mi tienda' WHERE id = 1;"
        "INSERT INTO cash_registers (id, opened_by, opened_at, closed_by, closed_at, status, opening_usd, "
        "declared_cash_usd, declared_cash_bs, declared_pago_movil_bs, declared_punto_bs, declared_binance_usd, "
        "declared_cashea_usd, expected_cash_usd, expected_cash_bs, expected_pago_movil_bs, expected_punto_bs, "
        "expected_binance_usd, expected_cashea_usd) VALUES "
        "(1, 1, '2025-03-01T12:00:00+00:00', 1, '2025-03-01T20:00:00+00:00', 'closed', 20, "
        "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12),"
        "(2, 1, 't', NULL, NULL, 'open', 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
        "INSERT INTO sales (ticket_number, cash_register_id, cashier_id, tariff_applied, bcv_rate_applied, "
        "subtotal_list1_usd, total_usd, total_bs, status, created_at) VALUES "
        "('A', 1, 1, 'list1_bcv', 40, 10, 10, 400, 'completed', 't'),"
        "('B', 1, 1, 'list1_bcv', 40, 99, 99, 3960, 'voided', 't')"));
  }
};

TEST_F(CashAuditBundleTest, ReadsTheStoredClose) {
  auto b = get_cash_audit_bundle(conn(), UserRole::supervisor, 1);
  ASSERT_TRUE(b) << b.error();
  // The missing terminal name reads as Caja Principal, and the store name is upper-cased.
  EXPECT_EQ(b->lines[0], "MI TIENDA - CIERRE DE CAJA #1 (Caja Principal)");
  // Only the completed sale A is counted: 1 sale of 10 USD and 400 Bs.
  EXPECT_EQ(b->lines[5], "Ventas Turno  : 1 ventas  |  Total: $10,00 USD / Bs. 400,00");
  // Expected 7 against declared 1 gives −6.
  EXPECT_EQ(b->lines[10], "Efectivo USD ($)                     7,00             1,00              -6,00");
  EXPECT_EQ(b->lines.size(), 21u);

  // 4.5 USD of layaway cash adds a single line, under the cash USD row at index 11.
  ASSERT_TRUE(conn().exec("UPDATE cash_registers SET layaway_cash_usd = 4.5 WHERE id = 1"));
  b = get_cash_audit_bundle(conn(), UserRole::owner, 1);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(b->lines[11], "  Abonos de apartados                4,50");
  EXPECT_EQ(b->lines.size(), 22u);

  // Open register 2 and absent register 99 both give the same not-found error.
  for (std::int64_t id : {2, 99}) {
    auto missing = get_cash_audit_bundle(conn(), UserRole::owner, id);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Cierre de caja no encontrado.");
  }
  auto cashier = get_cash_audit_bundle(conn(), UserRole::cashier, 1);
  ASSERT_FALSE(cashier);
  EXPECT_EQ(cashier.error(), kPermissionDeniedText);
}

}  // namespace
}  // namespace carbunex
