/*
 * Exercises create_sale against a test database built by the SalesDbTest fixture, with the rate
 * set to 36.5 bolivars per dollar. Most tests open a shift on one terminal, add a garment with
 * stock, build a request with sale() and pay(), sell it, and then read the tables back through
 * count, text and number. The concurrency tests release the fixture's lock and race two threads
 * through sell_on, either on one DbState or on a second connection to the same file.
 * IdempotentSale adds cloud sync and a stock-5 variant, and compares the rows written through one
 * summary string.
 */
#include "sales/sale_recording.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <regex>
#include <thread>

#include "branches/backup_test_support.h"
#include "sales/register_shifts.h"
#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

constexpr const char* kTerminal = "Caja #1";

// Picks the currency from the method alone: efectivo_usd, binance and cashea_financiado are USD
// and every other method is VES. The bill serial is left empty.
PaymentLineInput pay(std::string method, double amount, std::string ref = "") {
  bool usd = method == "efectivo_usd" || method == "binance" || method == "cashea_financiado";
  return PaymentLineInput{std::move(method), usd ? "USD" : "VES", amount, std::move(ref), ""};
}

class SaleRecording : public testing::SalesDbTest {
 protected:
  void SetUp() override {
    SalesDbTest::SetUp();
    // Every bolivar figure in these tests follows from this rate, for example 10 USD = 365 Bs and
    // 20 USD = 730 Bs.
    set_setting("bcv_rate", 36.5);
  }
  void open_shift() { ASSERT_TRUE(open_register(store(), cashier_, kTerminal, 0, 0)); }

  static CreateSaleRequest sale(std::vector<CartLineRequest> items, std::vector<PaymentLineInput> payments) {
    CreateSaleRequest r;
    r.items = std::move(items);
    r.payments = std::move(payments);
    // Set on every request, so a test that expects a different stored value shows that create_sale
    // rewrote or dropped it.
    r.change_method_bs = "efectivo_bs";
    return r;
  }
  Outcome<SaleSummaryDto> sell(const CreateSaleRequest& req) { return create_sale(store(), cashier_, kTerminal, req); }
  // The same sale as a command body on `state` runs it, lock taken for the
  // call alone.
  Outcome<SaleSummaryDto> sell_on(DbState& state, const CreateSaleRequest& req) {
    // as_command holds the lock only for this one call, so two threads can each take it in turn.
    return as_command(state, [&](const Store& s) { return create_sale(s, cashier_, kTerminal, req); });
  }
};

