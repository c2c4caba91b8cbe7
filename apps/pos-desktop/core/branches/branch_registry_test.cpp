// The branch registry on a real store database: code numbering, the
// creation of a branch with its zero stock lines and audit row, refusals
// that write nothing, and the overview's figures and secrets.
#include "branches/branch_registry.h"

#include <gtest/gtest.h>

#include "db/local_branch.h"
#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

using namespace std::chrono;

// Runs on the sales fixture's database, with its owner_, supervisor_ and cashier_ users.
class BranchRegistryTest : public testing::SalesDbTest {
 protected:
  // Passes padded city and address, so each created branch also checks the trimming of those
  // fields.
  Outcome<BranchSummaryDto> create(const std::string& name, const ActiveUser& by) {
    return create_branch(store(), by, {name, " Valencia ", " Av. Bolívar "});
  }
  // Uses the code as UUID, code and name alike; the rows only need to occupy a code.
  void add_branch_row(const std::string& code) {
    exec("INSERT INTO branches (branch_uuid, code, name, sync_secret, created_at) VALUES (?1, ?1, ?1, 's', 't')",
         {code});
  }
};

TEST_F(BranchRegistryTest, CodesCountTheRowsAndSkipTakenOnes) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;  // besides the local SUC-01
    const char* code;
  };
  // Trace of the second case: the local branch plus SUC-02 and SUC-04 make 3 rows. The first try
  // is SUC-04, which is taken, so the code becomes SUC-05.
  const Case kCases[] = {
      {"only the local branch", {}, "SUC-02"},
      {"the count lands on a taken code", {"SUC-02", "SUC-04"}, "SUC-05"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Removes every remote branch, including one created by the previous case, so each case starts
    // from the local row alone.
    exec("DELETE FROM branches WHERE is_local = 0");
    for (const auto& code : c.existing) add_branch_row(code);
    auto made = create("Valencia Centro", owner_);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->code, c.code);
  }
  EXPECT_EQ(branch_code_for(2), "SUC-02");
  EXPECT_EQ(branch_code_for(100), "SUC-100");
}

TEST_F(BranchRegistryTest, ANewBranchHasItsIdentityAZeroLinePerVariantAndAnAuditRow) {
  std::int64_t product = add_product({});
  add_variant(product, 4, "S");
  add_variant(product, 6, "M");
  auto made = create("  Valencia Centro ", owner_);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->name, "Valencia Centro");
  EXPECT_EQ(made->city, "Valencia");
  EXPECT_EQ(made->address, "Av. Bolívar");
  EXPECT_FALSE(made->is_local);
  // 36 is the length of a UUID's hyphenated text form.
  EXPECT_EQ(made->sync_secret.size(), 36u);
  EXPECT_NE(made->sync_secret, made->branch_uuid);
  // Two variants give two stock lines, both created at zero.
  EXPECT_EQ(count("SELECT COUNT(*) FROM branch_stocks WHERE branch_id = ?1 AND stock = 0", {made->id}), 2);
  EXPECT_EQ(text("SELECT details FROM app_audit_log WHERE action = 'BRANCH_CREATE'"),
            "Sucursal SUC-02 (Valencia Centro) creada");
}

TEST_F(BranchRegistryTest, RefusalsWriteNothing) {
  std::int64_t product = add_product({});
  exec("INSERT INTO product_variants (product_id, sku, size, color, stock) VALUES (?1, 'A', 'S', 'x', 1), "
       "(?1, 'B', 'M', 'x', 1)",
       {product});  // two variants without sync_uuid collide on the branch's key
  // The local row is made before the baseline is taken. Otherwise create would add it outside the
  // transaction and the counts would differ.
  ASSERT_TRUE(ensure_local_branch(store()));
  const auto rows = [&] {
    return count("SELECT (SELECT COUNT(*) FROM branches) + (SELECT COUNT(*) FROM branch_stocks)");
  };
  const std::int64_t before = rows();
  EXPECT_EQ(create("   ", owner_).error(), kBranchNameRequiredText);
  EXPECT_EQ(create("Maracay", supervisor_).error(), kPermissionDeniedText);
  // This failure comes from the stock-line insert, after the branch row is already inserted. The
  // equal counts below show that the branch row was not kept either.
  auto collided = create("Maracay", owner_);
  ASSERT_FALSE(collided);
  EXPECT_NE(collided.error().find("UNIQUE"), std::string::npos) << collided.error();
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_audit_log WHERE action = 'BRANCH_CREATE'"), 0);
}

