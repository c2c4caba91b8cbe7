// Three registers of one store, each with its own data folder and store
// database, and a sync server on 127.0.0.1: what is done at any of them
// (products, counts, sales, voids, expenses) reaches all of them through
// the page's own commands, every register's stock is the server's
// projection, a register that was away for 1,000 sales catches up with one
// "sync now", and a server that stops in the middle of a push or of a pull
// loses no event and applies none twice.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "auth/session.h"
#include "commands/dispatcher.h"
#include "db/test_support.h"
#include "app/open_database.h"
#include "support/carbunex_process.h"
#include "sync/sync_now.h"
#include "sync/sync_test_support.h"

namespace carbunex {
namespace {

using testing::LocalSyncServer;
using testing::Relay;
using testing::StoreLink;
using testing::TempDir;

// One register run in this process: its own temporary folder and store database, a session already
// holding the owner (user 1), and a dispatcher that runs the page's commands against them. Members
// are set up in declaration order, so dir_ exists before the constructor body opens the database
// in it.
class Register {
 public:
  explicit Register(std::string name) : name_(std::move(name)) {
    db_ = testing::open_test_db(dir_);
    session_.set_current_user(ActiveUser{1, "Dueña", UserRole::owner});
    // The dispatcher is emplaced only after db_ is opened, because its context is built from *db_,
    // session_ and forwarder_; declared last, it is also destroyed before them.
    dispatcher_.emplace(CommandContext{*db_, session_, forwarder_});
  }
  const std::string& name() const { return name_; }
  DbState& db() { return *db_; }

  // A failed command records a non-fatal test failure naming the register and the command, and
  // yields a null Json; a successful one yields its parsed result.
  Json call(std::string_view command, const Json& args = Json::object()) {
    CommandReply r = dispatcher_->invoke(command, args);
    EXPECT_TRUE(r.ok) << name_ << " " << command << ": " << r.error;
    return r.ok ? Json::parse(r.result_json) : Json();
  }
  // No expectation is made here and the arguments are always an empty object, for the calls a test
  // expects to fail and then inspects.
  CommandReply try_call(std::string_view command) { return dispatcher_->invoke(command, Json::object()); }

  // Returns -1 when no variant has this SKU, so a check such as variant_id(...) > 0 tells whether
  // the product has arrived.
  std::int64_t variant_id(const std::string& sku) {
    auto lock = db_->lock();
    return lock->conn().query_int("SELECT id FROM product_variants WHERE sku = ?1", {sku}).value_or(-1);
  }
  // The first integer the query gives, or -1 when it gives none.
  std::int64_t count(std::string_view sql) {
    auto lock = db_->lock();
    return lock->conn().query_int(sql).value_or(-1);
  }
  std::vector<std::string> column(std::string_view sql) {
    auto lock = db_->lock();
    return testing::query_column(lock->conn(), sql);
  }
  // Stock of every synchronised variant.
  std::map<std::string, std::int64_t> stocks() { return testing::device_stocks(*db_); }

  // One sale of `qty` units of one variant, paid with a single USD cash payment of 500.0 whatever
  // the quantity, with no change asked for.
  void sell(const std::string& sku, int qty) {
    call("create_sale", {{"req",
                          {{"items", {{{"variant_id", variant_id(sku)}, {"qty", qty}}}},
                           {"payments", {{{"method", "efectivo_usd"}, {"currency", "USD"}, {"amount_original", 500.0},
                                          {"reference_code", ""}, {"note_serial", ""}}}},
                           {"requested_change_usd", 0.0},
                           {"change_method_bs", ""},
                           {"seller_id", nullptr},
                           {"customer_name", ""},
                           {"customer_doc", ""},
                           {"cashea_order_ref", nullptr}}}});
  }
  // A stock count of `delta` units, recorded as an "ajuste" with the note "Conteo"; the tests
  // later count the kardex rows by that note.
  void count_stock(const std::string& sku, int delta) {
    call("adjust_variant_stock",
         {{"variantId", variant_id(sku)}, {"qtyDelta", delta}, {"movementType", "ajuste"}, {"note", "Conteo"}});
  }
  // The reply carries fields such as pending_outbox_count and last_pulled_seq, which the tests
  // compare across registers.
  Json sync_now() { return call("sync_cloud_now"); }

