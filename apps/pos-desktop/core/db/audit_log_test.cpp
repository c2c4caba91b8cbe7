#include "db/audit_log.h"

#include <gtest/gtest.h>

#include "db/test_support.h"

namespace carbunex {
namespace {

using AuditLogTest = testing::StoreDbTest;

TEST_F(AuditLogTest, WritesOneRowWithTheCurrentTime) {
  write_audit_log(conn(), 1, "LOGIN", "Inicio de sesión de Dueño");
  write_audit_log(conn(), std::nullopt, "BCV_SYNC", "Tasa 45,50");
  auto rows = testing::query_column(
      conn(), "SELECT COALESCE(user_id, 'none') || '|' || action || '|' || details FROM app_audit_log ORDER BY id");
  EXPECT_EQ(rows, (std::vector<std::string>{"1|LOGIN|Inicio de sesión de Dueño", "none|BCV_SYNC|Tasa 45,50"}));
  EXPECT_EQ(testing::query_count(conn(), "SELECT COUNT(*) FROM app_audit_log WHERE created_at LIKE '%+00:00'"), 2);
}

TEST_F(AuditLogTest, NeverFailsTheCaller) {
  // An unknown user breaks the foreign key; a missing table breaks the insert.
  write_audit_log(conn(), 424242, "X", "y");
  EXPECT_EQ(testing::query_count(conn(), "SELECT COUNT(*) FROM app_audit_log"), 0);
  ASSERT_TRUE(conn().exec("DROP TABLE app_audit_log"));
  write_audit_log(conn(), 1, "X", "y");
  SUCCEED();
}

}  // namespace
}  // namespace carbunex
