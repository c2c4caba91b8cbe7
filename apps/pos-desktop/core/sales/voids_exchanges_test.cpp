/*
 * Checks void_sale and process_size_exchange on a real store database from SalesDbTest, reading
 * results back with plain SQL on stock, movements, exchange rows, the audit log and the sync
 * outbox. The fixture sets a bcv_rate, opens "Caja #1" for the cashier and seeds a 20-dollar shirt
 * with S and L at stock 5 and a 25-dollar linen shirt with M at stock 3. sell records each sale
 * through create_sale paid in dollar cash, so every test starts from stock the real sale path
 * took. Outbox tests enable it by inserting cloud_enabled into sync_meta before selling.
 */
#include "sales/voids_exchanges.h"

#include <gtest/gtest.h>

#include "sales/register_shifts.h"
#include "sales/sale_recording.h"
#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

class VoidsExchanges : public testing::SalesDbTest {
 protected:
  // Sales made by sell are recorded on the register opened here.
  void SetUp() override {
    SalesDbTest::SetUp();
    set_setting("bcv_rate", 36.5);
    ASSERT_TRUE(open_register(store(), cashier_, "Caja #1", 0, 0));
    shirt_ = add_product({.name = "Camisa", .price1 = 20.0});
    small_ = add_variant(shirt_, 5, "S");
    large_ = add_variant(shirt_, 5, "L");
    pricey_ = add_variant(add_product({.name = "Camisa lino", .price1 = 25.0}), 3, "M");
  }
  // Returns 0 after a failed EXPECT so later calls fail visibly instead of crashing.
  std::int64_t sell(std::vector<CartLineRequest> items, double usd) {
    CreateSaleRequest req;
    req.items = std::move(items);
    req.payments = {PaymentLineInput{"efectivo_usd", "USD", usd, "", ""}};
    auto s = create_sale(store(), cashier_, "Caja #1", req);
    EXPECT_TRUE(s) << s.error();
    return s ? s->id : 0;
  }
  ProcessExchangeRequest exchange(std::int64_t sale, std::int64_t back, std::int64_t out, std::int32_t qty,
                                  std::string note = "") {
    return ProcessExchangeRequest{sale, back, out, qty, std::move(note)};
  }

  std::int64_t shirt_ = 0, small_ = 0, large_ = 0, pricey_ = 0;
};

// Small is sold on two separate lines: stock 5 − 1 − 1 = 3, and the void restores each line,
// giving three void_restore movements with one timestamp.
TEST_F(VoidsExchanges, VoidRestoresEveryLineOnce) {
  auto sale = sell({{small_, 1}, {large_, 2}, {small_, 1}}, 80.0);
  ASSERT_EQ(stock_of(small_), 3);
  // The padded reason is trimmed in the movement note and the audit row.
  ASSERT_TRUE(void_sale(store(), supervisor_, sale, "  cliente arrepentido "));
  EXPECT_EQ(stock_of(small_), 5);
  EXPECT_EQ(stock_of(large_), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = 'void_restore'"), 3);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT created_at) FROM inventory_movements WHERE movement_type = 'void_restore'"),
            1);
  std::string ticket = text("SELECT ticket_number FROM sales WHERE id = ?1", {sale});
  EXPECT_EQ(text("SELECT note FROM inventory_movements WHERE movement_type = 'void_restore' LIMIT 1"),
            "Anulación " + ticket + " (cliente arrepentido)");
  EXPECT_EQ(text("SELECT details FROM app_audit_log WHERE action = 'SALE_VOID'"),
            "Anulada " + ticket + ": cliente arrepentido");
  EXPECT_EQ(text("SELECT status FROM sales WHERE id = ?1", {sale}), "voided");

  // The second void is refused and stock stays at 5.
  auto again = void_sale(store(), supervisor_, sale, "otra vez");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Esta venta ya fue anulada.");
  EXPECT_EQ(stock_of(small_), 5);
}