 private:
  std::string name_;
  TempDir dir_;
  std::unique_ptr<DbState> db_;
  SessionState session_;
  UnavailableForwarder forwarder_;
  std::optional<Dispatcher> dispatcher_;
};

// Two variants, with stock 40 and 30; every stock figure the tests expect starts from these, e.g.
// 40 + 2000 - 500 after a count of 2000 and 500 sales.
Json product(const std::string& name, const std::string& sku1, const std::string& sku2) {
  return {{"input",
           {{"name", name},
            {"category", "Pantalones"},
            {"brand", ""},
            {"cost_usd", 5.0},
            {"price_list1_usd", 20.0},
            {"wholesale_mode", "none"},
            {"active", true},
            {"variants", {{{"sku", sku1}, {"size", "30"}, {"color", "Azul"}, {"stock", 40}, {"min_stock", 1}},
                          {{"sku", sku2}, {"size", "32"}, {"color", "Azul"}, {"stock", 30}, {"min_stock", 1}}}}}}};
}

// Each test gets a running sync server with one provisioned store; link_ is that store's link, and
// every register in the test is linked with it.
class SyncConvergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    auto link = server_.provision("Tienda Centro");
    ASSERT_TRUE(link) << link.error();
    link_ = *link;
  }
  // `url` is the server's own address or a relay's; the register's name is its device name.
  void link(Register& r, const std::string& url) {
    ASSERT_TRUE(testing::link_device(r.db(), url, link_, r.name()));
  }
  // Opens the server's database file directly on each call, so counts can be read even while the
  // server is stopped.
  std::int64_t server_count(std::string_view sql) {
    auto c = Connection::open(server_.db_file().string());
    return c->query_int(sql).value_or(-1);
  }
  // Every register has every sale with the same status, the same products,
  // expenses and kardex, and the server's stock.
  void expect_converged(std::initializer_list<Register*> regs) {
    // The reference stock is the server's projection for this store; the first register is the
    // reference for sales, products and expenses, so `regs` must not be empty.
    const auto projection = testing::server_stocks(server_.db_file(), link_.store_code);
    Register& first = **regs.begin();
    const auto sales = first.column("SELECT sync_uuid || ' ' || status FROM sales ORDER BY sync_uuid");
    const auto products = first.column("SELECT sync_uuid || ' ' || name FROM products ORDER BY sync_uuid");
    const auto expenses = first.column("SELECT sync_uuid FROM business_expenses ORDER BY sync_uuid");
    for (Register* r : regs) {
      SCOPED_TRACE(r->name());
      EXPECT_EQ(r->column("SELECT sync_uuid || ' ' || status FROM sales ORDER BY sync_uuid"), sales);
      EXPECT_EQ(r->column("SELECT sync_uuid || ' ' || name FROM products ORDER BY sync_uuid"), products);
      EXPECT_EQ(r->column("SELECT sync_uuid FROM business_expenses ORDER BY sync_uuid"), expenses);
      // Every sale must carry a sync_uuid, or it could never be matched across registers.
      EXPECT_EQ(r->count("SELECT COUNT(*) FROM sales WHERE sync_uuid IS NULL"), 0);
      EXPECT_EQ(r->stocks(), projection);
      // An empty outbox is required too, so this check only holds right after each register has
      // synced.
      EXPECT_EQ(r->count("SELECT COUNT(*) FROM sync_outbox WHERE synced_at IS NULL"), 0);
    }
  }

  // Declaration order matters: the folder exists, then LOCALAPPDATA points at it, then the server
  // is built on hub.db inside it; all are undone in reverse.
  TempDir server_dir_;
  testing::ScopedEnv app_data_{"LOCALAPPDATA", server_dir_.path().string()};
  LocalSyncServer server_{server_dir_.path() / "hub.db"};
  StoreLink link_;
};

