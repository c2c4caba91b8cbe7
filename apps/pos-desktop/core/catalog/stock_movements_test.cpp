// Stock adjustments, merchandise entries, their history in batches and the
// kardex, on a real database: refusals that write nothing, the rollback of a
// whole entry, batch grouping by local date and the kardex's order and limit.

#include "catalog/stock_movements.h"

#include <gtest/gtest.h>

#include "catalog/catalog_test_support.h"

namespace carbunex {
namespace {

using testing::CatalogTest;
using testing::ScopedEnv;

// Every test starts from one product "Camisa" with two variants: a_ (SKU C-S) at stock 5 and b_
// (SKU C-M) at stock 1. The arithmetic in the tests below is based on these counts.
class StockTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    shirt_ = add_product("Camisa");
    a_ = add_variant(shirt_, "C-S", {}, 5, "S");
    b_ = add_variant(shirt_, "C-M", {}, 1, "M");
  }
  // Reads the stored stock straight from product_variants, so assertions do not depend on the code
  // under test.
  std::int64_t stock(std::int64_t v) { return count("SELECT stock FROM product_variants WHERE id = ?1", {v}); }
  // Counts every movement row. A refused call must leave this at 0, since each stock change writes
  // its movement in the same transaction.
  std::int64_t movements() { return count("SELECT COUNT(*) FROM inventory_movements"); }
  std::int64_t shirt_ = 0, a_ = 0, b_ = 0;
};

TEST_F(StockTest, AdjustmentKeepsStockAtOrAboveZero) {
  // The outbox payload is checked at the end, so this test needs the sync_outbox row that the
  // adjustment queues.
  cloud_on();
  // 5 - 6 would give -1, so the call is refused. The stock stays 5 and no movement is written.
  auto r = adjust_variant_stock(store(), owner_, a_, -6, "merma", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "El stock resultante no puede quedar negativo.");
  EXPECT_EQ(stock(a_), 5);
  EXPECT_EQ(movements(), 0);

  // 5 - 5 reaches exactly 0, the lowest allowed result. The type and note both carry spaces so the
  // test can show which of them is trimmed.
  auto ok = adjust_variant_stock(store(), owner_, a_, -5, " merma ", "  rota  ");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, 0);
  // The type is stored as received, the note trimmed; no audit row.
  EXPECT_EQ(column("SELECT '[' || movement_type || '][' || note || '] ' || qty_delta FROM inventory_movements"),
            std::vector<std::string>{"[ merma ][rota] -5"});
  // An adjustment writes no audit row, unlike a merchandise entry (see the MERCHANDISE_ENTRY check
  // in the entry test).
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_audit_log"), 0);
  // The outbox payload matches the stored row: trimmed note, untouched type.
  auto payload = Json::parse(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'stock_adjust'"));
  EXPECT_EQ(payload["qty_delta"], -5);
  EXPECT_EQ(payload["note"], "rota");
  EXPECT_EQ(payload["movement_type"], " merma ");
}

