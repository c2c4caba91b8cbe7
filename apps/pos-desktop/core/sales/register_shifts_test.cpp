/*
 * Tests opening, finding and listing register shifts on a sales database from the shared fixture.
 * insert_open_row plants open rows as another branch or device might leave them, so the tests can
 * check which rows the open-register rule matches and which it ignores. Other tests cover the
 * rounding of opening amounts, the refusal of a second shift and the role checks. They also cover
 * the running totals and the outbox event written while cloud sync is on.
 */
#include "sales/register_shifts.h"

#include <gtest/gtest.h>

#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

class RegisterShifts : public testing::SalesDbTest {
 protected:
  // An open row as another device or branch might have left it.
  void insert_open_row(const std::string& terminal, const std::string& branch, const std::string& device) {
    // randomblob gives each planted row a distinct sync_uuid; the opening amounts are left to the
    // table.
    exec("INSERT INTO cash_registers (sync_uuid, origin_device_id, branch_code, terminal_name, opened_by, opened_at, "
         "status) VALUES (lower(hex(randomblob(16))), ?1, ?2, ?3, 1, '2025-01-01T00:00:00+00:00', 'open')",
         {device, branch, terminal});
  }
};

TEST_F(RegisterShifts, OpeningRoundsAmountsAndReturnsTheNewShift) {
  // -5.0 reads as an empty drawer (0.0) and 250.456 rounds to 250.46, both in the result and in
  // the stored row.
  auto reg = open_register(store(), cashier_, "Caja #1", -5.0, 250.456);
  ASSERT_TRUE(reg) << reg.error();
  EXPECT_EQ(reg->terminal_name, "Caja #1");
  EXPECT_EQ(reg->branch_code, "SUC-01");
  EXPECT_EQ(reg->opened_by_name, "Carla Cajera");
  EXPECT_EQ(reg->opening_usd, 0.0);
  EXPECT_EQ(reg->opening_bs, 250.46);
  // A new shift has no sales yet, so its totals are zero.
  EXPECT_EQ(reg->sales_count, 0);
  EXPECT_DOUBLE_EQ(number("SELECT opening_bs FROM cash_registers WHERE id = ?1", {reg->id}), 250.46);
  EXPECT_EQ(text("SELECT details FROM app_audit_log WHERE action = 'REGISTER_OPEN'"),
            "Caja #" + std::to_string(reg->id) + " abierta (Caja #1)");

  auto active = get_active_register(conn(), "Caja #1");
  ASSERT_TRUE(active);
  ASSERT_TRUE(*active);
  // The value open_register returns equals what the active-register read later builds from the
  // database.
  EXPECT_EQ(**active, *reg);
}

TEST_F(RegisterShifts, SecondOpeningOnTheSameTerminalIsRefused) {
  ASSERT_TRUE(open_register(store(), cashier_, "Caja #1", 10, 0));
  // The check is per terminal, not per user, so the owner is refused too.
  auto again = open_register(store(), owner_, "Caja #1", 10, 0);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Ya existe un turno de caja abierto en Caja #1.");
  // The refused attempt inserted nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM cash_registers"), 1);
  // Another terminal name is another register.
  EXPECT_TRUE(open_register(store(), owner_, "Caja #2", 0, 0));
}

TEST_F(RegisterShifts, TheRuleLooksAtBranchAndDevice) {
  // Neither planted row matches, because one has another branch and the other has a set device
  // that is not this one. So the read finds nothing and opening succeeds.
  insert_open_row("Caja #1", "SUC-02", "");               // another branch: no block
  insert_open_row("Caja #1", "SUC-01", "other-device");   // another device: no block
  EXPECT_FALSE(*get_active_register(conn(), "Caja #1"));
  ASSERT_TRUE(open_register(store(), cashier_, "Caja #1", 0, 0));

  // A blank origin_device_id matches every device of the branch, so this row blocks the terminal.
  insert_open_row("Caja #3", "SUC-01", "");  // blank device blocks every device of the branch
  auto blocked = open_register(store(), cashier_, "Caja #3", 0, 0);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Ya existe un turno de caja abierto en Caja #3.");
}