TEST_F(SyncConvergeTest, WhatEachRegisterDoesReachesAllOfThem) {
  Register a("Caja 1"), b("Caja 2"), c("Caja 3");
  for (Register* r : {&a, &b, &c}) link(*r, server_.url());

  // The product is made at A, which pushes it; B and C then pull it, so all three can sell its
  // variants.
  a.call("save_product_with_variants", product("Jean Clásico", "JC-30", "JC-32"));
  a.sync_now();
  b.sync_now();
  c.sync_now();
  ASSERT_EQ(c.variant_id("JC-30") > 0, true);

  // A register is opened at B and at C before either one sells.
  b.call("open_register", {{"openingUsd", 20}, {"openingBs", 0}});
  c.call("open_register", {{"openingUsd", 10}, {"openingBs", 0}});
  b.sell("JC-30", 2);
  b.sell("JC-32", 1);
  c.sell("JC-30", 3);
  c.count_stock("JC-32", 5);
  a.count_stock("JC-30", -1);
  // C last synced before B sold, so the highest sale id on C is its own sale of 3 JC-30; that is
  // the sale voided.
  c.call("void_sale", {{"saleId", c.count("SELECT MAX(id) FROM sales")}, {"reason", "Error de talla"}});
  a.call("create_expense", {{"input",
                             {{"category", "Servicios"},
                              {"description", "Luz"},
                              {"currency", "USD"},
                              {"amount", 12.5},
                              {"payment_method", "efectivo_usd"},
                              {"deduct_from_register", false},
                              {"expense_date", nullptr},
                              {"notes", ""}}}});
  b.call("save_product_with_variants", product("Bermuda", "BE-30", "BE-32"));

  // One pass is not enough: A syncs before B and C push their work, so it only receives that work
  // on the second pass.
  for (int pass = 0; pass < 2; ++pass) {
    for (Register* r : {&a, &b, &c}) r->sync_now();
  }
  expect_converged({&a, &b, &c});
  // 40 - 2 - 1 (A's count) = 37; the voided sale of 3 gave its units back.
  EXPECT_EQ(a.count("SELECT stock FROM product_variants WHERE sku = 'JC-30'"), 37);
  // 30 - 1 (B's sale) + 5 (C's count) = 34.
  EXPECT_EQ(a.count("SELECT stock FROM product_variants WHERE sku = 'JC-32'"), 34);
  // Two sales from B and one from C, the voided one included.
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sales"), 3);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sales WHERE status = 'voided'"), 1);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM business_expenses"), 1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM products"), 2);
}

