/*
 * Checks that write_audit_log adds one row per call, with either a user id or NULL. It also checks
 * that created_at comes from the store's clock in UTC with a +00:00 offset, and that database
 * errors are swallowed rather than passed to the caller.
 */
#include "db/audit_log.h"

#include <gtest/gtest.h>

#include <chrono>

#include "db/test_support.h"

namespace carbunex {
namespace {

using AuditLogTest = testing::StoreDbTest;

TEST_F(AuditLogTest, WritesOneRowWithTheCurrentTime) {
  write_audit_log(store(), 1, "LOGIN", "Inicio de sesión de Dueño");
  write_audit_log(store(), std::nullopt, "BCV_SYNC", "Tasa 45,50");
  auto rows = testing::query_column(
      conn(), "SELECT COALESCE(user_id, 'none') || '|' || action || '|' || details FROM app_audit_log ORDER BY id");
  EXPECT_EQ(rows, (std::vector<std::string>{"1|LOGIN|Inicio de sesión de Dueño", "none|BCV_SYNC|Tasa 45,50"}));
  EXPECT_EQ(testing::query_count(conn(), "SELECT COUNT(*) FROM app_audit_log WHERE created_at LIKE '%+00:00'"), 2);
}

TEST_F(AuditLogTest, StampsTheCommandsClock) {
  // A leap day plus one minute shows the stamp is the fixed clock's time, 2028-02-29T00:01:00, and
  // not the wall clock.
  fix_clock(std::chrono::sys_days{std::chrono::year{2028} / 2 / 29} + std::chrono::minutes{1});
  write_audit_log(store(), 1, "LOGIN", "x");
  EXPECT_EQ(testing::query_column(conn(), "SELECT created_at FROM app_audit_log"),
            std::vector<std::string>{"2028-02-29T00:01:00+00:00"});
}

TEST_F(AuditLogTest, NeverFailsTheCaller) {
  // An unknown user breaks the foreign key; a missing table breaks the insert.
  write_audit_log(store(), 424242, "X", "y");
  // The row is rejected with no trace, because the store enforces foreign keys.
  EXPECT_EQ(testing::query_count(conn(), "SELECT COUNT(*) FROM app_audit_log"), 0);
  ASSERT_TRUE(conn().exec("DROP TABLE app_audit_log"));
  // Reaching SUCCEED shows the call returned normally even though the table is missing.
  write_audit_log(store(), 1, "X", "y");
  SUCCEED();
}

}  // namespace
}  // namespace carbunex
