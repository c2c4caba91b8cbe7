// Layaways on a real store database: the reservation with its stock
// movement and first payment, the instalments up to "completed" with the
// one-cent tolerance, the refusals that must leave everything as it was, the
// outbox events while cloud sync is on, and the list the page shows.
#include "sales/layaways.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "db/sync_meta.h"
#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

// Refusal texts that come from the role and rate checks, spelled out in full because errors are
// compared as whole strings.
constexpr const char* kDenied = "Permiso denegado: su rol actual no tiene autorización para esta acción.";
constexpr const char* kRateText = "La tasa BCV debe ser mayor a cero.";
// The terminal used by most calls; the shift test opens register 7 under this name.
constexpr const char* kTerminal = "Caja 1";

// Each test starts with one variant in blusa_: a red M blouse at 24.99 with 5 in stock.
class LayawayTest : public testing::SalesDbTest {
 protected:
  void SetUp() override {
    SalesDbTest::SetUp();
    // After a fatal failure in the base setup there is no database to add the variant to.
    if (HasFatalFailure()) return;
    blusa_ = add_variant("Blusa", 24.99, "M", "Rojo", 5);
  }

  std::vector<std::string> column(std::string_view sql) { return testing::query_column(conn(), sql); }
  std::int64_t add_variant(const std::string& name, double price, const std::string& size, const std::string& color,
                           std::int64_t stock) {
    // Product and variant ids are read back as MAX(id), which is the row just inserted because the
    // tests insert one at a time.
    exec("INSERT INTO products (name, price_list1_usd, created_at) VALUES (?1, ?2, '2025-01-01')", {name, price});
    std::int64_t product = count("SELECT MAX(id) FROM products");
    exec("INSERT INTO product_variants (product_id, sku, size, color, stock) VALUES (?1, ?2, ?3, ?4, ?5)",
         {product, name + "-" + size + "-" + color, size, color, stock});
    return count("SELECT MAX(id) FROM product_variants");
  }
  void set_rate(double rate) { exec("UPDATE store_settings SET bcv_rate = ?1 WHERE id = 1", {rate}); }
  // Turns on cloud sync in the sync meta; from then on the writers enqueue outbox events.
  void cloud_on() { ASSERT_TRUE(set_sync_meta(conn(), "cloud_enabled", "1")); }

  // Name, phone and reference carry surrounding spaces so the tests can check they are trimmed on
  // the way in.
  CreateLayawayRequest request(std::int32_t qty, double amount, std::string currency = "USD") {
    return CreateLayawayRequest{"  Ana  ", " 0414-5550000 ", blusa_, qty, "efectivo_usd", std::move(currency), amount,
                                " REF1 "};
  }
  // Returns -1 after recording the failure, so later lookups of that id fail visibly.
  std::int64_t created(const CreateLayawayRequest& req) {
    auto id = create_layaway(store(), cashier_, kTerminal, req);
    EXPECT_TRUE(id) << id.error();
    return id.value_or(-1);
  }
  // Goes through list_layaways, so the checked row, including remaining_usd, is the one the page
  // would see.
  LayawayDto listed(std::int64_t id) {
    auto rows = list_layaways(conn());
    EXPECT_TRUE(rows) << rows.error();
    for (const auto& r : rows.value_or(std::vector<LayawayDto>{})) {
      if (r.id == id) return r;
    }
    ADD_FAILURE() << "layaway " << id << " not listed";
    return {};
  }
  AddLayawayPaymentRequest payment(std::int64_t id, double amount, std::string currency = "USD") {
    return AddLayawayPaymentRequest{id, "efectivo_usd", std::move(currency), amount, " R2 "};
  }

  std::int64_t blusa_ = 0;
};