// The rest of what a store records: a category, a user, a register opened
// and closed blind, a Cashea sale and its settlement, a layaway and its
// payment. Each is made on one register and found the same on all three.
TEST_F(SyncConvergeTest, StaffRegistersLayawaysAndCasheaReachAllOfThem) {
  Register a("Caja 1"), b("Caja 2"), c("Caja 3");
  for (Register* r : {&a, &b, &c}) link(*r, server_.url());
  a.call("save_product_with_variants", product("Vestido", "VE-S", "VE-M"));
  a.call("create_category", {{"name", "Vestidos de Fiesta"}});
  a.call("save_user", {{"input",
                        {{"id", nullptr},
                         {"full_name", "Carla Cajera"},
                         {"role", "cashier"},
                         {"pin", "1357"},
                         {"commission_pct", 0.0},
                         {"active", true}}}});
  // A first round so that B and C hold the new variants before they look up their ids.
  for (Register* r : {&a, &b, &c}) r->sync_now();

  b.call("open_register", {{"openingUsd", 20}, {"openingBs", 0}});
  // A Cashea-financed sale with order ref CSH-7001, which leaves one receivable on B to settle.
  b.call("create_sale", {{"req",
                          {{"items", {{{"variant_id", b.variant_id("VE-S")}, {"qty", 1}}}},
                           {"payments", {{{"method", "cashea_financiado"}, {"currency", "USD"},
                                          {"amount_original", 20.0}, {"reference_code", ""}, {"note_serial", ""}}}},
                           {"requested_change_usd", 0.0},
                           {"change_method_bs", "efectivo_bs"},
                           {"seller_id", nullptr},
                           {"customer_name", "Ana"},
                           {"customer_doc", ""},
                           {"cashea_order_ref", "CSH-7001"}}}});
  const Json receivables = b.call("list_cashea_receivables");
  ASSERT_EQ(receivables.size(), 1u);
  b.call("settle_cashea_receivable", {{"id", receivables[0]["id"]}, {"settlementNote", "Transferencia 12"}});
  // The reply is the new layaway's id, passed back as layaway_id in the payment below; paid_usd
  // then reflects 10 + 5.
  const Json layaway = c.call("create_layaway", {{"req",
                                                  {{"customer_name", "María"},
                                                   {"customer_phone", "0412-1234567"},
                                                   {"variant_id", c.variant_id("VE-M")},
                                                   {"qty", 2},
                                                   {"initial_method", "efectivo_usd"},
                                                   {"initial_currency", "USD"},
                                                   {"initial_amount_original", 10.0},
                                                   {"reference_code", ""}}}});
  c.call("add_layaway_payment", {{"req",
                                   {{"layaway_id", layaway},
                                    {"method", "efectivo_usd"},
                                    {"currency", "USD"},
                                    {"amount_original", 5.0},
                                    {"reference_code", ""}}}});
  // Closes B's register blind; it is the only register opened in this test, so exactly one closed
  // register is expected everywhere.
  b.call("submit_blind_close", {{"input", {20, 0, 0, 0, 0, 0, "Cierre Caja 2"}}});

  for (int pass = 0; pass < 2; ++pass) {
    for (Register* r : {&a, &b, &c}) r->sync_now();
  }
  expect_converged({&a, &b, &c});
  // Each query must give rows on B, so that matching A and C is not a comparison of two empty
  // lists.
  for (const char* sql : {"SELECT name FROM categories ORDER BY name",
                          "SELECT full_name || ' ' || role || ' ' || active FROM users ORDER BY full_name",
                          "SELECT sync_uuid || ' ' || status FROM cash_registers ORDER BY sync_uuid",
                          "SELECT order_ref || ' ' || status FROM cashea_receivables ORDER BY order_ref",
                          "SELECT customer_name || ' ' || status || ' ' || paid_usd FROM layaways ORDER BY sync_uuid"}) {
    SCOPED_TRACE(sql);
    const auto on_b = b.column(sql);
    EXPECT_FALSE(on_b.empty());
    EXPECT_EQ(a.column(sql), on_b);
    EXPECT_EQ(c.column(sql), on_b);
  }
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM categories WHERE name = 'Vestidos de Fiesta'"), 1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM users WHERE full_name = 'Carla Cajera'"), 1);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM cash_registers WHERE status = 'closed'"), 1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM cashea_receivables WHERE status = 'settled'"), 1);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM layaways"), 1);
}

TEST_F(SyncConvergeTest, ARegisterAwayFor1000SalesCatchesUpInOneSyncNow) {
  Register a("Caja 1"), away("Caja 2");
  link(a, server_.url());
  link(away, server_.url());
  a.call("save_product_with_variants", product("Franela", "FR-S", "FR-M"));
  // 2000 units added to each variant, enough for the 500 sales of each that follow.
  a.count_stock("FR-S", 2000);
  a.count_stock("FR-M", 2000);
  // The away register gets the product before it goes away.
  a.sync_now();
  away.sync_now();

  a.call("open_register", {{"openingUsd", 0}, {"openingBs", 0}});
  // Even i sells FR-M and odd i sells FR-S, 500 each.
  for (int i = 0; i < 1000; ++i) a.sell(i % 2 ? "FR-S" : "FR-M", 1);
  auto pushed = a.sync_now();
  EXPECT_EQ(pushed["pending_outbox_count"], 0);

  auto caught_up = away.sync_now();
  // In one call the away register reaches the same pull cursor that A holds after pushing.
  EXPECT_EQ(caught_up["last_pulled_seq"], pushed["last_pulled_seq"]);
  EXPECT_EQ(away.count("SELECT COUNT(*) FROM sales"), 1000);
  EXPECT_EQ(away.count("SELECT COUNT(*) FROM sale_items"), 1000);
  EXPECT_EQ(away.count("SELECT stock FROM product_variants WHERE sku = 'FR-S'"), 40 + 2000 - 500);
  EXPECT_EQ(away.count("SELECT stock FROM product_variants WHERE sku = 'FR-M'"), 30 + 2000 - 500);
  expect_converged({&a, &away});
}