TEST_F(SaleRecording, RegisterIsCheckedFirst) {
  // With no shift open, the register error comes back even for an empty cart, so the register is
  // checked before the items.
  auto r = sell(sale({}, {}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No hay turno de caja abierto en Caja #1. Abra la caja antes de cobrar.");
  open_shift();
  r = sell(sale({}, {}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "El carrito está vacío.");
}

TEST_F(SaleRecording, MixedPaymentSaleWritesEveryRow) {
  open_shift();
  auto variant = add_garment(10.0, 5);
  // Two units at $10 come to $20. This is paid as $10 in cash plus 365 Bs by Pago Móvil, which is
  // $10 at 36.5, so the sale is paid exactly and gives no change.
  auto req = sale({{variant, 2}}, {pay("efectivo_usd", 10.0), pay("pago_movil", 365.0, " 1234 ")});
  // A name of blanks falls back to kDefaultCustomerName, and the document below is stored trimmed.
  req.customer_name = "   ";
  req.customer_doc = " V-123 ";
  auto s = sell(req);
  ASSERT_TRUE(s) << s.error();
  EXPECT_TRUE(std::regex_match(s->ticket_number, std::regex(R"(CBX-\d{12}-001)"))) << s->ticket_number;
  EXPECT_EQ(s->customer_name, "Cliente General");
  EXPECT_EQ(s->tariff_applied, "list1_bcv");
  EXPECT_DOUBLE_EQ(s->total_usd, 20.0);
  EXPECT_DOUBLE_EQ(s->total_bs, 730.0);
  EXPECT_EQ(s->cashier_name, "Carla Cajera");
  EXPECT_FALSE(s->seller_name);

  EXPECT_EQ(stock_of(variant), 3);
  EXPECT_EQ(count("SELECT qty_delta FROM inventory_movements WHERE movement_type = 'sale'"), -2);
  EXPECT_EQ(text("SELECT note FROM inventory_movements WHERE movement_type = 'sale'"),
            "Venta " + s->ticket_number + " (Caja #1)");
  EXPECT_EQ(text("SELECT customer_doc FROM sales WHERE id = ?1", {s->id}), "V-123");
  EXPECT_EQ(text("SELECT reference_code FROM sale_payments WHERE method = 'pago_movil'"), "1234");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sale_payments WHERE sale_id = ?1", {s->id}), 2);
  EXPECT_DOUBLE_EQ(number("SELECT line_total_usd FROM sale_items WHERE sale_id = ?1", {s->id}), 20.0);
  // No bolivar change is given, so the change method is stored empty.
  EXPECT_EQ(text("SELECT change_method_bs FROM sales WHERE id = ?1", {s->id}), "");
  EXPECT_EQ(text("SELECT details FROM app_audit_log WHERE action = 'SALE_CREATED'"),
            "Ticket " + s->ticket_number + " (Caja #1) por $20.00 USD");
  // sync_meta has no cloud_enabled row here, so no outbox event is queued.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), 0);  // cloud sync is off
}

TEST_F(SaleRecording, PagoMovilReferenceRules) {
  open_shift();
  auto variant = add_garment(10.0, 50);
  struct Case {
    const char* reference;
    const char* error;  // empty: accepted
  } cases[] = {
      {"123", "Ingrese los últimos 4 a 6 dígitos de referencia del Pago Móvil."},
      {" 5678 ", ""},
      {"5678", "Alerta antifraude: la referencia de Pago Móvil '5678' ya fue registrada en otra venta hoy."},
      {"123456789012", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    // The cases run in order on one shift, so the third case collides with the trimmed reference
    // accepted by the second.
    auto r = sell(sale({{variant, 1}}, {pay("pago_movil", 365.0, c.reference)}));
    if (*c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    } else {
      EXPECT_TRUE(r) << r.error();
    }
  }
  // The same reference yesterday, or in a voided sale today, does not count.
  exec("UPDATE sale_payments SET created_at = '2000-01-01T12:00:00+00:00' WHERE reference_code = '5678'");
  EXPECT_TRUE(sell(sale({{variant, 1}}, {pay("pago_movil", 365.0, "5678")})));
  // Voiding every sale takes the remaining matching payment out of the check as well.
  exec("UPDATE sales SET status = 'voided'");
  EXPECT_TRUE(sell(sale({{variant, 1}}, {pay("pago_movil", 365.0, "5678")})));
}

TEST_F(SaleRecording, CasheaSaleWritesItsReceivable) {
  open_shift();
  auto variant = add_garment(100.0, 5);
  auto req = sale({{variant, 1}}, {pay("efectivo_usd", 40.0), pay("cashea_financiado", 60.0)});
  // A cashea_financiado line above zero with no order number is refused.
  auto missing = sell(req);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Ingrese el número de orden de Cashea para registrar la cuenta por cobrar.");

  req.cashea_order_ref = " ORD-77 ";
  auto s = sell(req);
  ASSERT_TRUE(s) << s.error();
  EXPECT_DOUBLE_EQ(number("SELECT financed_usd FROM cashea_receivables WHERE sale_id = ?1", {s->id}), 60.0);
  // The expected net is 56.4 out of the 60 financed, which is 6% less.
  EXPECT_DOUBLE_EQ(number("SELECT expected_net_usd FROM cashea_receivables WHERE sale_id = ?1", {s->id}), 56.4);
  EXPECT_EQ(text("SELECT order_ref FROM cashea_receivables"), "ORD-77");
  EXPECT_EQ(text("SELECT status FROM cashea_receivables"), "pending");
  // The Cashea line without its own reference carries the order number.
  EXPECT_EQ(text("SELECT reference_code FROM sale_payments WHERE method = 'cashea_financiado'"), "ORD-77");
}

TEST_F(SaleRecording, SwitchedOffMethodsAndZeroLines) {
  open_shift();
  auto variant = add_garment(10.0, 5);
  set_setting("enable_binance", std::int64_t{0});
  set_setting("enable_cashea", std::int64_t{0});
  auto r = sell(sale({{variant, 1}}, {pay("binance", 10.0)}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Binance está desactivado en Configuración.");
  r = sell(sale({{variant, 1}}, {pay("cashea_financiado", 10.0)}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Cashea está desactivado en Configuración.");
  // Zero-amount lines of switched-off methods pass and ask for nothing.
  r = sell(sale({{variant, 1}}, {pay("binance", 0.0), pay("cashea_financiado", 0.0), pay("efectivo_usd", 10.0)}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(count("SELECT COUNT(*) FROM cashea_receivables"), 0);
}

TEST_F(SaleRecording, ChangeMethodIsStoredOnlyWithBolivarChange) {
  open_shift();
  auto variant = add_garment(10.0, 5);
  auto req = sale({{variant, 1}}, {pay("efectivo_usd", 15.0)});
  // An unknown method, with the $5 overpaid turned into bolivar change, is stored as efectivo_bs.
  req.change_method_bs = "zelle";
  // With no dollar change asked for, the whole $5 overpaid comes back in bolivars: 5 × 36.5 =
  // 182.5.
  req.requested_change_usd = 0.0;
  req.seller_id = supervisor_.id;
  auto s = sell(req);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(text("SELECT change_method_bs FROM sales WHERE id = ?1", {s->id}), "efectivo_bs");
  EXPECT_DOUBLE_EQ(s->change_given_bs, 182.5);
  EXPECT_EQ(s->seller_name, "Samuel Supervisor");
}

TEST_F(SaleRecording, StockIsCheckedOnTheSumOfAVariantsLines) {
  open_shift();
  auto variant = add_garment(10.0, 3);
  // Each line of 2 fits the stock of 3 on its own, but together they need 4. The refusal leaves
  // the stock and the sales table untouched.
  auto r = sell(sale({{variant, 2}, {variant, 2}}, {pay("efectivo_usd", 40.0)}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Stock insuficiente para Franela (M/Negro): disponible 3, solicitado 4.");
  EXPECT_EQ(stock_of(variant), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales"), 0);
}

TEST_F(SaleRecording, RepeatedVariantLinesAddUpToTheSaleTotal) {
  open_shift();
  SalesDbTest::ProductSpec p;
  p.price1 = 10.0;
  p.wholesale_mode = "pack";
  p.min_qty = 3;
  p.wholesale1 = 25.0;
  auto product = add_product(p);
  auto a = add_variant(product, 10, "S");
  // Three units reach the pack's minimum of 3, so the pack price of $25 applies to the variant's
  // lines together. The line of 2 carries 25 × 2/3 = 16.67, and the lines still add up to 25.
  auto s = sell(sale({{a, 1}, {a, 2}}, {pay("efectivo_usd", 25.0)}));
  ASSERT_TRUE(s) << s.error();
  EXPECT_DOUBLE_EQ(s->total_usd, 25.0);
  EXPECT_DOUBLE_EQ(number("SELECT SUM(line_total_usd) FROM sale_items WHERE sale_id = ?1", {s->id}), 25.0);
  EXPECT_DOUBLE_EQ(number("SELECT line_total_usd FROM sale_items WHERE sale_id = ?1 AND qty = 2", {s->id}), 16.67);
  EXPECT_EQ(stock_of(a), 7);
}

TEST_F(SaleRecording, CloudSyncQueuesTheSaleSnapshot) {
  // Turning cloud sync on makes create_sale queue a sale_completed event.
  exec("INSERT INTO sync_meta (key, value) VALUES ('cloud_enabled', '1')");
  open_shift();
  auto variant = add_garment(10.0, 5);
  auto req = sale({{variant, 1}}, {pay("cashea_financiado", 10.0)});
  req.cashea_order_ref = "C-1";
  auto s = sell(req);
  ASSERT_TRUE(s) << s.error();
  auto p = nlohmann::json::parse(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'sale_completed'"));
  EXPECT_EQ(p["ticket_number"], s->ticket_number);
  EXPECT_EQ(p["items"][0]["variant_uuid"], text("SELECT sync_uuid FROM product_variants WHERE id = ?1", {variant}));
  EXPECT_EQ(p["items"][0]["qty"], 1);
  EXPECT_EQ(p["payments"].size(), 1u);
  EXPECT_EQ(p["cashea"]["order_ref"], "C-1");
  // No seller_id was sent, so seller_uuid is null.
  EXPECT_TRUE(p["seller_uuid"].is_null());
  EXPECT_EQ(p["cashier_uuid"], "uuid-Carla Cajera");
}

TEST_F(SaleRecording, AFailingInsertRollsTheWholeSaleBack) {
  open_shift();
  auto variant = add_garment(10.0, 5);
  // A raw PaymentLineInput is used so the currency can be one that pay() never produces.
  auto req = sale({{variant, 1}}, {PaymentLineInput{"efectivo_usd", "EUR", 10.0, "", ""}});
  auto r = sell(req);
  // The failure comes from an insert after the stock update, so the unchanged stock and the empty
  // movements table show that the earlier writes were rolled back.
  ASSERT_FALSE(r);  // the currency check of sale_payments refuses EUR
  EXPECT_EQ(stock_of(variant), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 0);
}

// A full disk (the file may not grow by one page) refuses the sale in plain
// Spanish and leaves every table as it was; once there is room again the
// same sale goes through.
TEST_F(SaleRecording, AFullDiskRefusesTheSaleAndChangesNothing) {
  open_shift();
  auto variant = add_garment(10.0, 5);
  auto req = sale({{variant, 1}}, {pay("efectivo_usd", 10.0)});
  // A customer name of 20000 bytes fills several pages, so storing the sale has to grow the file.
  req.customer_name = std::string(20000, 'x');  // several pages long: the sale must grow the file
  const auto before = testing::all_tables(conn());
  // VACUUM leaves no free pages that the sale could reuse without growing the file.
  ASSERT_TRUE(conn().exec("VACUUM"));  // no free pages left over from the migrations
  auto pages = conn().query_int("PRAGMA page_count");
  ASSERT_TRUE(pages) << pages.error();
  // This caps the file at one page beyond its current size, which is less than the sale needs.
  ASSERT_TRUE(conn().query_int("PRAGMA max_page_count = " + std::to_string(*pages + 1)));

  auto refused = sell(req);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "No hay espacio suficiente en el disco para guardar los cambios.");
  // Comparing every table with the snapshot taken before shows that the refused sale left nothing
  // behind.
  EXPECT_EQ(testing::all_tables(conn()), before);

  // Raising the cap again lets the same request go through.
  ASSERT_TRUE(conn().query_int("PRAGMA max_page_count = 1073741823"));
  auto sold = sell(req);
  ASSERT_TRUE(sold) << sold.error();
  EXPECT_EQ(stock_of(variant), 4);
}

TEST_F(SaleRecording, TicketNumberForm) {
  auto t = std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} + std::chrono::hours{15} +
           std::chrono::minutes{30} + std::chrono::seconds{45};
  EXPECT_EQ(format_ticket_number(t, 7), "CBX-250314153045-007");
  // The three digits are a minimum width and not a truncation, so 1000 keeps all four digits.
  EXPECT_EQ(format_ticket_number(t, 1000), "CBX-250314153045-1000");
}

TEST_F(SaleRecording, TwoThreadsSellingTheLastUnit) {
  open_shift();
  // A stock of 1 means that only one of the two racing sales can succeed.
  auto variant = add_garment(10.0, 1);
  std::atomic<int> ok{0};
  // Each thread writes only its own slot, so the vector needs no lock.
  std::vector<std::string> errors(2);
  std::atomic<bool> go{false};
  auto worker = [&](int i) {
    while (!go.load()) std::this_thread::yield();
    auto r = sell_on(db(), sale({{variant, 1}}, {pay("efectivo_usd", 10.0)}));
    if (r) ++ok;
    else errors[i] = r.error();
  };
  {
    // The threads run inside the block that holds `released`, so the lock held by the fixture is
    // given up for them. The checks below run after the block.
    auto released = release_lock();
    std::thread a(worker, 0), b(worker, 1);
    go = true;
    a.join();
    b.join();
  }
  EXPECT_EQ(ok.load(), 1);
  // Only the losing thread writes an error, and the winner's slot stays empty. Joining the two
  // slots therefore gives the one refusal whichever thread lost, and it reports the stock of 0
  // left by the winner.
  EXPECT_EQ(errors[0] + errors[1], "Stock insuficiente para Franela (M/Negro): disponible 0, solicitado 1.");
  EXPECT_EQ(stock_of(variant), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales"), 1);
}

TEST_F(SaleRecording, TwoConnectionsOnOneFileNeverSellBelowZero) {
  // A second process on the same file: its own connection, its own lock.
  open_shift();
  auto variant = add_garment(10.0, 1);
  // This is a separate DbState on the same directory, so the two sales are serialized by the
  // database file and not by a shared in-process lock.
  auto second = open_test_db(dir_);
  ASSERT_NE(second, nullptr);
  std::atomic<bool> go{false};
  std::atomic<int> ok{0};
  auto worker = [&](DbState* state) {
    while (!go.load()) std::this_thread::yield();
    auto r = sell_on(*state, sale({{variant, 1}}, {pay("efectivo_usd", 10.0)}));
    if (r) ++ok;
  };
  {
    auto released = release_lock();
    std::thread a(worker, &db()), b(worker, second.get());
    go = true;
    a.join();
    b.join();
  }
  EXPECT_EQ(ok.load(), 1);
  EXPECT_EQ(stock_of(variant), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales"), 1);
}

// Every row of a sale, and its ticket number, carry the one instant of the
// command's clock.
TEST_F(SaleRecording, StampsComeFromTheCommandsClock) {
  open_shift();
  auto variant = add_garment(10.0, 5);
  // The fixed clock must give the same stamp in the ticket number and in the created_at of the
  // sale, its payments, its movements and its audit row. The UNION collapses them to one value.
  fix_clock(std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} + std::chrono::hours{15} +
            std::chrono::minutes{30} + std::chrono::seconds{45});
  auto s = sell(sale({{variant, 1}}, {pay("pago_movil", 365.0, "4321")}));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->ticket_number, "CBX-250314153045-001");
  EXPECT_EQ(s->created_at, "2025-03-14T15:30:45+00:00");
  EXPECT_EQ(testing::query_column(conn(),
                                  "SELECT created_at FROM sales UNION SELECT created_at FROM sale_payments UNION "
                                  "SELECT created_at FROM inventory_movements UNION "
                                  "SELECT created_at FROM app_audit_log WHERE action = 'SALE_CREATED'"),
            std::vector<std::string>{"2025-03-14T15:30:45+00:00"});
}

class IdempotentSale : public SaleRecording {
 protected:
  void SetUp() override {
    SaleRecording::SetUp();
    // If the base SetUp hit a fatal assertion, such as open_shift, the rest of the setup is
    // skipped.
    if (HasFatalFailure()) return;
    exec("INSERT INTO sync_meta (key, value) VALUES ('cloud_enabled', '1')");
    open_shift();
    variant_ = add_garment(10.0, 5);
  }
  // Every cart is one unit at $10 paid with $10 in cash, so the sales differ only in request_uuid.
  CreateSaleRequest cart(std::optional<std::string> request_uuid) {
    auto req = sale({{variant_, 1}}, {pay("efectivo_usd", 10.0)});
    req.request_uuid = std::move(request_uuid);
    return req;
  }
  // Sales, items, stock movements, audit rows and events, in one text.
  std::string written() {
    // Putting every count in one string lets a single EXPECT_EQ show all the counts when any of
    // them is wrong.
    return std::to_string(count("SELECT COUNT(*) FROM sales")) + " sales, " +
           std::to_string(count("SELECT COUNT(*) FROM sale_items")) + " items, " +
           std::to_string(count("SELECT COUNT(*) FROM inventory_movements")) + " movements, " +
           std::to_string(count("SELECT COUNT(*) FROM app_audit_log WHERE action = 'SALE_CREATED'")) + " audits, " +
           std::to_string(count("SELECT COUNT(*) FROM sync_outbox WHERE event_type = 'sale_completed'")) +
           " events, stock " + std::to_string(stock_of(variant_));
  }

  std::int64_t variant_ = 0;
};

TEST_F(IdempotentSale, ARepeatedRequestAnswersTheStoredSale) {
  auto first = sell(cart("4b0e2c1a-6f1d-4c8e-9a57-0d2b8f3e1c90"));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(text("SELECT request_uuid FROM sales WHERE id = ?1", {first->id}), "4b0e2c1a-6f1d-4c8e-9a57-0d2b8f3e1c90");
  // A retry, even after the shift was closed: the same sale, nothing more.
  exec("UPDATE cash_registers SET status = 'closed'");
  // The surrounding blanks are trimmed before the lookup, so the retry still matches the stored
  // request_uuid.
  auto again = sell(cart(" 4b0e2c1a-6f1d-4c8e-9a57-0d2b8f3e1c90 "));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *first);
  // Comparing the encoded JSON as well catches differences that the struct comparison would not
  // show in the RPC form.
  EXPECT_EQ(to_json(*again).dump(), to_json(*first).dump());
  EXPECT_EQ(written(), "1 sales, 1 items, 1 movements, 1 audits, 1 events, stock 4");
}

TEST_F(IdempotentSale, RequestsWithoutAnIdOrWithAnotherOneAreSalesOfTheirOwn) {
  // Six one-unit sales need more than the 5 units in stock. From 10, the check expects 4 left.
  exec("UPDATE product_variants SET stock = 10 WHERE id = ?1", {variant_});
  // A missing id, an empty id and an id of blanks are each stored as NULL and never match each
  // other, which gives the 4 NULL rows below. "a" and "b" are separate ids.
  const std::optional<std::string> kIds[] = {std::nullopt, std::nullopt, "", "  ", "a", "b"};
  for (const auto& id : kIds) {
    auto s = sell(cart(id));
    ASSERT_TRUE(s) << s.error();
  }
  EXPECT_EQ(written(), "6 sales, 6 items, 6 movements, 6 audits, 6 events, stock 4");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales WHERE request_uuid IS NULL"), 4);
}

TEST_F(IdempotentSale, ARefusedRequestLeavesItsIdFreeForTheRetry) {
  auto short_paid = cart("c-1");
  // Paying $5 for a $10 cart is refused.
  short_paid.payments = {pay("efectivo_usd", 5.0)};
  ASSERT_FALSE(sell(short_paid));
  // The refusal wrote nothing under "c-1", so the retry under that id is recorded as a new sale.
  auto paid = sell(cart("c-1"));
  ASSERT_TRUE(paid) << paid.error();
  EXPECT_EQ(written(), "1 sales, 1 items, 1 movements, 1 audits, 1 events, stock 4");
}

// Two processes on one file sending the same request at once: one sale, and
// both answered with it.
TEST_F(IdempotentSale, OneIdFromTwoConnectionsAtOnceIsOneSale) {
  auto second = open_test_db(dir_);
  ASSERT_NE(second, nullptr);
  std::atomic<bool> go{false};
  // The optional tells a thread that never stored a result apart from one that stored an error.
  std::optional<Outcome<SaleSummaryDto>> results[2];
  auto worker = [&](int i, DbState* state) {
    while (!go.load()) std::this_thread::yield();
    results[i] = sell_on(*state, cart("same-cart"));
  };
  {
    auto released = release_lock();
    std::thread a(worker, 0, &db()), b(worker, 1, second.get());
    go = true;
    a.join();
    b.join();
  }
  ASSERT_TRUE(results[0] && *results[0]) << (results[0] ? results[0]->error() : "no result");
  ASSERT_TRUE(results[1] && *results[1]) << (results[1] ? results[1]->error() : "no result");
  // The two connections get the same summary: one records the sale, and the other finds it under
  // the shared id.
  EXPECT_EQ(**results[0], **results[1]);
  EXPECT_EQ(written(), "1 sales, 1 items, 1 movements, 1 audits, 1 events, stock 4");
}

// Amounts above the typed-amount bound are refused before anything is
// written; just under it a sale goes through.
TEST_F(SaleRecording, AmountsAboveTheBoundWriteNothing) {
  open_shift();
  auto variant = add_garment(10.0, 5);
  struct Case {
    const char* name;
    PaymentLineInput payment;
    double requested_change;
    const char* error;  // empty: accepted
  };
  const double kInf = std::numeric_limits<double>::infinity();
  const Case kCases[] = {
      {"1e308 dollars", pay("efectivo_usd", 1e308), 0.0, "El monto del pago efectivo_usd supera el máximo permitido."},
      {"infinite bolivars", pay("efectivo_bs", kInf), 0.0,
       "El monto del pago efectivo_bs supera el máximo permitido."},
      {"bound plus a cent", pay("efectivo_bs", 1e12 + 0.01), 0.0,
       "El monto del pago efectivo_bs supera el máximo permitido."},
      {"change of 1e308", pay("efectivo_usd", 10.0), 1e308, "El vuelto solicitado supera el máximo permitido."},
      {"infinite change", pay("efectivo_usd", 10.0), kInf, "El vuelto solicitado supera el máximo permitido."},
      {"just under the bound", pay("efectivo_bs", 999'999'999'999.99), 999'999'999'999.99, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto req = sale({{variant, 1}}, {c.payment});
    req.requested_change_usd = c.requested_change;
    auto r = sell(req);
    if (*c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
      EXPECT_EQ(count("SELECT COUNT(*) FROM sales"), 0);
      // Each refused case leaves no sale and the full stock, so the next case starts from the same
      // state.
      EXPECT_EQ(stock_of(variant), 5);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_TRUE(std::isfinite(r->change_given_usd) && std::isfinite(r->change_given_bs));
    }
  }
}

}  // namespace
}  // namespace carbunex