TEST_F(LayawayTest, CreationReservesStockAndRecordsTheFirstPayment) {
  // At 45 Bs per dollar, 450 Bs is a 10.00 first payment against 2 × 24.99 = 49.98, leaving 39.98.
  set_rate(45.0);
  std::int64_t id = created(request(2, 450.0, "VES"));

  // Five in stock minus the two reserved.
  EXPECT_EQ(stock_of(blusa_), 3);
  EXPECT_EQ(column("SELECT movement_type || '|' || qty_delta || '|' || note || '|' || user_id FROM inventory_movements"),
            std::vector<std::string>{"layaway_reserve|-2|Apartado Ana|" + std::to_string(cashier_.id)});
  // A sync uuid of length 36 is the canonical text form; the payment row below holds the same 10.0
  // in dollars.
  EXPECT_EQ(column("SELECT customer_name || '|' || customer_phone || '|' || qty || '|' || total_usd || '|' || "
                   "paid_usd || '|' || status || '|' || length(sync_uuid) FROM layaways"),
            std::vector<std::string>{"Ana|0414-5550000|2|49.98|10.0|active|36"});
  EXPECT_EQ(column("SELECT layaway_id || '|' || method || '|' || currency || '|' || amount_original || '|' || "
                   "amount_usd_eq || '|' || reference_code || '|' || cashier_id FROM layaway_payments"),
            std::vector<std::string>{std::to_string(id) + "|efectivo_usd|VES|450.0|10.0|REF1|" +
                                     std::to_string(cashier_.id)});
  // With cloud sync left off, no outbox event is written either.
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_audit_log"), 0) << "layaways write no audit row";
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), 0) << "cloud sync is off";
  // All three rows carry the one timestamp taken from store.now().
  EXPECT_EQ(count("SELECT COUNT(*) FROM layaways WHERE created_at = (SELECT created_at FROM layaway_payments) AND "
                  "created_at = (SELECT created_at FROM inventory_movements)"),
            1);

  LayawayDto l = listed(id);
  EXPECT_EQ(l.product_label, "Blusa (M/Rojo)");
  EXPECT_EQ(l.variant_id, blusa_);
  EXPECT_DOUBLE_EQ(l.remaining_usd, 39.98);
}

TEST_F(LayawayTest, InstalmentsCompleteWithinOneCent) {
  struct Case {
    const char* name;
    double amount;
    double paid_after;
    const char* status;
  };
  // Each case starts a fresh 50.00 coat layaway with 30.00 down, so 20.00 is owed and the
  // instalment alone decides the status.
  const Case kCases[] = {
      {"half cent rounds up to the total", 19.995, 50.0, "completed"},
      {"one cent short completes", 19.99, 49.99, "completed"},
      {"two cents short stays active", 19.98, 49.98, "active"},
      {"exactly the balance completes", 20.0, 50.0, "completed"},
  };
  // Ten in stock, enough for all four cases.
  std::int64_t coat = add_variant("Abrigo", 50.0, "L", "Negro", 10);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CreateLayawayRequest req = request(1, 30.0);
    req.variant_id = coat;
    std::int64_t id = created(req);
    auto paid = add_layaway_payment(store(), cashier_, kTerminal, payment(id, c.amount));
    ASSERT_TRUE(paid) << paid.error();
    LayawayDto l = listed(id);
    EXPECT_DOUBLE_EQ(l.paid_usd, c.paid_after);
    EXPECT_EQ(l.status, c.status);
    // The expected remaining amount is computed as the list does: total minus paid, rounded to
    // cents and floored at zero.
    EXPECT_DOUBLE_EQ(l.remaining_usd, std::max(0.0, std::round((50.0 - c.paid_after) * 100) / 100));
  }
  // All four instalments were accepted, each with its reference trimmed to R2.
  EXPECT_EQ(count("SELECT COUNT(*) FROM layaway_payments WHERE reference_code = 'R2'"), 4);
}