TEST_F(BranchRegistryTest, TheOverviewCountsTodaysCompletedSalesOpenRegistersAndUnits) {
  // UTC makes the in-memory date comparison fall on the same day as the fixed clock.
  testing::ScopedEnv tz{"TZ", "UTC"};
  fix_clock(sys_days{2025y / 3 / 10} + 15h);
  std::int64_t product = add_product({});
  add_variant(product, 4);
  auto remote = create("Valencia", owner_);
  ASSERT_TRUE(remote);
  // The local branch keeps 4 units through its variant, while the remote stock line is set to 7,
  // so each total shows which source it came from.
  exec("UPDATE branch_stocks SET stock = 7 WHERE branch_id = ?1", {remote->id});
  // Each branch has one open register; the closed one must not be counted.
  exec("INSERT INTO cash_registers (branch_code, opened_by, opened_at, opening_usd, opening_bs, status) VALUES "
       "('SUC-02', 1, 't', 0, 0, 'open'), ('SUC-02', 1, 't', 0, 0, 'closed'), ('SUC-01', 1, 't', 0, 0, 'open')");
  struct Sale {
    const char* code;
    double total;
    const char* status;
    const char* created_at;
  };
  // Only the first three rows count for SUC-02, giving 3 sales and 6.6. The voided row fails the
  // status filter, the previous day's row fails the date, and the row whose date does not parse is
  // skipped. The SUC-09 row matches no branch.
  const Sale kSales[] = {
      {"SUC-02", 1.10, "completed", "2025-03-10T09:00:00+00:00"},
      {"SUC-02", 2.20, "completed", "2025-03-10T10:00:00+00:00"},
      {"SUC-02", 3.30, "completed", "2025-03-10T11:00:00+00:00"},
      {"SUC-02", 50.0, "voided", "2025-03-10T11:00:00+00:00"},
      {"SUC-02", 70.0, "completed", "2025-03-09T23:00:00+00:00"},
      {"SUC-02", 90.0, "completed", "ayer"},
      {"SUC-09", 9.0, "completed", "2025-03-10T11:00:00+00:00"},
  };
  int n = 0;
  for (const auto& s : kSales) {
    exec("INSERT INTO sales (ticket_number, cash_register_id, cashier_id, customer_name, customer_doc, "
         "tariff_applied, bcv_rate_applied, subtotal_list1_usd, discount_usd, igtf_usd, total_usd, total_bs, "
         "change_given_usd, change_given_bs, change_method_bs, status, created_at, branch_code) "
         "VALUES (?1, 1, 1, '', '', 'list1_bcv', 40, 0, 0, 0, ?2, 0, 0, 0, '', ?3, ?4, ?5)",
         {"T-" + std::to_string(++n), s.total, s.status, s.created_at, s.code});
  }
  auto local_user = owner_;
  auto listed = list_branches_summary(store(), local_user);
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  const BranchSummaryDto& local = (*listed)[0];
  const BranchSummaryDto& valencia = (*listed)[1];
  EXPECT_EQ(local.code, "SUC-01");
  EXPECT_EQ(local.open_registers_count, 1);
  EXPECT_EQ(local.total_units_stock, 4);
  EXPECT_EQ(local.today_sales_count, 0);
  EXPECT_EQ(valencia.today_sales_count, 3);
  EXPECT_DOUBLE_EQ(valencia.today_sales_usd, 6.6);
  EXPECT_EQ(valencia.open_registers_count, 1);
  EXPECT_EQ(valencia.total_units_stock, 7);
  // The owner sees the remote branch's real secret.
  EXPECT_EQ(valencia.sync_secret, remote->sync_secret);
}

TEST_F(BranchRegistryTest, SupervisorsListWithoutOtherBranchesSecretsAndCashiersNotAtAll) {
  ASSERT_TRUE(create("Valencia", owner_));
  auto seen = list_branches_summary(store(), supervisor_);
  ASSERT_TRUE(seen) << seen.error();
  ASSERT_EQ(seen->size(), 2u);
  // The supervisor still gets the local branch's secret; only the remote branch's secret is
  // emptied.
  EXPECT_FALSE((*seen)[0].sync_secret.empty());  // its own
  EXPECT_EQ((*seen)[1].sync_secret, "");
  EXPECT_EQ(list_branches_summary(store(), cashier_).error(), kPermissionDeniedText);
}

}  // namespace
}  // namespace carbunex