TEST_F(StockTest, AdjustmentRefusals) {
  struct Case {
    UserRole role;
    std::int64_t variant;
    std::int32_t delta;
    std::string message;
  };
  // A variant of 1 stands for a_ (mapped in the call below), and 999 names no variant. The cashier
  // fails the role check, the owner passes it but sends a delta of 0, and the supervisor passes
  // both checks but finds no variant.
  const Case kCases[] = {
      {UserRole::cashier, 1, 1, kPermissionDeniedText},
      {UserRole::owner, 1, 0, "La cantidad de ajuste no puede ser cero."},
      {UserRole::supervisor, 999, 1, "Variante no encontrada."},
  };
  for (const auto& c : kCases) {
    auto r = adjust_variant_stock(store(), as_role(c.role), c.variant == 1 ? a_ : c.variant, c.delta, "ajuste", "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
  }
  // None of the three refusals wrote a movement.
  EXPECT_EQ(movements(), 0);
}

TEST_F(StockTest, EntryAddsStockAsOneBatchWithTheDefaultNote) {
  cloud_on();
  // A blank note falls back to kDefaultEntryNote. a_ is listed twice (2 and 1 units), and b_
  // carries a new cost of 0.0.
  RecordMerchandiseEntryRequest req{"   ", {{a_, 2, std::nullopt}, {b_, 3, 0.0}, {a_, 1, std::nullopt}}};
  auto total = record_merchandise_entry(store(), owner_, req);
  ASSERT_TRUE(total) << total.error();
  // Total units: 2 + 3 + 1 = 6.
  EXPECT_EQ(*total, 6);
  // a_ goes from 5 to 5 + 2 + 1 = 8. b_ goes from 1 to 1 + 3 = 4.
  EXPECT_EQ(stock(a_), 8);
  EXPECT_EQ(stock(b_), 4);
  // A cost of 0.0 counts as not negative, so it is written to the product.
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE id = ?1 AND cost_usd = 0.0", {shirt_}), 1);
  // The audit text counts 3 lines, not 2 distinct variants, and uses the default note.
  EXPECT_EQ(column("SELECT details FROM app_audit_log WHERE action = 'MERCHANDISE_ENTRY'"),
            std::vector<std::string>{"Ingreso de 3 productos (+6 unidades): Compra / Ingreso de mercancía"});
  // One stock_adjust event is queued per line, and one product_upsert for the cost change.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE event_type = 'stock_adjust'"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE event_type = 'product_upsert'"), 1);

  // A blank upper bound is accepted here and does not filter out the new batch.
  auto history = get_merchandise_entries(conn(), std::nullopt, std::string(" "));
  ASSERT_TRUE(history) << history.error();
  EXPECT_EQ(history->total_batches, 1u);
  EXPECT_EQ(history->total_units, 6);
  EXPECT_EQ(history->total_lines, 3u);
  // All three lines share one timestamp, user and note, so they form a single batch.
  const auto& batch = history->batches.at(0);
  EXPECT_EQ(batch.note, "Compra / Ingreso de mercancía");
  EXPECT_EQ(batch.user_name, "Dueño / Administrador");
  ASSERT_EQ(batch.items.size(), 3u);
  // Lines in the order the entry listed them, current stock of the variant.
  EXPECT_EQ(batch.items[0].sku, "C-S");
  EXPECT_EQ(batch.items[1].sku, "C-M");
  EXPECT_EQ(batch.items[2].qty_added, 1);
  // current_stock is the variant's stock now (8), not its stock right after this line (7).
  EXPECT_EQ(batch.items[0].current_stock, 8);
}

TEST_F(StockTest, EntryRefusalsAndRollbackWriteNothing) {
  struct Case {
    RecordMerchandiseEntryRequest req;
    std::string message;
  };
  // The cases are: an empty list; a zero quantity on the second line; a negative cost; and an
  // unknown variant 99 after two valid lines, the first of which sets a cost of 9.0.
  const Case kCases[] = {
      {{"Prov", {}}, "Agrega al menos un producto para registrar el ingreso."},
      {{"Prov", {{a_, 2, std::nullopt}, {b_, 0, std::nullopt}}},
       "Todas las cantidades a ingresar deben ser mayores a cero."},
      {{"Prov", {{a_, 2, -1.0}}}, "El costo no puede ser negativo."},
      {{"Prov", {{a_, 2, 9.0}, {b_, 1, std::nullopt}, {99, 1, std::nullopt}}}, "Variante #99 no encontrada."},
  };
  for (const auto& c : kCases) {
    auto r = record_merchandise_entry(store(), owner_, c.req);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
  }
  // Nothing from any case remains: a_'s stock is unchanged, no movement exists, and the 9.0 cost
  // is not stored.
  EXPECT_EQ(stock(a_), 5);
  EXPECT_EQ(movements(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE cost_usd = 9.0"), 0);
}

TEST_F(StockTest, HistoryFiltersByLocalDateAndGroupsBatchesNewestFirst) {
  // Local dates are computed in Caracas time, 4 hours behind UTC.
  ScopedEnv tz("TZ", "America/Caracas");  // UTC-4
  auto user = owner_.id;
  // Foreign keys are switched off so a movement can name user 777 without a matching users row.
  exec("PRAGMA foreign_keys = OFF");  // user 777 stands for a removed account
  // 2025-03-15 02:30 UTC is still 2025-03-14 in Caracas.
  exec("INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at) VALUES "
       "(?1, 'purchase', 2, 'Prov A', ?3, '2025-03-15T02:30:00+00:00'),"
       "(?2, 'purchase', 3, 'Prov A', ?3, '2025-03-15T02:30:00+00:00'),"
       "(?1, 'purchase', -3, 'Stock inicial', ?3, '2025-03-16T12:00:00+00:00'),"
       "(?1, 'sale', -1, 'Venta', ?3, '2025-03-16T12:00:00+00:00'),"
       "(?2, 'purchase', 4, 'Prov B', 777, '2025-03-16T12:00:00+00:00'),"
       "(?2, 'purchase', 1, 'Roto', ?3, 'no es fecha')",
       {a_, b_, user});
  // Only positive purchase rows with a readable timestamp form batches. The -3 purchase, the sale
  // and the 'no es fecha' row are left out, leaving Prov A (2 + 3) and Prov B (4).
  auto all = get_merchandise_entries(conn(), std::nullopt, std::nullopt);
  ASSERT_TRUE(all) << all.error();
  ASSERT_EQ(all->batches.size(), 2u);
  // Prov B, dated 03-16, is the newest batch, so it comes first.
  EXPECT_EQ(all->batches[0].note, "Prov B");
  EXPECT_EQ(all->batches[0].user_name, "Administrador");  // no such user row
  // 02:30 UTC minus 4 hours is 22:30 on the previous day.
  EXPECT_EQ(all->batches[1].local_date, "2025-03-14");
  EXPECT_EQ(all->batches[1].local_time, "22:30");
  // The key joins the raw UTC created_at, the user id and the note.
  EXPECT_EQ(all->batches[1].batch_key, "2025-03-15T02:30:00+00:00|" + std::to_string(user) + "|Prov A");
  // Total units: 5 from Prov A plus 4 from Prov B = 9.
  EXPECT_EQ(all->total_units, 9);

  // Both bounds are inclusive, so a one-day range keeps Prov A. The bound is echoed back in the
  // result.
  auto day = get_merchandise_entries(conn(), std::string("2025-03-14"), std::string("2025-03-14"));
  ASSERT_TRUE(day);
  EXPECT_EQ(day->total_batches, 1u);
  EXPECT_EQ(day->date_from, std::optional<std::string>("2025-03-14"));
  // A from-date after the to-date yields an empty history, not an error.
  auto reversed = get_merchandise_entries(conn(), std::string("2025-03-20"), std::string("2025-03-01"));
  ASSERT_TRUE(reversed);
  EXPECT_EQ(reversed->total_batches, 0u);

  // Month 13 is refused. The from-date is reported even though the to-date is also invalid.
  auto bad_from = get_merchandise_entries(conn(), std::string("2025-13-01"), std::string("x"));
  ASSERT_FALSE(bad_from);
  EXPECT_EQ(bad_from.error(), "Formato de fecha inicial inválido (use YYYY-MM-DD).");
  // A day-first date is refused for the upper bound.
  auto bad_to = get_merchandise_entries(conn(), std::nullopt, std::string("14/03/2025"));
  ASSERT_FALSE(bad_to);
  EXPECT_EQ(bad_to.error(), "Formato de fecha final inválido (use YYYY-MM-DD).");
}

TEST_F(StockTest, KardexIsNewestFirstWithItsLimit) {
  // 105 adjustments of +1 each, with notes n0 through n104.
  for (int i = 0; i < 105; ++i) {
    ASSERT_TRUE(adjust_variant_stock(store(), owner_, a_, 1, "ajuste", "n" + std::to_string(i)));
  }
  // Adds a movement whose user 777 has no users row and whose created_at is 'x'.
  exec("PRAGMA foreign_keys = OFF");
  exec("INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at) "
       "VALUES (?1, 'ajuste', 1, 'sin usuario', 777, 'x')",
       {a_});
  struct Case {
    std::optional<std::int64_t> limit;
    std::size_t size;
  };
  // No limit gives 100, 0 gives none, and -1 gives all 105 user-backed rows.
  const Case kCases[] = {{std::nullopt, 100}, {0, 0}, {3, 3}, {-1, 105}};
  // The user-less movement is the newest but never listed.
  for (const auto& c : kCases) {
    auto k = get_kardex(conn(), c.limit);
    ASSERT_TRUE(k) << k.error();
    EXPECT_EQ(k->size(), c.size) << c.limit.value_or(-99);
  }
  // With limit 2, the newest two adjustments come back, ids descending.
  auto k = get_kardex(conn(), 2);
  ASSERT_TRUE(k);
  EXPECT_EQ((*k)[0].note, "n104");
  EXPECT_EQ((*k)[1].note, "n103");
  EXPECT_GT((*k)[0].id, (*k)[1].id);
  // Both names are joined from the users and products tables.
  EXPECT_EQ((*k)[0].user_name, "Dueño / Administrador");
  EXPECT_EQ((*k)[0].product_name, "Camisa");
}

}  // namespace
}  // namespace carbunex