// No change is given on a layaway: a payment above what is owed is refused
// with the balance in the message, judged in cents and, for bolivars, by its
// dollar value at the rate. The refusal writes nothing.
TEST_F(LayawayTest, PaymentsAboveWhatIsOwedAreRefused) {
  // At 36.55, a 32.00 coat with 23.00 down owes 9.00, which is exactly 328.95 Bs.
  set_rate(36.55);
  std::int64_t coat = add_variant("Abrigo", 32.0, "L", "Negro", 10);
  struct Case {
    const char* name;
    double amount;
    const char* currency;
    const char* refusal;  // nullptr: accepted
  };
  // 329.32 Bs is about 9.0101 and rounds to 9.01, one cent above; 9.004 rounds to 9.00 and is
  // taken.
  const Case kCases[] = {
      {"one hundred dollars on nine owed", 100.0, "USD", "El abono no puede superar el saldo pendiente de $9,00."},
      {"one cent above", 9.01, "USD", "El abono no puede superar el saldo pendiente de $9,00."},
      {"bolivars worth a cent above", 329.32, "VES", "El abono no puede superar el saldo pendiente de $9,00."},
      {"half a cent above rounds to the balance", 9.004, "USD", nullptr},
      {"bolivars worth the balance", 328.95, "VES", nullptr},
      {"the balance in dollars", 9.0, "USD", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CreateLayawayRequest req = request(1, 23.0);
    req.variant_id = coat;
    std::int64_t id = created(req);
    auto paid = add_layaway_payment(store(), cashier_, kTerminal, payment(id, c.amount, c.currency));
    LayawayDto l = listed(id);
    if (c.refusal != nullptr) {
      ASSERT_FALSE(paid);
      EXPECT_EQ(paid.error(), c.refusal);
      EXPECT_DOUBLE_EQ(l.paid_usd, 23.0);
      EXPECT_EQ(l.status, "active");
      // Only the first payment remains: the refused instalment left no row.
      EXPECT_EQ(count("SELECT COUNT(*) FROM layaway_payments WHERE layaway_id = " + std::to_string(id)), 1);
    } else {
      ASSERT_TRUE(paid) << paid.error();
      EXPECT_DOUBLE_EQ(l.paid_usd, 32.0);
      // Every accepted case pays exactly the 9.00 owed, so each completes.
      EXPECT_EQ(l.status, "completed");
      EXPECT_DOUBLE_EQ(l.remaining_usd, 0.0);
    }
  }
}

TEST_F(LayawayTest, FirstPaymentAboveTheTotalIsRefused) {
  // At 40 Bs per dollar the 24.99 total is 999.6 Bs, and 1000 Bs is 25.00.
  set_rate(40.0);
  struct Case {
    const char* name;
    double amount;
    const char* currency;
    const char* refusal;  // nullptr: created completed
  };
  const Case kCases[] = {
      {"dollars above", 25.0, "USD", "El abono inicial no puede superar el total del apartado de $24,99."},
      {"bolivars above", 1000.0, "VES", "El abono inicial no puede superar el total del apartado de $24,99."},
      {"the total in bolivars", 999.6, "VES", nullptr},
      {"the total in dollars", 24.99, "USD", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::int64_t before = count("SELECT COUNT(*) FROM layaways");
    auto r = create_layaway(store(), cashier_, kTerminal, request(1, c.amount, c.currency));
    if (c.refusal != nullptr) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.refusal);
      // A refused first payment leaves no layaway, which also means no stock left.
      EXPECT_EQ(count("SELECT COUNT(*) FROM layaways"), before);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(listed(*r).status, "completed");
    }
  }
  // Five units minus the two accepted cases; the refused ones reserved nothing.
  EXPECT_EQ(stock_of(blusa_), 3) << "only the two accepted layaways reserved a unit";
}

