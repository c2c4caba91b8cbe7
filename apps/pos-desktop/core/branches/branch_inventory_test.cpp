// A branch's stock and sales views on a real store database: the fill-up of
// a remote branch's lines, setting stock on a remote and on the local
// branch (a stock adjustment with its kardex line, audit row and sync
// event), and the branch sales list.
#include "branches/branch_inventory.h"

#include <gtest/gtest.h>

#include "branches/branch_registry.h"
#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

// Each test starts with one product that has a single variant "S" with stock 4, one remote branch
// "Valencia", and the local branch read from the store.
class BranchInventoryTest : public testing::SalesDbTest {
 protected:
  void SetUp() override {
    SalesDbTest::SetUp();
    product_ = add_product({});
    small_ = add_variant(product_, 4, "S");
    auto made = create_branch(store(), owner_, {"Valencia", "", ""});
    ASSERT_TRUE(made) << made.error();
    remote_ = made->id;
    // The count helper returns the first column here, which is the local branch's id.
    local_ = count("SELECT id FROM branches WHERE is_local = 1");
  }
  std::string uuid_of(std::int64_t variant) {
    return text("SELECT sync_uuid FROM product_variants WHERE id = ?1", {variant});
  }

  std::int64_t product_ = 0, small_ = 0, remote_ = 0, local_ = 0;
};

// The remote gets 9 for "S", then an "L" variant with stock 2 is added. The fill-up should give
// "L" a zero line without touching its live stock.
TEST_F(BranchInventoryTest, ARemoteBranchGetsZeroLinesForNewVariantsAndKeepsItsOwn) {
  ASSERT_TRUE(set_branch_stock(store(), owner_, remote_, uuid_of(small_), 9));
  std::int64_t large = add_variant(product_, 2, "L");
  auto lines = get_branch_inventory(store(), supervisor_, remote_);
  ASSERT_TRUE(lines) << lines.error();
  ASSERT_EQ(lines->size(), 2u);
  for (const auto& line : *lines) {
    EXPECT_EQ(line.stock, line.variant_uuid == uuid_of(small_) ? 9 : 0) << line.sku;
  }
  EXPECT_EQ(count("SELECT stock FROM product_variants WHERE id = ?1", {large}), 2);  // the live stock untouched

  // The local view still shows the live stock: "S" comes first by variant id, with its 4
  // unaffected by the remote's 9.
  auto local = get_branch_inventory(store(), owner_, local_);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->size(), 2u);
  EXPECT_EQ((*local)[0].stock, 4);
}

TEST_F(BranchInventoryTest, RefusalsAndUnknownVariants) {
  struct Case {
    const char* name;
    ActiveUser user;
    std::int64_t branch;
    std::int32_t stock;
    std::optional<std::string> error;
  };
  // Every case uses the uuid "sin-variante". Only the last case gets past the checks and must
  // succeed while changing nothing.
  const Case kCases[] = {
      {"negative", owner_, remote_, -1, kNegativeBranchStockText},
      {"no such branch", owner_, 999, 1, kBranchNotFoundText},
      {"a cashier", cashier_, remote_, 1, kPermissionDeniedText},
      {"a variant the branch does not list", owner_, remote_, 3, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = set_branch_stock(store(), c.user, c.branch, "sin-variante", c.stock);
    if (c.error) {
      EXPECT_EQ(r.error(), *c.error);
    } else {
      EXPECT_TRUE(r) << r.error();
    }
  }
  // None of the cases may leave any assigned stock in branch_stocks.
  EXPECT_EQ(count("SELECT SUM(stock) FROM branch_stocks"), 0);
  EXPECT_EQ(get_branch_inventory(store(), owner_, 999).error(), kBranchNotFoundText);
}

TEST_F(BranchInventoryTest, SettingTheLocalStockIsAnAdjustmentTheNextSyncKeeps) {
  // With this flag set, the stock_adjust event is expected in the outbox.
  exec("INSERT INTO sync_meta (key, value) VALUES ('cloud_enabled', '1')");
  ASSERT_TRUE(set_branch_stock(store(), owner_, local_, uuid_of(small_), 10));
  EXPECT_EQ(stock_of(small_), 10);
  EXPECT_EQ(text("SELECT movement_type || ' ' || qty_delta || ' ' || note FROM inventory_movements"),
            std::string("adjustment 6 ") + kBranchStockNote);
  EXPECT_EQ(text("SELECT details FROM app_audit_log WHERE action = 'BRANCH_STOCK_SET'"), "Stock de " +
                text("SELECT sku FROM product_variants WHERE id = ?1", {small_}) + ": 4 -> 10");
  Json event = Json::parse(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'stock_adjust'"));
  EXPECT_EQ(event["variant_uuid"], uuid_of(small_));
  EXPECT_EQ(event["qty_delta"], 6);

  // The same stock again is no movement.
  ASSERT_TRUE(set_branch_stock(store(), owner_, local_, uuid_of(small_), 10));
  // Still only the first movement, since a delta of 0 returns before writing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 1);
}

TEST_F(BranchInventoryTest, BranchSalesAreTheNewestOfThatCode) {
  // The sales below refer to this register as id 1.
  exec("INSERT INTO cash_registers (opened_by, opened_at) VALUES (1, 't')");
  // Odd i is SUC-01 and even i is SUC-02, which gives 45 sales each.
  for (int i = 1; i <= 90; ++i) {
    exec("INSERT INTO sales (ticket_number, cash_register_id, cashier_id, seller_id, customer_name, customer_doc, "
         "tariff_applied, bcv_rate_applied, subtotal_list1_usd, discount_usd, igtf_usd, total_usd, total_bs, "
         "change_given_usd, change_given_bs, change_method_bs, status, created_at, branch_code) "
         "VALUES (?1, 1, ?2, NULL, '', '', 'list1_bcv', 40, 0, 0, 0, ?3, 0, 0, 0, '', 'completed', 't', ?4)",
         {"T-" + std::to_string(i), cashier_.id, double(i), i % 2 ? "SUC-01" : "SUC-02"});
  }
  auto all = list_branch_sales(store(), supervisor_, "SUC-01", std::nullopt);
  ASSERT_TRUE(all) << all.error();
  // The default limit of 40 cuts SUC-01's 45 sales. The newest is T-89, the highest odd ticket.
  EXPECT_EQ(all->size(), 40u);
  EXPECT_EQ(all->front().ticket_number, "T-89");
  EXPECT_EQ(all->front().cashier_name, "Carla Cajera");
  EXPECT_FALSE(all->front().seller_name);
  // A limit of 100 returns all 45, a limit of 0 returns none, and the leading space makes the code
  // match nothing.
  EXPECT_EQ(list_branch_sales(store(), owner_, "SUC-02", 100)->size(), 45u);
  EXPECT_EQ(list_branch_sales(store(), owner_, "SUC-02", 0)->size(), 0u);
  EXPECT_EQ(list_branch_sales(store(), owner_, " SUC-02", std::nullopt)->size(), 0u);
  EXPECT_EQ(list_branch_sales(store(), cashier_, "SUC-02", std::nullopt).error(), kPermissionDeniedText);
}

}  // namespace
}  // namespace carbunex
