// Each event type written into a real store database: what is matched, what
// the defaults are, what is left alone, and that receiving an event again
// leaves the same rows (no second sale, no second kardex row).
#include "sync/apply_events.h"

#include <gtest/gtest.h>

#include "db/test_support.h"
#include "sync/set_aside_events.h"

namespace carbunex {
namespace {

using testing::query_column;
using testing::StoreDbTest;

// Every pulled event carries this time, so the cases that expect updated_at or settled_at compare
// against this same text.
constexpr const char* kAt = "2026-03-01T10:00:00+00:00";

// Builds an event as another device sends it. The first three fields after the id must match the
// register case's expected origin_device_id "otro-equipo" and terminal_name "Caja Remota". The
// static counter runs across the whole test binary, so no two calls share an id. With an empty
// uuid it is bumped twice: a first call gives uuid "ev-1" and id 2. An explicit uuid, as the cases
// use for the same sync_uuid, is kept unchanged.
PulledCloudEvent ev(std::string type, Json payload, std::string uuid = "") {
  static int n = 0;
  if (uuid.empty()) uuid = "ev-" + std::to_string(++n);
  return PulledCloudEvent{++n, uuid, "otro-equipo", "Caja Remota", std::move(type), std::move(payload), kAt};
}

// The store the cases start from: product P1 with variant V1 (SKU S1, stock
// 10) and V2 (SKU S2, stock 4), a cashier U1 and an open register R1.
std::vector<PulledCloudEvent> base_events() {
  // The numbers later cases count from are V1 at 10 and V2 at 4; a sale of 3 leaves V1 at 7. V2's
  // barcode is reused in the refused-write test to hit the UNIQUE constraint.
  return {
      ev("product_upsert",
         {{"sync_uuid", "P1"},
          {"name", "Camisa"},
          {"category", "Camisas"},
          {"price_list1_usd", 12.5},
          {"variants",
           {{{"sync_uuid", "V1"}, {"sku", "S1"}, {"size", "M"}, {"color", "Azul"}, {"stock", 10}},
            {{"sync_uuid", "V2"}, {"sku", "S2"}, {"stock", 4}, {"barcode", "7590000000011"}}}}}),
      ev("user_upsert", {{"sync_uuid", "U1"}, {"full_name", "Ana"}, {"role", "cashier"}, {"pin_hash", "h"}}),
      ev("register_opened", {{"sync_uuid", "R1"}, {"opened_by_uuid", "U1"}, {"opening_usd", 20.0}}),
  };
}

// Totals 25 USD with one cash payment and "cashea" null, so no receivable is written. The second
// line names variant "NO-EXISTE", which no base event creates; cases expect that line to be
// dropped, leaving one sale_items row per sale.
Json sale(const std::string& uuid, const std::string& ticket, int qty) {
  return {{"sync_uuid", uuid},
          {"ticket_number", ticket},
          {"register_uuid", "R1"},
          {"cashier_uuid", "U1"},
          {"total_usd", 25.0},
          {"items", {{{"variant_uuid", "V1"}, {"qty", qty}, {"product_name", "Camisa"}, {"unit_price_usd", 12.5}},
                     {{"variant_uuid", "NO-EXISTE"}, {"qty", 1}}}},
          {"payments", {{{"method", "efectivo_usd"}, {"currency", "USD"}, {"amount_original", 25.0}}}},
          {"cashea", nullptr}};
}

// StoreDbTest supplies conn(), a store database that already holds a seeded owner; the owner cases
// count on that row.
class ApplyEventsTest : public StoreDbTest {
 protected:
  // Applies the events in order with the same first_join flag. The test stops at the first refused
  // event and prints its type and the error text.
  void apply_all(const std::vector<PulledCloudEvent>& events, bool first_join = false) {
    for (const auto& e : events) {
      auto r = apply_pulled_event(conn(), e, first_join);
      ASSERT_TRUE(r) << e.event_type << ": " << r.error();
    }
  }
  // Joins the first column of every row with ";", so a one-row query compares as plain text. No
  // rows gives "".
  std::string one(std::string_view sql) {
    auto rows = query_column(conn(), sql);
    std::string out;
    for (const auto& r : rows) out += (out.empty() ? "" : ";") + r;
    return out;
  }
};

// Table of cases, each run on top of the base store. An empty event list, as in the register case,
// checks what the base events alone wrote.
TEST_F(ApplyEventsTest, EachTypeWritesItsRows) {
  struct Case {
    const char* name;
    std::vector<PulledCloudEvent> events;
    const char* query;
    const char* expected;
    bool first_join = false;
  };
  // Worked numbers behind some expectations follow. Stock adjust: V2 is 4, and 4 + (-5) is clamped
  // to 0, while the movement keeps -5; the unknown user "NADIE" falls back to user_id 1. Void: 10
  // - 1 sold gives 9, and stock stays at 9 after the void. Ticket clash: "XYZ" is shorter than six
  // characters, so the suffix is all of it, giving "T-1-XYZ". Layaway: payments of 20, 25 and 30
  // leave paid 30 and no layaway_payments rows. Expense: the second E1 upsert leaves 5.0, and the
  // blank-uuid delete removes nothing.
  const Case kCases[] = {
      {"settings take defaults for what is missing",
       {ev("settings_upsert", {{"store_name", "Tienda Sur"}, {"bcv_rate", 50.5}, {"enable_igtf", 1}})},
       "SELECT store_name||'|'||bcv_rate||'|'||enable_igtf||'|'||enable_cashea||'|'||dual_price_rule||'|'||updated_at "
       "FROM store_settings",
       "Tienda Sur|50.5|0|1|all_foreign|2026-03-01T10:00:00+00:00"},
      {"a new category, its name trimmed",
       {ev("category_upsert", {{"sync_uuid", "C1"}, {"name", "  Zapatos "}})},
       "SELECT name FROM categories WHERE sync_uuid = 'C1'", "Zapatos"},
      {"a category differing only in case is the same one",
       {ev("category_upsert", {{"sync_uuid", "C2"}, {"name", "CAMISAS"}})},
       "SELECT COUNT(*)||'|'||MAX(name)||'|'||MAX(sync_uuid) FROM categories WHERE lower(name) = 'camisas'",
       "1|CAMISAS|C2"},
      {"a category of blanks is nothing",
       {ev("category_upsert", {{"sync_uuid", "C3"}, {"name", "   "}})},
       "SELECT COUNT(*) FROM categories WHERE sync_uuid = 'C3'", "0"},
      {"a category is deleted by name; the product keeps its text",
       {ev("category_delete", {{"sync_uuid", "x"}, {"name", "camisas"}})},
       "SELECT (SELECT COUNT(*) FROM categories WHERE name = 'Camisas')||'|'||category FROM products "
       "WHERE sync_uuid = 'P1'",
       "0|Camisas"},
      {"a known user is rewritten",
       {ev("user_upsert", {{"sync_uuid", "U1"}, {"full_name", "Ana B"}, {"role", "supervisor"}, {"active", false}})},
       "SELECT full_name||'|'||role||'|'||active FROM users WHERE sync_uuid = 'U1'", "Ana B|supervisor|0"},
      {"a remote owner outside the first join is a second owner",
       {ev("user_upsert", {{"sync_uuid", "O9"}, {"full_name", "Dueño"}, {"role", "owner"}})},
       "SELECT COUNT(*) FROM users WHERE role = 'owner'", "2"},
      {"in the first join the remote owner takes over the local one",
       {ev("user_upsert", {{"sync_uuid", "O9"}, {"full_name", "Dueño"}, {"role", "owner"}})},
       "SELECT COUNT(*)||'|'||MIN(id)||'|'||MAX(sync_uuid)||'|'||MAX(full_name) FROM users WHERE role = 'owner'",
       "1|1|O9|Dueño", true},
      {"a product without a list-1 price costs 1.0; a blank barcode is NULL",
       {ev("product_upsert", {{"sync_uuid", "P2"}, {"variants", {{{"sync_uuid", "V9"}, {"sku", "S9"},
                                                                  {"barcode", "   "}}}}})},
       "SELECT p.price_list1_usd||'|'||p.category||'|'||IFNULL(v.barcode,'NULL')||'|'||v.size||'|'||v.min_stock "
       "FROM products p JOIN product_variants v ON v.product_id = p.id WHERE p.sync_uuid = 'P2'",
       "1.0|General|NULL|Única|2"},
      {"a variant with a new uuid but a known SKU is that variant, stock kept",
       {ev("product_upsert", {{"sync_uuid", "P1"}, {"variants", {{{"sync_uuid", "V1-NEW"}, {"sku", "S1"},
                                                                  {"stock", 99}}}}})},
       "SELECT sync_uuid||'|'||stock FROM product_variants WHERE sku = 'S1'", "V1-NEW|10"},
      {"a stock adjustment never goes below 0 and writes its movement",
       {ev("stock_adjust", {{"variant_uuid", "V2"}, {"qty_delta", -5}, {"user_uuid", "NADIE"}})},
       "SELECT v.stock||'|'||m.qty_delta||'|'||m.note||'|'||m.movement_type||'|'||m.user_id FROM product_variants v "
       "JOIN inventory_movements m ON m.variant_id = v.id WHERE v.sync_uuid = 'V2'",
       "0|-5|Sync|adjustment|1"},
      {"a register is opened on this branch by its user",
       {},
       "SELECT r.branch_code||'|'||r.terminal_name||'|'||u.sync_uuid||'|'||r.opening_usd||'|'||r.status||'|'||"
       "r.origin_device_id FROM cash_registers r JOIN users u ON u.id = r.opened_by WHERE r.sync_uuid = 'R1'",
       "SUC-01|Caja Remota|U1|20.0|open|otro-equipo"},
      {"closing a register not received yet changes nothing",
       {ev("register_closed", {{"sync_uuid", "R-NONE"}, {"declared_cash_usd", 5.0}})},
       "SELECT COUNT(*) FROM cash_registers WHERE status = 'closed'", "0"},
      {"closing a register with null amounts reads them as 0",
       {ev("register_closed", {{"sync_uuid", "R1"}, {"declared_cash_usd", nullptr}, {"expected_cash_usd", 7.5}})},
       "SELECT status||'|'||declared_cash_usd||'|'||expected_cash_usd||'|'||layaway_cash_usd||'|'||"
       "layaway_pago_movil_bs FROM cash_registers WHERE sync_uuid = 'R1'",
       "closed|0.0|7.5|0.0|0.0"},
      {"a close keeps the layaway part of each channel for the audit",
       {ev("register_closed", {{"sync_uuid", "R1"}, {"expected_cash_usd", 88.0}, {"layaway_cash_usd", 20.0},
                               {"layaway_cash_bs", 400.0}, {"layaway_pago_movil_bs", 800.0},
                               {"layaway_punto_bs", 120.0}, {"layaway_binance_usd", 7.5}})},
       "SELECT expected_cash_usd||'|'||layaway_cash_usd||'|'||layaway_cash_bs||'|'||layaway_pago_movil_bs||'|'||"
       "layaway_punto_bs||'|'||layaway_binance_usd FROM cash_registers WHERE sync_uuid = 'R1'",
       "88.0|20.0|400.0|800.0|120.0|7.5"},
      {"a sale with its lines, payments and stock; an unknown variant's line dropped",
       {ev("sale_completed", sale("SALE-1", "T-100", 3))},
       "SELECT s.ticket_number||'|'||s.branch_code||'|'||(SELECT COUNT(*) FROM sale_items i WHERE i.sale_id = s.id)||"
       "'|'||(SELECT COUNT(*) FROM sale_payments p WHERE p.sale_id = s.id)||'|'||"
       "(SELECT stock FROM product_variants WHERE sync_uuid = 'V1')||'|'||"
       "(SELECT COUNT(*) FROM cashea_receivables) FROM sales s WHERE s.sync_uuid = 'SALE-1'",
       "T-100|SUC-01|1|1|7|0"},
      {"a ticket number already used gets the first six characters of the uuid",
       {ev("sale_completed", sale("ABCDEFGH-1", "T-1", 1)), ev("sale_completed", sale("XYZ", "T-1", 1))},
       "SELECT group_concat(ticket_number, ',') FROM (SELECT ticket_number FROM sales ORDER BY id)",
       "T-1,T-1-XYZ"},
      {"a void of a known sale",
       {ev("sale_completed", sale("SALE-2", "T-2", 1)), ev("sale_voided", {{"sale_uuid", "SALE-2"}}),
        ev("sale_voided", {{"sale_uuid", "SALE-NONE"}})},
       "SELECT status||'|'||(SELECT stock FROM product_variants WHERE sync_uuid = 'V1') FROM sales "
       "WHERE sync_uuid = 'SALE-2'",
       "voided|9"},
      {"a Cashea receivable and its settlement",
       {ev("sale_completed", [] {
          // The only case that sends a Cashea object. The expected 6.0 mdr_percent and
          // Cliente-style defaults are not in the payload, so they come from the applier.
          Json s = sale("SALE-3", "T-3", 1);
          s["cashea"] = {{"sync_uuid", "CA1"}, {"order_ref", "ORD-9"}, {"financed_usd", 15.0}};
          return s;
        }()),
        ev("cashea_settled", {{"cashea_uuid", "CA1"}, {"settlement_note", "ok"}})},
       "SELECT order_ref||'|'||mdr_percent||'|'||status||'|'||settled_at||'|'||settlement_note FROM cashea_receivables",
       "ORD-9|6.0|settled|2026-03-01T10:00:00+00:00|ok"},
      {"a layaway and its payment; stock untouched",
       {ev("layaway_created", {{"sync_uuid", "L1"}, {"variant_uuid", "V2"}, {"qty", 2}, {"total_usd", 30.0}}),
        ev("layaway_payment", {{"layaway_uuid", "L1"}, {"paid_usd", 30.0}, {"status", "completed"}}),
        ev("layaway_created", {{"sync_uuid", "L2"}, {"variant_uuid", "NO-EXISTE"}})},
       "SELECT group_concat(customer_name||'|'||qty||'|'||paid_usd||'|'||status, ',')||'|'||"
       "(SELECT stock FROM product_variants WHERE sync_uuid = 'V2') FROM layaways",
       "Cliente|2|30.0|completed|4"},
      {"a layaway payment naming its shift is applied as one without",
       {ev("layaway_created", {{"sync_uuid", "L1"}, {"variant_uuid", "V2"}, {"total_usd", 30.0},
                               {"paid_usd", 10.0}, {"register_uuid", "R1"}}),
        ev("layaway_payment", {{"layaway_uuid", "L1"}, {"paid_usd", 20.0}, {"register_uuid", "R1"}}),
        ev("layaway_payment", {{"layaway_uuid", "L1"}, {"paid_usd", 25.0}, {"register_uuid", "R-UNKNOWN"}}),
        ev("layaway_payment", {{"layaway_uuid", "L1"}, {"paid_usd", 30.0}, {"status", "completed"},
                               {"register_uuid", nullptr}})},
       "SELECT paid_usd||'|'||status||'|'||(SELECT COUNT(*) FROM layaway_payments)||'|'||"
       "(SELECT status FROM cash_registers WHERE sync_uuid = 'R1') FROM layaways",
       "30.0|completed|0|open"},
      {"an expense is written once, never updated, and deleted by uuid",
       {ev("expense_upsert", {{"sync_uuid", "E1"}, {"amount_usd", 5.0}}),
        ev("expense_upsert", {{"sync_uuid", "E1"}, {"amount_usd", 9.0}}),
        ev("expense_upsert", {{"sync_uuid", "E2"}, {"description", "Luz"}}), ev("expense_delete", {{"sync_uuid", "E2"}}),
        ev("expense_delete", {{"sync_uuid", ""}})},
       "SELECT group_concat(sync_uuid||'|'||amount_usd||'|'||description||'|'||IFNULL(cash_register_id,'NULL'), ',') "
       "FROM business_expenses",
       "E1|5.0|Gasto sincronizado|NULL"},
      {"exchanges, unknown types and payloads that are not objects change nothing",
       {ev("exchange_processed", {{"returned_variant_uuid", "V1"}, {"new_variant_uuid", "V2"}, {"qty", 1}}),
        ev("algo_nuevo", {{"x", 1}}), ev("sale_completed", Json::array({1, 2})), ev("stock_adjust", "texto")},
       "SELECT group_concat(stock, ',') FROM (SELECT stock FROM product_variants ORDER BY sku)", "10,4"},
  };
  // Each case runs inside a savepoint. ROLLBACK TO undoes the case's writes but leaves the
  // savepoint open, and RELEASE then ends it, so the next case starts again from the fixture's
  // store. Base events are reapplied on every pass for that reason.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(conn().exec("SAVEPOINT caso"));
    apply_all(base_events());
    apply_all(c.events, c.first_join);
    EXPECT_EQ(one(c.query), c.expected);
    ASSERT_TRUE(conn().exec("ROLLBACK TO caso; RELEASE caso"));
  }
}

// Builds the event vector once, so the re-applications resend identical uuids, as a repeated pull
// would.
TEST_F(ApplyEventsTest, ReceivingTheSameEventsAgainLeavesTheSameRows) {
  std::vector<PulledCloudEvent> events = base_events();
  events.push_back(ev("sale_completed", sale("SALE-R", "T-R", 2)));
  events.push_back(ev("stock_adjust", {{"variant_uuid", "V2"}, {"qty_delta", 3}, {"note", "Conteo"}}));
  events.push_back(ev("layaway_created", {{"sync_uuid", "L9"}, {"variant_uuid", "V2"}}));
  events.push_back(ev("expense_upsert", {{"sync_uuid", "E9"}}));
  auto snapshot = [&] {
    // Counts every table the events touch, plus the stock list in rowid order.
    return one("SELECT (SELECT COUNT(*) FROM sales)||'|'||(SELECT COUNT(*) FROM sale_items)||'|'||"
               "(SELECT COUNT(*) FROM sale_payments)||'|'||(SELECT COUNT(*) FROM inventory_movements)||'|'||"
               "(SELECT group_concat(stock, ',') FROM product_variants)||'|'||(SELECT COUNT(*) FROM layaways)||'|'||"
               "(SELECT COUNT(*) FROM business_expenses)||'|'||(SELECT COUNT(*) FROM cash_registers)||'|'||"
               "(SELECT COUNT(*) FROM products)||'|'||(SELECT COUNT(*) FROM users)");
  };
  apply_all(events);
  const std::string first = snapshot();
  // Worked: 1 sale; 1 item, since the unknown-variant line is dropped; 1 payment; 1 movement;
  // stock V1 10 - 2 = 8 and V2 4 + 3 = 7, with the layaway leaving V2 alone; 1 layaway; 1 expense;
  // 1 register; 1 product; 2 users, the seeded owner and U1.
  EXPECT_EQ(first, "1|1|1|1|8,7|1|1|1|1|2");
  // Two more full passes must add nothing and change nothing, so the expected text is the first
  // snapshot rather than a literal.
  apply_all(events);
  apply_all(events);
  EXPECT_EQ(snapshot(), first);
}

// A refused write returns the database's own message, so the check looks for the SQLite constraint
// wording inside r.error().
TEST_F(ApplyEventsTest, AWriteTheTablesRefuseFailsWithTheDatabaseText) {
  struct Case {
    const char* name;
    PulledCloudEvent event;
    const char* fragment;
  };
  const Case kCases[] = {
      {"a role the users table does not know",
       ev("user_upsert", {{"sync_uuid", "U-BAD"}, {"role", "admin"}}), "CHECK constraint failed"},
      {"a barcode another variant has",
       ev("product_upsert", {{"sync_uuid", "P3"}, {"variants", {{{"sync_uuid", "V3"}, {"sku", "S3"},
                                                                {"barcode", "7590000000011"}}}}}),
       "UNIQUE constraint failed"},
  };
  // The base events are applied once for all cases and are not rolled back between them. V2 must
  // already exist so that P3's barcode clashes with it.
  apply_all(base_events());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = apply_pulled_event(conn(), c.event, false);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(c.fragment), std::string::npos) << r.error();
  }
}