// Trace: sale of 2 small leaves 3; exchange 1 small for large leaves small 4, large 4; the void
// adds {small,2},{large,+1},{small,-1}, so both return to 5.
TEST_F(VoidsExchanges, VoidAfterAnExchangeTakesBackWhatTheCustomerHolds) {
  auto sale = sell({{small_, 2}}, 40.0);
  ASSERT_TRUE(process_size_exchange(store(), cashier_, exchange(sale, small_, large_, 1)));
  ASSERT_EQ(stock_of(small_), 4);
  ASSERT_EQ(stock_of(large_), 4);
  ASSERT_TRUE(void_sale(store(), owner_, sale, ""));
  // One small and one large come back: both variants are as before the sale.
  EXPECT_EQ(stock_of(small_), 5);
  EXPECT_EQ(stock_of(large_), 5);
  // Each variant's movements sum to zero, matching its unchanged stock.
  EXPECT_EQ(count("SELECT SUM(qty_delta) FROM inventory_movements WHERE variant_id = ?1", {small_}), 0);
  EXPECT_EQ(count("SELECT SUM(qty_delta) FROM inventory_movements WHERE variant_id = ?1", {large_}), 0);
}

// A cashier is refused, an unknown id is not found, and neither writes a movement.
TEST_F(VoidsExchanges, VoidRefusals) {
  auto sale = sell({{small_, 1}}, 20.0);
  auto cashier = void_sale(store(), cashier_, sale, "");
  ASSERT_FALSE(cashier);
  EXPECT_EQ(cashier.error(), kPermissionDeniedText);
  auto missing = void_sale(store(), owner_, 999, "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Venta no encontrada.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = 'void_restore'"), 0);
  // A blank reason is accepted.
  ASSERT_TRUE(void_sale(store(), owner_, sale, "   "));
  std::string ticket = text("SELECT ticket_number FROM sales WHERE id = ?1", {sale});
  // A blank reason leaves the audit text ending in ": ".
  EXPECT_EQ(text("SELECT details FROM app_audit_log WHERE action = 'SALE_VOID'"), "Anulada " + ticket + ": ");
}

// A row that does not read is as unknown as a missing one, and nothing moves.
TEST_F(VoidsExchanges, UnreadableRowsAreNotFound) {
  auto sale = sell({{small_, 2}}, 40.0);
  // X'41' stores a blob, so ticket_number no longer reads as text and the sale counts as not
  // found.
  exec("UPDATE sales SET ticket_number = X'41' WHERE id = ?1", {sale});
  auto voided = void_sale(store(), owner_, sale, "");
  ASSERT_FALSE(voided);
  EXPECT_EQ(voided.error(), "Venta no encontrada.");
  // Text stock makes the new variant unreadable, and small stays at 3 because nothing moved.
  exec("UPDATE product_variants SET stock = 'x' WHERE id = ?1", {large_});
  auto swapped = process_size_exchange(store(), cashier_, exchange(sale, small_, large_, 1));
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error(), "Nueva variante no encontrada.");
  EXPECT_EQ(stock_of(small_), 3);
}

