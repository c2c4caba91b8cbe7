// The catalogue commands through the dispatcher on a real database: who may
// call which command, that an argument error wins over a missing session,
// the shape of the results the page receives, and a secondary register that
// sends them to a main register serving the same bodies.

#include <gtest/gtest.h>

#include "app/network_config.h"
#include "auth/login_throttle.h"
#include "auth/users.h"
#include "catalog/products.h"
#include "commands/dispatcher.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

// The error every command returns when no session is open and its arguments decoded correctly.
constexpr const char* kLoginFirst = "Debe iniciar sesión con su PIN antes de realizar esta acción.";

// Each test gets its own temporary database and session. The forwarder always fails, so commands
// here run their bodies on this database unless a test builds its own dispatcher.
class CatalogCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The throttle is shared state. Without a reset, PIN logins from earlier tests could count
    // against this one.
    login_throttle().reset();
    db_ = testing::open_test_db(dir_);
    ASSERT_TRUE(db_);
    {
      auto lock = db_->lock();
      ASSERT_TRUE(lock->conn().execute("UPDATE users SET must_change_pin = 0 WHERE role = 'owner'"));
    }
    // Built only after the database is open, because the context refers to db_, session_ and
    // forwarder_. The std::optional lets the construction wait until that point.
    dispatcher_.emplace(CommandContext{*db_, session_, forwarder_});
  }
  CommandReply call(std::string_view name, const Json& args = Json::object()) { return dispatcher_->invoke(name, args); }
  void login_as(const std::string& role) {
    // The lock is released before the login call because the dispatcher takes the database lock
    // itself to run the command.
    Outcome<std::int64_t> lock_free_id = fail("");
    {
      auto lock = db_->lock();
      // User 1 acting as owner creates an account named after the role, with PIN 4321. The login
      // then goes through the real login_with_pin command, so the session is set the way the page
      // would set it.
      lock_free_id = save_user(Store{lock->conn(), system_clock()}, 1, UserRole::owner,
                               {std::nullopt, role, role, "4321", 0.0, true});
    }
    ASSERT_TRUE(lock_free_id) << lock_free_id.error();
    auto r = call("login_with_pin", {{"userId", *lock_free_id}, {"pin", "4321"}});
    ASSERT_TRUE(r.ok) << r.error;
  }
  // A failed query yields -1, which can never equal a real count.
  std::int64_t rows(const char* sql) {
    auto lock = db_->lock();
    return lock->conn().query_int(sql).value_or(-1);
  }

  testing::TempDir dir_;
  // Members are built in declaration order, so dir_ exists before its path is used here. Pointing
  // LOCALAPPDATA at it keeps the network config written by a test inside the temporary folder.
  testing::ScopedEnv env_{"LOCALAPPDATA", dir_.path().string()};
  std::unique_ptr<DbState> db_;
  SessionState session_;
  UnavailableForwarder forwarder_;
  std::optional<Dispatcher> dispatcher_;
};

// One variant with an empty SKU and stock 3. Saving it assigns SKU-0001, and it has no barcode
// when the flag is null.
Json product_input() {
  return Json{{"name", "Camisa"}, {"category", "Ropa"}, {"brand", ""}, {"cost_usd", 5.0},
              {"price_list1_usd", 10.0}, {"wholesale_mode", "none"}, {"active", true},
              {"variants", Json::array({Json{{"sku", ""}, {"size", "M"}, {"color", "Azul"}, {"stock", 3},
                                             {"min_stock", 1}}})}};
}

// Every writer with arguments that would succeed for an owner.
const std::pair<const char*, const char*> kWriters[] = {
    {"assign_missing_barcodes", "{}"},
    {"save_product_with_variants", ""},
    {"adjust_variant_stock", R"({"variantId": 1, "qtyDelta": 1, "movementType": "ajuste", "note": ""})"},
    {"record_merchandise_entry", R"({"req": {"supplier_note": "", "items": [{"variant_id": 1, "qty_added": 1}]}})"},
    {"create_category", R"({"name": "Nueva"})"},
    {"delete_category", R"({"id": 4})"},
    {"bulk_import_products",
     R"({"items": [{"name": "X", "cost_usd": 1, "price_list1_usd": 2, "stock": 1}], "duplicateMode": "update",
         "autoBarcode": false})"},
};
// Commands that need only a login, called with no arguments.
const char* kReaders[] = {"get_next_sku",    "generate_next_ean13", "list_products_with_variants",
                          "get_merchandise_entries", "get_kardex", "list_categories"};

