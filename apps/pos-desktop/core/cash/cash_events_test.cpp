// The register_closed payload read from the register's row: the closer as a
// sync uuid, and the columns as SQLite converts them (an empty closing time
// is none, an empty amount 0), so a stray value never holds back the close.

#include "cash/cash_events.h"

#include <gtest/gtest.h>

#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

class RegisterClosedPayloadTest : public testing::SalesDbTest {};

TEST_F(RegisterClosedPayloadTest, ColumnsReadAsSqliteConvertsThem) {
  exec("INSERT INTO cash_registers (id, sync_uuid, opened_by, opened_at, closed_by, closed_at, declared_cash_usd, "
       "declared_cash_bs, expected_cash_usd, expected_cashea_usd, close_notes, status) "
       "VALUES (7, NULL, ?1, 't0', ?1, '', '12,5', NULL, 20, 3.25, 'faltó', 'closed')",
       {cashier_.id});
  auto payload = register_closed_payload(conn(), 7);
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_EQ((*payload)["sync_uuid"], "");
  EXPECT_EQ((*payload)["closed_by_uuid"], "uuid-Carla Cajera");
  EXPECT_TRUE((*payload)["closed_at"].is_null());
  EXPECT_EQ((*payload)["declared_cash_usd"], 12.0);
  EXPECT_EQ((*payload)["declared_cash_bs"], 0.0);
  EXPECT_EQ((*payload)["expected_cash_usd"], 20.0);
  EXPECT_EQ((*payload)["expected_cashea_usd"], 3.25);
  EXPECT_EQ((*payload)["close_notes"], "faltó");
  EXPECT_EQ((*payload)["layaway_cash_usd"], 0.0);

  exec("UPDATE cash_registers SET layaway_cash_usd = 20, layaway_pago_movil_bs = '800' WHERE id = 7");
  payload = register_closed_payload(conn(), 7);
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_EQ((*payload)["layaway_cash_usd"], 20.0);
  EXPECT_EQ((*payload)["layaway_pago_movil_bs"], 800.0);
  EXPECT_EQ((*payload)["layaway_binance_usd"], 0.0);

  exec("UPDATE cash_registers SET closed_by = NULL, closed_at = '2025-03-01T20:00:00+00:00' WHERE id = 7");
  payload = register_closed_payload(conn(), 7);
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_TRUE((*payload)["closed_by_uuid"].is_null());
  EXPECT_EQ((*payload)["closed_at"], "2025-03-01T20:00:00+00:00");

  EXPECT_FALSE(register_closed_payload(conn(), 99));
}

}  // namespace
}  // namespace carbunex