TEST_F(RegisterShifts, HighestIdWinsAndNoShiftReadsAsNull) {
  insert_open_row("Caja #1", "SUC-01", "");
  // Both rows match; the later insert has the highest id and is the one read.
  insert_open_row("Caja #1", "SUC-01", "");
  auto active = get_active_register(conn(), "Caja #1");
  ASSERT_TRUE(active && *active);
  EXPECT_EQ((*active)->id, last_id("cash_registers"));
  auto none = get_active_register(conn(), "Caja #9");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST_F(RegisterShifts, FailedOpenShiftCheckRefusesInsteadOfOpeningASecondShift) {
  ASSERT_TRUE(open_register(store(), cashier_, "Caja #1", 0, 0));
  // A broken check query (here: the table renamed away) must not read as "none open".
  exec("ALTER TABLE cash_registers RENAME TO cash_registers_old");
  auto r = open_register(store(), cashier_, "Caja #1", 0, 0);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("cash_registers"), std::string::npos) << r.error();
  exec("ALTER TABLE cash_registers_old RENAME TO cash_registers");
  // After the rename back, only the first shift exists.
  EXPECT_EQ(count("SELECT COUNT(*) FROM cash_registers"), 1);
}

TEST_F(RegisterShifts, TotalsCountOnlyCompletedSales) {
  auto reg = open_register(store(), cashier_, "Caja #1", 0, 0);
  ASSERT_TRUE(reg);
  // 10.005 + 5.0 = 15.005 rounds to 15.01; the voided 99.0 adds to neither the count nor the sum.
  for (auto [ticket, status, usd] : {std::tuple{"T1", "completed", 10.005}, std::tuple{"T2", "completed", 5.0},
                                     std::tuple{"T3", "voided", 99.0}}) {
    exec("INSERT INTO sales (ticket_number, cash_register_id, cashier_id, tariff_applied, bcv_rate_applied, "
         "subtotal_list1_usd, total_usd, total_bs, status, created_at) VALUES (?1, ?2, 1, 'list1_bcv', 36.5, ?3, ?3, "
         "?3 * 36.5, ?4, 't')",
         {std::string(ticket), reg->id, usd, std::string(status)});
  }
  auto active = get_active_register(conn(), "Caja #1");
  ASSERT_TRUE(active && *active);
  EXPECT_EQ((*active)->sales_count, 2);
  EXPECT_DOUBLE_EQ((*active)->total_sold_usd, 15.01);
}

TEST_F(RegisterShifts, ListAllOpenIsForOwnersAndSupervisorsInIdOrder) {
  // A row of another branch and device still appears, since the list filters on status alone.
  insert_open_row("Caja #1", "SUC-02", "x");
  ASSERT_TRUE(open_register(store(), cashier_, "Caja #1", 0, 0));
  auto all = list_all_open_registers(conn(), supervisor_);
  ASSERT_TRUE(all) << all.error();
  ASSERT_EQ(all->size(), 2u);
  // The list is ordered by ascending id, so the planted row comes first.
  EXPECT_LT((*all)[0].id, (*all)[1].id);
  EXPECT_EQ((*all)[0].branch_code, "SUC-02");
  auto refused = list_all_open_registers(conn(), cashier_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kPermissionDeniedText);
  auto seller = add_user("Vera Vendedora", "seller");
  // The role check refuses a seller before any shift is opened.
  EXPECT_FALSE(open_register(store(), seller, "Caja #5", 0, 0));
}

TEST_F(RegisterShifts, OpeningEnqueuesItsEventWhileCloudSyncIsOn) {
  // With cloud_enabled set, opening also writes a register_opened event to the outbox.
  exec("INSERT INTO sync_meta (key, value) VALUES ('cloud_enabled', '1')");
  auto reg = open_register(store(), cashier_, "Caja #1", 20, 0);
  ASSERT_TRUE(reg);
  auto payload = nlohmann::json::parse(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'register_opened'"));
  EXPECT_EQ(payload["terminal_name"], "Caja #1");
  // The opener is sent by user sync uuid, not by local id; the fixture gives its users uuids of
  // this form.
  EXPECT_EQ(payload["opened_by_uuid"], "uuid-Carla Cajera");
  EXPECT_EQ(payload["opening_usd"], 20.0);
  // A new shift's origin device is always filled in the payload.
  EXPECT_FALSE(payload["origin_device_id"].get<std::string>().empty());
}

}  // namespace
}  // namespace carbunex