Json args_of(const char* text) { return *text ? Json::parse(text) : Json{{"input", product_input()}}; }

TEST_F(CatalogCommandsTest, CashierReadsButChangesNothing) {
  login_as("cashier");
  // Counts across four tables, the audit log included. An unchanged sum shows that no refused
  // writer left a row anywhere.
  std::int64_t before = rows(
      "SELECT (SELECT COUNT(*) FROM products) + (SELECT COUNT(*) FROM categories) + "
      "(SELECT COUNT(*) FROM inventory_movements) + (SELECT COUNT(*) FROM app_audit_log)");
  for (const auto& [name, args] : kWriters) {
    auto r = call(name, args_of(args));
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.error, kPermissionDeniedText) << name;
  }
  for (const char* name : kReaders) EXPECT_TRUE(call(name).ok) << name;
  EXPECT_EQ(rows("SELECT (SELECT COUNT(*) FROM products) + (SELECT COUNT(*) FROM categories) + "
                 "(SELECT COUNT(*) FROM inventory_movements) + (SELECT COUNT(*) FROM app_audit_log)"),
            before);
}

// Every command answers with the login text when no session is open. The string variantId then
// shows that the argument decoding error is reported ahead of the missing session.
TEST_F(CatalogCommandsTest, NobodyLoggedInGetsTheLoginTextButArgumentErrorsComeFirst) {
  for (const char* name : kReaders) EXPECT_EQ(call(name).error, kLoginFirst) << name;
  for (const auto& [name, args] : kWriters) EXPECT_EQ(call(name, args_of(args)).error, kLoginFirst) << name;
  EXPECT_EQ(call("adjust_variant_stock", {{"variantId", "1"}, {"qtyDelta", 1}, {"movementType", ""}, {"note", ""}})
                .error,
            "invalid args `variantId` for command `adjust_variant_stock`: invalid type: string \"1\", expected i64");
}

