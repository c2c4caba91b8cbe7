/*
 * Checks the sync event payloads against a test database. A completed sale's snapshot carries
 * every member in sorted key order, takes this installation's device id when its own row has none,
 * and fails for a sale or register that is not stored. The voided and exchange payloads dump as
 * compact JSON with sorted keys.
 */
#include "sales/sale_events.h"

#include <gtest/gtest.h>

#include "sales/register_shifts.h"
#include "sales/sale_recording.h"
#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

class SaleEvents : public testing::SalesDbTest {};

TEST_F(SaleEvents, SaleSnapshotHasEveryMemberAndSortedKeys) {
  ASSERT_TRUE(open_register(store(), cashier_, "Caja #1", 0, 0));
  auto variant = add_garment(10.0, 5);
  CreateSaleRequest req;
  req.items = {{variant, 1}};
  req.payments = {{"efectivo_usd", "USD", 10.0, "", ""}};
  auto sale = create_sale(store(), cashier_, "Caja #1", req);
  ASSERT_TRUE(sale) << sale.error();
  // Blanking the stored device id is what lets the check below see the payload fall back to the
  // installation's device id.
  exec("UPDATE sales SET origin_device_id = '' WHERE id = ?1", {sale->id});

  auto p = sale_completed_payload(conn(), sale->id);
  ASSERT_TRUE(p) << p.error();
  std::vector<std::string> keys;
  for (auto it = p->begin(); it != p->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "bcv_rate_applied", "cashea", "cashier_uuid", "change_given_bs", "change_given_usd",
                      "change_method_bs", "created_at", "customer_doc", "customer_name", "discount_usd", "igtf_usd",
                      "items", "origin_device_id", "payments", "register_uuid", "seller_uuid", "status",
                      "subtotal_list1_usd", "sync_uuid", "tariff_applied", "terminal_name", "ticket_number",
                      "total_bs", "total_usd"}));
  // Paid only in cash, the sale has no Cashea receivable, so its cashea member is JSON null rather
  // than absent.
  EXPECT_TRUE((*p)["cashea"].is_null());
  // A row without its own device id carries this installation's.
  EXPECT_EQ((*p)["origin_device_id"], read_register_scope(conn()).device_id);
  // Each item entry and each payment entry carries seven members.
  EXPECT_EQ((*p)["items"][0].size(), 7u);
  EXPECT_EQ((*p)["payments"][0].size(), 7u);

  // Nothing in this test writes a row with id 999, so both builders fail instead of giving an
  // empty payload.
  auto missing = sale_completed_payload(conn(), 999);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(register_opened_payload(conn(), 999));
}

// dump() without an indent puts no spaces between tokens, so these exact strings also pin the key
// order.
TEST(SaleEventPayloads, InlinePayloadsAreCompactWithSortedKeys) {
  EXPECT_EQ(sale_voided_payload("s", "T", "r", "u", "c", {{"v", 2}}).dump(),
            R"({"created_at":"c","items":[{"qty":2,"variant_uuid":"v"}],"reason":"r","sale_uuid":"s",)"
            R"("ticket_number":"T","user_uuid":"u"})");
  EXPECT_EQ(exchange_processed_payload("a", "b", 1, "n", "u", "c").dump(),
            R"({"created_at":"c","new_variant_uuid":"b","note":"n","qty":1,"returned_variant_uuid":"a",)"
            R"("user_uuid":"u"})");
}

}  // namespace
}  // namespace carbunex