TEST_F(LayawayTest, BolivarInstalmentUsesTheRateAndAClosedLayawayTakesNoMore) {
  set_rate(40.0);
  // A 4.99 first payment on the 24.99 blouse leaves 20.00 owed.
  std::int64_t id = created(request(1, 4.99));
  // 400 Bs at 40 is 10.00, bringing the paid total to 14.99.
  ASSERT_TRUE(add_layaway_payment(store(), cashier_, kTerminal, payment(id, 400.0, "VES")));
  EXPECT_EQ(listed(id).status, "active");
  EXPECT_DOUBLE_EQ(listed(id).paid_usd, 14.99);
  // 10.00 more reaches 24.99 and completes the layaway.
  ASSERT_TRUE(add_layaway_payment(store(), cashier_, kTerminal, payment(id, 10.0)));
  EXPECT_EQ(listed(id).status, "completed");

  auto again = add_layaway_payment(store(), cashier_, kTerminal, payment(id, 1.0));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Este apartado ya está completado o cancelado.");

  // A first payment that covers the total completes the layaway at once.
  std::int64_t paid_up = created(request(1, 24.99));
  EXPECT_EQ(listed(paid_up).status, "completed");
  EXPECT_EQ(add_layaway_payment(store(), cashier_, kTerminal, payment(paid_up, 1.0)).error(),
            "Este apartado ya está completado o cancelado.");
  // Cancelled is written straight to the row to reach the same refusal through another status.
  exec("UPDATE layaways SET status = 'cancelled' WHERE id = ?1", {paid_up});
  EXPECT_EQ(add_layaway_payment(store(), cashier_, kTerminal, payment(paid_up, 1.0)).error(),
            "Este apartado ya está completado o cancelado.");
  // Three payments on the first layaway and one on the second; the three refusals added none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM layaway_payments"), 4);
}

TEST_F(LayawayTest, WholeStockCanBeReservedButNotOneMore) {
  // Reserving all five units is allowed and leaves zero.
  created(request(5, 10.0));
  EXPECT_EQ(stock_of(blusa_), 0);
  // With zero in stock even one unit is refused.
  auto more = create_layaway(store(), cashier_, kTerminal, request(1, 10.0));
  ASSERT_FALSE(more);
  EXPECT_EQ(more.error(), "Stock insuficiente para apartar este producto.");
}

// Every refusal leaves stock, movements, layaways and payments untouched.
TEST_F(LayawayTest, RefusedCreationsWriteNothing) {
  struct Case {
    const char* name;
    CreateLayawayRequest req;
    UserRole role;
    double rate;
    std::string message;
  };
  auto base = request(1, 10.0);
  // Copies the valid base request and applies one change, so each case differs from it in one
  // field only.
  auto with = [&](auto change) {
    CreateLayawayRequest r = base;
    change(r);
    return r;
  };
  // The cases fail at different steps. The seller is refused on role before anything is read. The
  // missing variant fails on lookup. EUR passes every check in code and is refused by the payments
  // table's CHECK only after the stock update and layaway insert, yet nothing is left.
  const Case kCases[] = {
      {"seller", base, UserRole::seller, 45.0, kDenied},
      {"blank name", with([](auto& r) { r.customer_name = " \t "; }), UserRole::cashier, 45.0,
       "El nombre del cliente es obligatorio para apartar una prenda."},
      {"zero qty", with([](auto& r) { r.qty = 0; }), UserRole::cashier, 45.0,
       "Cantidad y abono inicial deben ser mayores a cero."},
      {"negative amount", with([](auto& r) { r.initial_amount_original = -5; }), UserRole::cashier, 45.0,
       "Cantidad y abono inicial deben ser mayores a cero."},
      {"missing variant", with([](auto& r) { r.variant_id = 999; }), UserRole::cashier, 45.0,
       "Variante no encontrada."},
      {"more than stock", with([](auto& r) { r.qty = 6; }), UserRole::cashier, 45.0,
       "Stock insuficiente para apartar este producto."},
      {"bolivars at rate zero", with([](auto& r) { r.initial_currency = "VES"; }), UserRole::cashier, 0.0, kRateText},
      {"bolivars at a negative rate", with([](auto& r) { r.initial_currency = "VES"; }), UserRole::supervisor, -3.0,
       kRateText},
      {"unknown currency", with([](auto& r) { r.initial_currency = "EUR"; }), UserRole::owner, 45.0,
       "CHECK constraint failed: currency IN ('USD', 'VES')"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    set_rate(c.rate);
    ActiveUser actor = cashier_;
    actor.role = c.role;
    auto r = create_layaway(store(), actor, kTerminal, c.req);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
    // Stock stays at five, so even the EUR case, which got as far as the stock update, left it
    // unchanged.
    EXPECT_EQ(stock_of(blusa_), 5);
    EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM layaways) + (SELECT COUNT(*) FROM layaway_payments) + "
                    "(SELECT COUNT(*) FROM inventory_movements)"),
              0);
  }
  // Dollars need no rate.
  set_rate(0.0);
  // USD with rate 0 succeeds, because check_rate_for asks for a rate only on bolivars.
  created(base);
}