// A joining register's seeded owner becomes the store's first owner, once:
// a store with two owners keeps both, in whichever page they arrive, and
// an owner that is no longer the seeded one is never taken over.
TEST_F(ApplyEventsTest, AJoinReplacesTheSeededOwnerOnlyOnce) {
  // The seeded owner's id comes from the fixture and is not assumed. COALESCE turns a NULL
  // sync_uuid into "" so that query_text has a value.
  const std::int64_t seeded = *conn().query_int("SELECT id FROM users WHERE role = 'owner' ORDER BY id LIMIT 1");
  const std::string seeded_uuid = *conn().query_text("SELECT COALESCE(sync_uuid, '') FROM users WHERE id = ?1", {seeded});
  // Both flags must give the same result: the seeded owner is replaced only by the first owner
  // upsert, whichever page it arrives in.
  for (bool first_join : {true, false}) {  // the first page, or a later one after a restart
    SCOPED_TRACE(first_join);
    auto tx = Transaction::begin(conn());
    ASSERT_TRUE(tx);
    // Uses the applier directly, with branch "SUC-01", so the seeded owner can be handed in before
    // any event.
    PulledEventApplier applier(conn(), "SUC-01");
    applier.replace_seeded_owner(SeededOwner{seeded, seeded_uuid});
    // O-ANA takes over the seeded row's id. O-LUIS arrives when that row is no longer the seeded
    // one, so it is inserted as a new owner.
    for (const char* uuid : {"O-ANA", "O-LUIS"}) {
      auto r = applier.apply(ev("user_upsert", {{"sync_uuid", uuid}, {"full_name", uuid}, {"role", "owner"}}), first_join);
      ASSERT_TRUE(r) << r.error();
    }
    // Expected: seeded id paired with O-ANA, then the highest id paired with O-LUIS. The highest
    // id is read at run time because the new row's id is not fixed.
    EXPECT_EQ(one("SELECT group_concat(x, ',') FROM (SELECT id||':'||sync_uuid AS x FROM users WHERE role = 'owner' "
                  "ORDER BY id)"),
              std::to_string(seeded) + ":O-ANA," + one("SELECT MAX(id) FROM users") + ":O-LUIS");
    // rolled back for the next case
  }
}

// An open shift sent again under another terminal name takes that name; a
// closed one keeps the name it was closed under.
TEST_F(ApplyEventsTest, ARegisterOpenedSentAgainRenamesTheOpenShift) {
  apply_all(base_events());
  // Same sync_uuid R1 while R1 is still open: one row, renamed to "Caja Norte".
  apply_all({ev("register_opened", {{"sync_uuid", "R1"}, {"terminal_name", "Caja Norte"}, {"opened_by_uuid", "U1"}})});
  EXPECT_EQ(one("SELECT terminal_name FROM cash_registers WHERE sync_uuid = 'R1'"), "Caja Norte");
  EXPECT_EQ(one("SELECT COUNT(*) FROM cash_registers"), "1");
  apply_all({ev("register_closed", {{"sync_uuid", "R1"}})});
  // R1 is now closed, so this resend leaves the name and status as they were at the close.
  apply_all({ev("register_opened", {{"sync_uuid", "R1"}, {"terminal_name", "Caja Sur"}})});
  EXPECT_EQ(one("SELECT terminal_name||'|'||status FROM cash_registers WHERE sync_uuid = 'R1'"), "Caja Norte|closed");
}

}  // namespace
}  // namespace carbunex