TEST_F(CatalogCommandsTest, OwnerSavesListsAndReadsResultsAsThePageExpects) {
  {
    auto lock = db_->lock();
    auto id = lock->conn().query_int("SELECT id FROM users WHERE role = 'owner'");
    ASSERT_TRUE(id);
    // Sets the owner's session directly instead of logging in, since the owner's PIN is not known
    // here.
    session_.set_current_user(ActiveUser{*id, "Dueño", UserRole::owner, false, 0.0});
  }
  auto saved = call("save_product_with_variants", {{"input", product_input()}, {"autoBarcode", nullptr}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.result_json, "1");
  auto listed = call("list_products_with_variants");
  ASSERT_TRUE(listed.ok);
  auto list = Json::parse(listed.result_json);
  ASSERT_EQ(list.size(), 1u);
  // The empty SKU in product_input was filled in by the save.
  EXPECT_EQ(list[0]["variants"][0]["sku"], "SKU-0001");
  EXPECT_TRUE(list[0]["variants"][0]["barcode"].is_null());
  EXPECT_EQ(call("generate_next_ean13", {{"excludeCodes", nullptr}}).result_json, "\"2000000000022\"");
  EXPECT_EQ(call("delete_category", {{"id", 4}}).result_json, "null");
  EXPECT_EQ(call("get_kardex", {{"limit", 1}}).result_json.substr(0, 7), "[{\"id\":");
  auto history = Json::parse(call("get_merchandise_entries").result_json);
  EXPECT_TRUE(history["date_from"].is_null());
  EXPECT_EQ(history["total_units"], 3);
  auto imported = call("bulk_import_products",
                       {{"items", Json::array({Json{{"name", "X"}, {"cost_usd", 1}, {"price_list1_usd", 2}, {"stock", 0}}})},
                        {"duplicateMode", "skip"},
                        {"autoBarcode", false}});
  EXPECT_EQ(imported.result_json,
            R"({"created_products":1,"updated_products":0,"created_variants":1,"updated_variants":0,)"
            R"("skipped_rows":0,"errors":[]})");
}

// Stands in for the main register's LAN server: answers each forwarded
// method with the command's own RPC side, on a database of its own and for
// the user of its own session.
class LoopbackMainRegister : public Forwarder {
 public:
  LoopbackMainRegister(DbState& db, SessionState& session) : ctx_{db, session, unavailable_} {}

  Outcome<Json> forward(const LocalNetworkConfig&, SessionState&, std::string_view method, const Json& params,
                        bool) override {
    sent.emplace_back(std::string(method), params);
    const CommandDescriptor* d = find_command(method);
    // A command without an RPC side is refused the same way as an unknown name.
    if (d == nullptr || d->serve_rpc == nullptr) return fail("Método desconocido");
    CommandCall call(ctx_, d->name, params, d->guard, false, d);
    return d->serve_rpc(call, params);
  }

  std::vector<std::pair<std::string, Json>> sent;

 private:
  UnavailableForwarder unavailable_;
  CommandContext ctx_;
};

ActiveUser owner_of(DbState& db) {
  auto lock = db.lock();
  // Falls back to id 1 if the query fails.
  return ActiveUser{lock->conn().query_int("SELECT id FROM users WHERE role = 'owner'").value_or(1), "Dueño",
                    UserRole::owner, false, 0.0};
}

TEST_F(CatalogCommandsTest, SecondaryRegisterSendsItsRecordsAndShowsTheMainRegistersCatalogue) {
  testing::TempDir main_dir;
  auto main_db = testing::open_test_db(main_dir);
  ASSERT_TRUE(main_db);
  SessionState main_session;
  main_session.set_current_user(owner_of(*main_db));
  LoopbackMainRegister main_register(*main_db, main_session);
  session_.set_current_user(owner_of(*db_));
  // This dispatcher forwards to the loopback register. The client_terminal config written next is
  // what makes it send commands there instead of running them locally.
  Dispatcher terminal(CommandContext{*db_, session_, main_register});
  LocalNetworkConfig cfg = default_network_config();
  cfg.mode = NetworkMode::client_terminal;
  ASSERT_TRUE(write_local_network_config_json(cfg));
  auto sent = [&] { return main_register.sent.back().second.dump(); };

  // Optional arguments the page leaves out travel as the main register reads
  // them: the flag as false, the codes as an empty list, the limit as null.
  auto saved = terminal.invoke("save_product_with_variants", {{"input", product_input()}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.result_json, "1");
  const Json& params = main_register.sent.back().second;
  EXPECT_EQ(params.at("auto_barcode"), false);
  EXPECT_EQ(params.at("input").size(), 13u);
  EXPECT_TRUE(params.at("input").at("price_list2_usd").is_null());
  EXPECT_EQ(params.at("input").at("variants").at(0).size(), 7u);
  EXPECT_EQ(terminal.invoke("generate_next_ean13", Json::object()).result_json, "\"2000000000022\"");
  EXPECT_EQ(sent(), R"({"exclude_codes":[]})");
  EXPECT_EQ(terminal.invoke("get_kardex", Json::object()).result_json.substr(0, 7), "[{\"id\":");
  EXPECT_EQ(sent(), R"({"limit":null})");
  auto entry = terminal.invoke("record_merchandise_entry",
                               Json::parse(R"({"req": {"supplier_note": "F-1", "items": [{"variant_id": 1,
                                               "qty_added": 2}]}})"));
  EXPECT_EQ(entry.result_json, "2");
  EXPECT_EQ(sent(), R"({"req":{"items":[{"new_cost_usd":null,"qty_added":2,"variant_id":1}],"supplier_note":"F-1"}})");
  EXPECT_EQ(terminal.invoke("delete_category", {{"id", 4}}).result_json, "null");

  // The list is the main register's, as the page would get it there.
  auto listed = terminal.invoke("list_products_with_variants", Json::object());
  ASSERT_TRUE(listed.ok) << listed.error;
  std::string main_text;
  {
    auto lock = main_db->lock();
    main_text = list_products_json_text(lock->conn()).value_or("");
  }
  EXPECT_EQ(listed.result_json, main_text);
  // The stock is 3 from product_input plus the 2 units of the merchandise entry, both applied on
  // the main register.
  EXPECT_EQ(Json::parse(listed.result_json)[0]["variants"][0]["stock"], 5);
  // The terminal's own database still has no products.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products"), 0);  // nothing was written here

  // SKU-0002 because the main register already holds SKU-0001. A command with no arguments is
  // forwarded as an empty object.
  EXPECT_EQ(terminal.invoke("get_next_sku", Json::object()).result_json, "\"SKU-0002\"");
  EXPECT_EQ(sent(), "{}");
}

}  // namespace
}  // namespace carbunex