// Two units on one line give one event item with qty 2; the reason is trimmed.
TEST_F(VoidsExchanges, VoidEventCarriesTheRestoredItems) {
  exec("INSERT INTO sync_meta (key, value) VALUES ('cloud_enabled', '1')");
  auto sale = sell({{small_, 2}}, 40.0);
  ASSERT_TRUE(void_sale(store(), owner_, sale, " x "));
  auto p = nlohmann::json::parse(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'sale_voided'"));
  EXPECT_EQ(p["reason"], "x");
  EXPECT_EQ(p["items"].size(), 1u);
  EXPECT_EQ(p["items"][0]["qty"], 2);
  EXPECT_EQ(p["items"][0]["variant_uuid"], text("SELECT sync_uuid FROM product_variants WHERE id = ?1", {small_}));
  EXPECT_EQ(p["sale_uuid"], text("SELECT sync_uuid FROM sales WHERE id = ?1", {sale}));
}

// Diff is 2 × (25 − 20) = 10; small goes 3 + 2 = 5 and linen 3 − 2 = 1.
TEST_F(VoidsExchanges, ExchangeMovesStockAndReturnsTheDifference) {
  auto sale = sell({{small_, 2}}, 40.0);
  auto diff = process_size_exchange(store(), cashier_, exchange(sale, small_, pricey_, 2, "  talla  "));
  ASSERT_TRUE(diff) << diff.error();
  EXPECT_DOUBLE_EQ(*diff, 10.0);
  EXPECT_EQ(stock_of(small_), 5);
  EXPECT_EQ(stock_of(pricey_), 1);
  // exchange_returns holds the trimmed note while the movement keeps the padded one.
  EXPECT_EQ(text("SELECT note FROM exchange_returns"), "talla");
  EXPECT_EQ(text("SELECT note FROM inventory_movements WHERE movement_type = 'exchange_out'"),
            "Cambio prenda/talla:   talla  ");
  EXPECT_EQ(count("SELECT qty_delta FROM inventory_movements WHERE movement_type = 'exchange_in'"), 2);
  EXPECT_EQ(text("SELECT details FROM app_audit_log WHERE action = 'SIZE_EXCHANGE'"),
            "Venta #" + std::to_string(sale) + ": dif $10.00");

  // Linen sells its last unit; exchanging it for large gives 1 × (20 − 25) = −5.
  auto cheaper_sale = sell({{pricey_, 1}}, 25.0);
  auto back = process_size_exchange(store(), cashier_, exchange(cheaper_sale, pricey_, large_, 1));
  ASSERT_TRUE(back) << back.error();
  EXPECT_DOUBLE_EQ(*back, -5.0);
}

// Cases run in order on one database: "new variant short" succeeds, using linen 3 → 1 and both
// small units, so "no stock left" then finds 0 to exchange.
TEST_F(VoidsExchanges, ExchangeRefusals) {
  auto sale = sell({{small_, 2}}, 40.0);
  auto voided = sell({{large_, 1}}, 20.0);
  ASSERT_TRUE(void_sale(store(), owner_, voided, ""));
  struct Case {
    const char* name;
    ProcessExchangeRequest req;
    const char* error;
  } cases[] = {
      {"qty zero first", exchange(sale, small_, small_, 0), "La cantidad del cambio debe ser mayor a cero."},
      {"same variant", exchange(sale, small_, small_, 1), "Seleccione una talla o variante distinta para el cambio."},
      {"no such sale", exchange(999, small_, large_, 1), "Venta no encontrada."},
      {"voided sale", exchange(voided, large_, small_, 1), "No se puede hacer un cambio sobre una venta anulada."},
      {"variant not sold", exchange(sale, large_, small_, 1), "La prenda devuelta no forma parte de esta venta."},
      {"more than sold", exchange(sale, small_, large_, 3),
       "La cantidad del cambio supera lo vendido de esa prenda: quedan 2 por cambiar."},
      {"new variant missing", exchange(sale, small_, 999, 1), "Nueva variante no encontrada."},
      {"new variant short", exchange(sale, small_, pricey_, 2), ""},  // stock equal to qty is enough
      {"no stock left", exchange(sale, small_, pricey_, 0 + 1), "La cantidad del cambio supera lo vendido de esa "
                                                               "prenda: quedan 0 por cambiar."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = process_size_exchange(store(), cashier_, c.req);
    // An empty expected error marks a case that must succeed.
    if (*c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    } else {
      EXPECT_TRUE(r) << r.error();
    }
  }
  // Only the one succeeding case wrote: linen 3 − 2 = 1 and one exchange row.
  EXPECT_EQ(stock_of(pricey_), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM exchange_returns"), 1);
}

// Linen has 3 in stock and 4 are asked, so it is refused before any exchange row is written.
TEST_F(VoidsExchanges, NewVariantStockIsChecked) {
  auto sale = sell({{small_, 5}}, 100.0);
  auto r = process_size_exchange(store(), cashier_, exchange(sale, small_, pricey_, 4));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No hay suficiente stock de la nueva talla seleccionada.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM exchange_returns"), 0);
}

TEST_F(VoidsExchanges, ExchangeEvent) {
  exec("INSERT INTO sync_meta (key, value) VALUES ('cloud_enabled', '1')");
  auto sale = sell({{small_, 1}}, 20.0);
  // The padded note comes back trimmed in the payload.
  ASSERT_TRUE(process_size_exchange(store(), cashier_, exchange(sale, small_, large_, 1, " n ")));
  auto p = nlohmann::json::parse(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'exchange_processed'"));
  EXPECT_EQ(p["note"], "n");
  EXPECT_EQ(p["qty"], 1);
  // add_user stores "uuid-" plus the full name as the user's sync uuid.
  EXPECT_EQ(p["user_uuid"], "uuid-Carla Cajera");
  EXPECT_EQ(p["returned_variant_uuid"], text("SELECT sync_uuid FROM product_variants WHERE id = ?1", {small_}));
  // The payload has exactly six members.
  EXPECT_EQ(p.size(), 6u);
}

}  // namespace
}  // namespace carbunex