TEST_F(SyncConvergeTest, AServerStoppedInTheMiddleOfAPushLosesNothingAndDoublesNothing) {
  Register a("Caja 1"), b("Caja 2");
  // Only A talks through the relay, so only A's push is disturbed; B reads the server directly.
  Relay relay(server_.port());
  ASSERT_TRUE(relay.start());
  link(a, relay.url());
  link(b, server_.url());
  a.call("save_product_with_variants", product("Camisa", "CA-S", "CA-M"));
  // 450 stock counts plus the product's own events, so more than two batches of 200 wait in A's
  // outbox.
  for (int i = 0; i < 450; ++i) a.count_stock("CA-S", 1);
  const std::int64_t events = a.count("SELECT COUNT(*) FROM sync_outbox");
  ASSERT_GT(events, 400);
  // The second batch of 200 is stored, then the server stops before its
  // answer goes out.
  relay.after_forward = [&](int n) {
    if (n == 2) server_.stop();
  };
  relay.lose_reply = [](int n) { return n == 2; };
  CommandReply failed = a.try_call("sync_cloud_now");
  ASSERT_FALSE(failed.ok);
  // Two batches of 200 reached the server, yet A only marked the first one as synced because the
  // second reply was lost, so those 200 will be pushed again.
  EXPECT_EQ(server_count("SELECT COUNT(*) FROM cloud_events"), 400);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_outbox WHERE synced_at IS NULL"), events - 200);

  // The hook is cleared so that no later request stops the server.
  relay.after_forward = [](int) {};
  CommandReply down = a.try_call("sync_cloud_now");
  ASSERT_FALSE(down.ok);
  // With the server down, the relay answers 502, and the error text starts with this prefix (rfind
  // at position 0).
  EXPECT_EQ(down.error.rfind("Error de sincronización (", 0), 0u) << down.error;  // the relay's 502

  ASSERT_TRUE(server_.start());
  a.sync_now();
  b.sync_now();
  // The resent batch must not be stored twice: the row count equals the distinct event_uuid count,
  // and both equal A's events.
  EXPECT_EQ(server_count("SELECT COUNT(*) FROM cloud_events"), events);
  EXPECT_EQ(server_count("SELECT COUNT(DISTINCT event_uuid) FROM cloud_events"), events);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM inventory_movements WHERE note = 'Conteo'"), 450);
  // 40 + 450 counts of one unit each.
  EXPECT_EQ(b.count("SELECT stock FROM product_variants WHERE sku = 'CA-S'"), 40 + 450);
  expect_converged({&a, &b});
}

TEST_F(SyncConvergeTest, AServerStoppedInTheMiddleOfAPullLosesNothingAndDoublesNothing) {
  Register a("Caja 1"), b("Caja 2");
  Relay relay(server_.port());
  ASSERT_TRUE(relay.start());
  link(a, server_.url());
  // Only B talks through the relay, so only B's pull is disturbed.
  link(b, relay.url());
  a.call("save_product_with_variants", product("Falda", "FA-S", "FA-M"));
  a.count_stock("FA-S", 1000);
  a.call("open_register", {{"openingUsd", 0}, {"openingBs", 0}});
  // 1000 units counted in, then 1000 sold, so FA-S ends at 40 again.
  for (int i = 0; i < 1000; ++i) a.sell("FA-S", 1);
  a.sync_now();

  // B's second page (events 401 to 800) is read, then the server stops
  // and the page never arrives whole.
  relay.after_forward = [&](int n) {
    if (n == 2) server_.stop();
  };
  relay.lose_reply = [](int n) { return n == 2; };
  ASSERT_FALSE(b.try_call("sync_cloud_now").ok);
  // The first page is in, the second is not.
  const std::int64_t after_first_page = b.count("SELECT COUNT(*) FROM sales");
  // The first page of 400 events also holds the product, count and register events, so slightly
  // fewer than 400 of them are sales.
  EXPECT_GT(after_first_page, 390);
  EXPECT_LE(after_first_page, 400);
  // The pull cursor stops at the end of the last page fully applied; the lost page will be read
  // again from 401.
  EXPECT_EQ(b.count("SELECT CAST(value AS INTEGER) FROM sync_meta WHERE key = 'last_pulled_seq'"), 400);
  relay.after_forward = [](int) {};

  ASSERT_TRUE(server_.start());
  b.sync_now();
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM sales"), 1000);
  EXPECT_EQ(b.count("SELECT COUNT(DISTINCT sync_uuid) FROM sales"), 1000);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM sale_items"), 1000);
  // 40 + 1000 - 1000.
  EXPECT_EQ(b.count("SELECT stock FROM product_variants WHERE sku = 'FA-S'"), 40);
  expect_converged({&a, &b});
}