TEST_F(LayawayTest, RefusedPaymentsChangeNothing) {
  // 10.00 down on the 24.99 blouse; every refusal below must leave this single payment alone.
  std::int64_t id = created(request(1, 10.0));
  struct Case {
    const char* name;
    AddLayawayPaymentRequest req;
    UserRole role;
    double rate;
    std::string message;
  };
  // "usd" in lowercase is not VES, so it is valued as dollars and only the table's CHECK refuses
  // it.
  const Case kCases[] = {
      {"seller", payment(id, 5.0), UserRole::seller, 45.0, kDenied},
      {"zero amount", payment(id, 0.0), UserRole::cashier, 45.0, "El monto del abono debe ser mayor a cero."},
      {"missing layaway", payment(id + 100, 5.0), UserRole::cashier, 45.0, "Apartado no encontrado."},
      {"bolivars at rate zero", payment(id, 100.0, "VES"), UserRole::cashier, 0.0, kRateText},
      {"unknown currency", payment(id, 5.0, "usd"), UserRole::cashier, 45.0,
       "CHECK constraint failed: currency IN ('USD', 'VES')"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    set_rate(c.rate);
    ActiveUser actor = cashier_;
    actor.role = c.role;
    auto r = add_layaway_payment(store(), actor, kTerminal, c.req);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
    EXPECT_DOUBLE_EQ(listed(id).paid_usd, 10.0);
    // The first payment is still the only row, whichever check refused.
    EXPECT_EQ(count("SELECT COUNT(*) FROM layaway_payments"), 1);
  }
}

// Two registers reserving the last unit at once: one layaway, one refusal,
// and stock never below zero.
TEST_F(LayawayTest, TwoReservationsOfTheLastUnitAtOnce) {
  // One unit left, so only one of the two reservations can have it.
  exec("UPDATE product_variants SET stock = 1 WHERE id = ?1", {blusa_});
  Outcome<std::int64_t> results[2];
  // Each thread runs create_layaway as its own command through as_command, as two registers would.
  auto reserve = [&](int i) {
    results[i] = as_command(db(), [&](const Store& s) { return create_layaway(s, cashier_, kTerminal, request(1, 5.0)); });
  };
  {
    // The fixture's lock is released for this scope so both threads' commands can run.
    auto released = release_lock();
    std::thread a(reserve, 0);
    std::thread b(reserve, 1);
    a.join();
    b.join();
  }
  // Exactly one of the two results holds a value.
  EXPECT_NE(results[0].has_value(), results[1].has_value());
  const auto& refused = results[0] ? results[1] : results[0];
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Stock insuficiente para apartar este producto.");
  // Stock ends at zero, not below.
  EXPECT_EQ(stock_of(blusa_), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM layaways"), 1);
}

TEST_F(LayawayTest, EventsTravelWhileCloudSyncIsOn) {
  cloud_on();
  // The variant gets a known sync uuid so the expected payload can name it.
  exec("UPDATE product_variants SET sync_uuid = 'var-uuid' WHERE id = ?1", {blusa_});
  std::int64_t id = created(request(2, 20.0));
  // 29.98 on top of 20.00 pays off 2 × 24.99 = 49.98 exactly, so the payment event reports
  // completed.
  ASSERT_TRUE(add_layaway_payment(store(), cashier_, kTerminal, payment(id, 29.98)));

  std::string uuid = column("SELECT sync_uuid FROM layaways").at(0);
  std::string at = column("SELECT created_at FROM layaways").at(0);
  // Payload keys come out sorted. Neither event has a register_uuid because no register is open on
  // this terminal.
  EXPECT_EQ(column("SELECT event_type || ' ' || payload_json FROM sync_outbox ORDER BY id"),
            (std::vector<std::string>{
                "layaway_created {\"created_at\":\"" + at +
                    "\",\"customer_name\":\"Ana\",\"customer_phone\":\"0414-5550000\",\"paid_usd\":20.0,\"qty\":2,"
                    "\"status\":\"active\",\"sync_uuid\":\"" + uuid +
                    "\",\"total_usd\":49.98,\"variant_uuid\":\"var-uuid\"}",
                "layaway_payment {\"layaway_uuid\":\"" + uuid + "\",\"paid_usd\":49.98,\"status\":\"completed\"}",
            }));
}

// A payment taken while the terminal has an open shift belongs to it and its
// event names the shift; with none open (or only another terminal's, or a
// shift another device opened) it belongs to none and the event is as before.
TEST_F(LayawayTest, APaymentBelongsToTheOpenShiftOfItsTerminal) {
  cloud_on();
  // Registers 7 (Caja 1) and 8 (Caja 2) are open on this device.
  exec("INSERT INTO cash_registers (id, opened_by, opened_at, terminal_name, sync_uuid) "
       "VALUES (7, 1, 't', 'Caja 1', 'reg-7'), (8, 1, 't', 'Caja 2', 'reg-8')");
  // Register 9 is open on Caja 3 but came from another device, so a Caja 3 payment gets no shift.
  exec("INSERT INTO cash_registers (id, opened_by, opened_at, terminal_name, sync_uuid, origin_device_id) "
       "VALUES (9, 1, 't', 'Caja 3', 'reg-9', 'another-device')");
  // Creation on Caja 1 charges its first payment to register 7 and names reg-7 in the event.
  std::int64_t id = created(request(2, 5.0));
  ASSERT_TRUE(add_layaway_payment(store(), cashier_, "Caja 2", payment(id, 1.0)));
  ASSERT_TRUE(add_layaway_payment(store(), cashier_, "Caja 3", payment(id, 2.0)));
  // Closing 7 leaves Caja 1 without an open shift for the last payment.
  exec("UPDATE cash_registers SET status = 'closed' WHERE id = 7");
  ASSERT_TRUE(add_layaway_payment(store(), cashier_, kTerminal, payment(id, 3.0)));

  // The two payments without a shift store a null register, shown as "-".
  EXPECT_EQ(column("SELECT amount_original || '|' || COALESCE(cash_register_id, '-') FROM layaway_payments "
                   "ORDER BY id"),
            (std::vector<std::string>{"5.0|7", "1.0|8", "2.0|-", "3.0|-"}));
  EXPECT_EQ(column("SELECT event_type || ' ' || COALESCE(json_extract(payload_json, '$.register_uuid'), '-') "
                   "FROM sync_outbox ORDER BY id"),
            (std::vector<std::string>{"layaway_created reg-7", "layaway_payment reg-8", "layaway_payment -",
                                      "layaway_payment -"}));
  // Only the two events with a shift contain the key at all.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE payload_json LIKE '%register_uuid%'"), 2)
      << "no event carries an empty or null register";
}

TEST_F(LayawayTest, ListShowsEveryStatusNewestFirst) {
  std::int64_t pants = add_variant("Pantalón", 30.0, "32", "Azul", 3);
  // 24.99 down on the 24.99 blouse completes at creation.
  std::int64_t first = created(request(1, 24.99));  // completed at once
  CreateLayawayRequest req = request(1, 5.0);
  req.variant_id = pants;
  req.customer_name = "Luis";
  std::int64_t second = created(req);

  auto rows = list_layaways(conn());
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  // The later id comes first in the list.
  EXPECT_EQ((*rows)[0].id, second);
  EXPECT_EQ((*rows)[0].product_label, "Pantalón (32/Azul)");
  EXPECT_EQ((*rows)[0].status, "active");
  EXPECT_EQ((*rows)[1].id, first);
  EXPECT_EQ((*rows)[1].status, "completed");
  EXPECT_DOUBLE_EQ((*rows)[1].remaining_usd, 0.0);

  // to_json keeps declaration order, unlike the sorted outbox payloads; remaining is 30.00 − 5.00
  // = 25.00.
  EXPECT_EQ(to_json((*rows)[0]).dump(),
            "{\"id\":" + std::to_string(second) +
                ",\"customer_name\":\"Luis\",\"customer_phone\":\"0414-5550000\",\"variant_id\":" +
                std::to_string(pants) +
                ",\"product_label\":\"Pantalón (32/Azul)\",\"qty\":1,\"total_usd\":30.0,\"paid_usd\":5.0,"
                "\"remaining_usd\":25.0,\"status\":\"active\",\"created_at\":\"" + (*rows)[0].created_at + "\"}");
  LayawayDto back;
  // decode_field returns an empty string on success, and the decoded row must equal the original.
  EXPECT_EQ(decode_field(Json::parse(to_json((*rows)[0]).dump()), back), "");
  EXPECT_EQ(back, (*rows)[0]);
}

// Amounts above the typed-amount bound, in the payment's own currency, are
// refused before anything is written; just under it they are taken.
TEST_F(LayawayTest, AmountsAboveTheBoundAreRefused) {
  set_rate(45.0);
  // A garment dear enough that the largest bolivar amount is still within
  // what is owed: the bound, not the balance, is what this test is about.
  exec("UPDATE products SET price_list1_usd = 1e11 WHERE id = (SELECT product_id FROM product_variants WHERE id = ?1)",
       {blusa_});
  struct Case {
    const char* name;
    double amount;
    const char* currency;
    bool accepted;
  };
  // The cases place the bound at 1e12 in the tendered currency: one cent above it is refused, one
  // cent below it in bolivars is taken, and 1e308 and infinity are refused as well.
  const Case kCases[] = {
      {"1e308 dollars", 1e308, "USD", false},
      {"infinite bolivars", std::numeric_limits<double>::infinity(), "VES", false},
      {"bound plus a cent", 1e12 + 0.01, "VES", false},
      {"just under the bound in bolivars", 999'999'999'999.99, "VES", true},
  };
  // One 1.00 layaway on the 1e11 blouse takes every instalment case.
  std::int64_t id = created(request(1, 1.0));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same active layaway with 1.00 paid, whatever the previous case
    // did.
    exec("UPDATE layaways SET status = 'active', paid_usd = 1.0 WHERE id = ?1", {id});
    auto before = count("SELECT (SELECT COUNT(*) FROM layaways) + (SELECT COUNT(*) FROM layaway_payments)");
    // Both writers get the same amount, and each applies the bound to the raw amount.
    auto made = create_layaway(store(), cashier_, kTerminal, request(1, c.amount, c.currency));
    auto paid = add_layaway_payment(store(), cashier_, kTerminal, payment(id, c.amount, c.currency));
    if (c.accepted) {
      EXPECT_TRUE(made) << made.error();
      EXPECT_TRUE(paid) << paid.error();
      // Just under 1e12 Bs at 45 is about 22.2 billion dollars, well below the 1e11 total, so the
      // layaway stays active.
      EXPECT_EQ(listed(id).status, "active");
      continue;
    }
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "El monto del abono supera el máximo permitido.");
    ASSERT_FALSE(paid);
    EXPECT_EQ(paid.error(), "El monto del abono supera el máximo permitido.");
    // A refused amount writes neither a layaway nor a payment from either call.
    EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM layaways) + (SELECT COUNT(*) FROM layaway_payments)"), before);
    EXPECT_DOUBLE_EQ(listed(id).paid_usd, 1.0);
  }
}

}  // namespace
}  // namespace carbunex