// A register killed (SIGKILL) three times while it catches up on 2,000
// sales, then left to finish: it ends with exactly what a register that
// caught up in one go has: the same sales, lines, kardex rows and stock.
TEST_F(SyncConvergeTest, ARegisterKilledWhileApplyingLosesNothingAndDoublesNothing) {
  // `clean` catches up in one go and is the reference for the register that gets killed.
  Register a("Caja 1"), clean("Caja 3");
  link(a, server_.url());
  link(clean, server_.url());
  a.call("save_product_with_variants", product("Franela", "FR-S", "FR-M"));
  // 3000 units for each variant, enough for the 1000 sales of each.
  a.count_stock("FR-S", 3000);
  a.count_stock("FR-M", 3000);
  a.call("open_register", {{"openingUsd", 0}, {"openingBs", 0}});
  for (int i = 0; i < 2000; ++i) a.sell(i % 2 ? "FR-S" : "FR-M", 1);
  a.sync_now();
  clean.sync_now();

  // The killed register is a real `carbunex --web-ui` process on its own data folder.
  TempDir appdata;
  const auto data_dir = appdata.path() / "CARBUNEX" / "data";
  std::filesystem::create_directories(data_dir);
  {
    // The database is linked as "Caja 2" and closed when this block ends, before any process opens
    // it.
    auto db = open_database_in(data_dir);
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE(testing::link_device(**db, server_.url(), link_, "Caja 2"));
  }
  // Each start goes on from the pages the last one committed.
  for (int delay_ms : {120, 160, 200}) {
    std::string error;
    auto killed = testing::WebUiProcess::start(CARBUNEX_EXE, {{"LOCALAPPDATA", appdata.path().string()}}, &error);
    ASSERT_TRUE(killed) << error;
    std::thread round([&] { (void)killed->invoke("sync_cloud_now"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    killed->process().kill_now();
    round.join();
  }

  // After the third kill, the same database is reopened in this process and its sync finished
  // there.
  auto db = open_database_in(data_dir);
  ASSERT_TRUE(db) << db.error();
  auto finished = sync_now(**db, {});
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(finished->pending_outbox_count, 0);
  auto lock = (*db)->lock();
  ASSERT_TRUE(lock);
  const Connection& conn = lock->conn();
  for (const char* sql : {"SELECT COUNT(*) FROM sales", "SELECT COUNT(DISTINCT sync_uuid) FROM sales",
                          "SELECT COUNT(*) FROM sale_items", "SELECT COUNT(*) FROM inventory_movements",
                          "SELECT stock FROM product_variants WHERE sku = 'FR-S'",
                          "SELECT stock FROM product_variants WHERE sku = 'FR-M'"}) {
    // The database left by the killed rounds must give exactly what `clean` gives for every query.
    EXPECT_EQ(conn.query_int(sql).value_or(-1), clean.count(sql)) << sql;
  }
  // Without this, an empty `clean` would make the comparison above pass trivially.
  EXPECT_EQ(clean.count("SELECT COUNT(*) FROM sales"), 2000);
}

}  // namespace
}  // namespace carbunex
