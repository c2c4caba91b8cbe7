// The layaway and Cashea commands through the dispatcher: argument keys,
// guards, the bare results the page expects (an id, null, arrays in
// declared field order), and a secondary register that sends the calls to
// the main register with snake_case parameters and reads its replies.
#include <gtest/gtest.h>

#include <map>

#include "app/network_config.h"
#include "commands/dispatcher.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

// Guard texts are compared exactly, so any change to the dispatcher's wording fails these tests.
constexpr const char* kLoginFirst = "Debe iniciar sesión con su PIN antes de realizar esta acción.";
constexpr const char* kDenied = "Permiso denegado: su rol actual no tiene autorización para esta acción.";

class LayawayCommandsTest : public ::testing::Test {
 protected:
  // The rows are inserted in this order because each one refers to an earlier id: variant 1 to
  // product 1, sale 1 to register 1, and receivable 1 to sale 1. The variant has stock 4 and a
  // list price of 20 USD.
  void SetUp() override {
    db_ = testing::open_test_db(dir_);
    ASSERT_TRUE(db_);
    auto lock = db_->lock();
    const Connection& c = lock->conn();
    ASSERT_TRUE(c.execute("INSERT INTO products (name, price_list1_usd, created_at) VALUES ('Blusa', 20.0, 'x')"));
    ASSERT_TRUE(c.execute("INSERT INTO product_variants (product_id, sku, size, color, stock) "
                          "VALUES (1, 'B-M', 'M', 'Rojo', 4)"));
    ASSERT_TRUE(c.execute("INSERT INTO cash_registers (opened_by, opened_at) VALUES (1, 'x')"));
    ASSERT_TRUE(c.execute("INSERT INTO sales (ticket_number, cash_register_id, cashier_id, tariff_applied, "
                          "bcv_rate_applied, subtotal_list1_usd, total_usd, total_bs, created_at) "
                          "VALUES ('CBX-1', 1, 1, 'list1_bcv', 45, 50, 50, 2250, 'x')"));
    ASSERT_TRUE(c.execute("INSERT INTO cashea_receivables (sync_uuid, sale_id, order_ref, financed_usd, "
                          "mdr_percent, expected_net_usd, created_at) VALUES ('u1', 1, 'ORD', 50, 6, 47, 'x')"));
  }

  // Sets the session user directly with no PIN check. User 1 "Ana" gets the given role.
  void login(UserRole role) { session_.set_current_user(ActiveUser{1, "Ana", role, false, 0.0}); }
  // A new Dispatcher is built for every call over the same store, session and forwarder, so a
  // login between calls applies to the next call.
  CommandReply call(std::string_view name, const Json& args = Json::object()) {
    return Dispatcher(CommandContext{*db_, session_, forwarder_}).invoke(name, args);
  }
  // Returns the result exactly as the page receives it, as JSON text. If the command fails, the
  // test records a failure that shows the error.
  std::string ok(std::string_view name, const Json& args = Json::object()) {
    auto r = call(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.result_json;
  }
  // The mirror of ok: expects a failure and returns its error text.
  std::string err(std::string_view name, const Json& args = Json::object()) {
    auto r = call(name, args);
    EXPECT_FALSE(r.ok) << name << " answered " << r.result_json;
    return r.error;
  }

  // Adds layaway rows to audit rows, so 0 means the command wrote neither a layaway nor an audit
  // entry.
  std::int64_t count_rows() {
    auto lock = db_->lock();
    return testing::query_count(lock->conn(), "SELECT (SELECT COUNT(*) FROM layaways) + "
                                               "(SELECT COUNT(*) FROM app_audit_log)");
  }

  // A valid create request: 2 units of variant 1 at 20 USD each, a 40 USD total, with a 10 USD
  // cash deposit. The keys are snake_case.
  static Json layaway_req() {
    return {{"customer_name", "Ana"},  {"customer_phone", ""},         {"variant_id", 1},
            {"qty", 2},                {"initial_method", "efectivo_usd"}, {"initial_currency", "USD"},
            {"initial_amount_original", 10.0}, {"reference_code", ""}};
  }

  // dir_ is built before env_ points LOCALAPPDATA at it. Members are destroyed in reverse order,
  // so the variable is restored before the folder is removed.
  testing::TempDir dir_;
  testing::ScopedEnv env_{"LOCALAPPDATA", dir_.path().string()};
  std::unique_ptr<DbState> db_;
  SessionState session_;
  UnavailableForwarder forwarder_;
};

// With nobody logged in, every command answers kLoginFirst. A cashier may not settle receivables
// and a seller may not add payments. Both are refused with kDenied even though their arguments
// name no real layaway, so the role guard runs before any lookup.
TEST_F(LayawayCommandsTest, GuardsComeFirst) {
  for (const char* name : {"list_layaways", "list_cashea_receivables"}) EXPECT_EQ(err(name), kLoginFirst);
  EXPECT_EQ(err("create_layaway", {{"req", layaway_req()}}), kLoginFirst);
  login(UserRole::cashier);
  EXPECT_EQ(err("settle_cashea_receivable", {{"id", 1}, {"settlementNote", ""}}), kDenied);
  login(UserRole::seller);
  EXPECT_EQ(err("add_layaway_payment", {{"req", {{"layaway_id", 1}, {"method", "x"}, {"currency", "USD"},
                                                  {"amount_original", 1.0}, {"reference_code", ""}}}}),
            kDenied);
  EXPECT_EQ(ok("list_layaways"), "[]");
}

TEST_F(LayawayCommandsTest, LayawayRoundTripAsThePageSeesIt) {
  login(UserRole::cashier);
  // Json() is null rather than an object, and a command that takes no arguments still accepts it.
  EXPECT_EQ(ok("list_layaways", Json()), "[]") << "no argument object at all is valid";
  EXPECT_EQ(ok("create_layaway", {{"req", layaway_req()}}), "1");
  // The page may send req as an array in declared field order: layaway_id, method, currency,
  // amount_original, reference_code. Paying 30 on top of the 10 deposit reaches the 40 total, so
  // remaining becomes 0 and the status becomes completed.
  EXPECT_EQ(ok("add_layaway_payment", {{"req", Json::array({1, "efectivo_usd", "USD", 30.0, "R"})}}), "null");
  Json list = Json::parse(ok("list_layaways"));
  ASSERT_EQ(list.size(), 1u);
  // Compared as a prefix because created_at holds the creation time. rfind(prefix, 0) == 0 is a
  // starts-with check.
  const std::string kPrefix =
      R"j([{"id":1,"customer_name":"Ana","customer_phone":"","variant_id":1,"product_label":"Blusa (M/Rojo)",)j"
      R"j("qty":2,"total_usd":40.0,"paid_usd":40.0,"remaining_usd":0.0,"status":"completed","created_at":")j";
  EXPECT_EQ(ok("list_layaways").rfind(kPrefix, 0), 0u) << "fields in declared order";
  EXPECT_EQ(list[0]["status"], "completed");
  EXPECT_EQ(list[0]["product_label"], "Blusa (M/Rojo)");

  // A layaway that is fully paid refuses any further payment.
  EXPECT_EQ(err("add_layaway_payment", {{"req", Json::array({1, "efectivo_usd", "USD", 1.0, ""})}}),
            "Este apartado ya está completado o cancelado.");
  // A req object with missing fields fails while decoding, and the error begins with the argument
  // name.
  EXPECT_EQ(err("create_layaway", {{"req", {{"customer_name", "Ana"}}}}).rfind("invalid args `req`", 0), 0u);
}

// An amount past the bound, as the page's JSON can carry it, is refused
// before anything is written.
TEST_F(LayawayCommandsTest, AmountPastTheBoundIsRefused) {
  login(UserRole::cashier);
  Json req = layaway_req();
  // 1e308 is a valid JSON number. It is refused with the bound message, and count_rows shows that
  // no layaway or audit row was written.
  req["initial_amount_original"] = 1e308;
  EXPECT_EQ(err("create_layaway", {{"req", req}}), "El monto del abono supera el máximo permitido.");
  EXPECT_EQ(count_rows(), 0);
  req["initial_amount_original"] = 10.0;
  EXPECT_EQ(ok("create_layaway", {{"req", req}}), "1");
  // The same bound applies to a payment in VES.
  EXPECT_EQ(err("add_layaway_payment", {{"req", Json::array({1, "efectivo_bs", "VES", 1e300, ""})}}),
            "El monto del abono supera el máximo permitido.");
}

TEST_F(LayawayCommandsTest, SettlementThroughTheCommand) {
  // A supervisor may settle. An unknown id fails with the not-found text, the note is stored
  // trimmed, and the list brings in the ticket number from sale 1.
  login(UserRole::supervisor);
  EXPECT_EQ(err("settle_cashea_receivable", {{"id", 99}, {"settlementNote", "x"}}), "Cuenta por cobrar no encontrada.");
  EXPECT_EQ(ok("settle_cashea_receivable", {{"id", 1}, {"settlementNote", " ok "}}), "null");
  Json list = Json::parse(ok("list_cashea_receivables"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["status"], "settled");
  EXPECT_EQ(list[0]["settlement_note"], "ok");
  EXPECT_EQ(list[0]["ticket_number"], "CBX-1");
}

// The main register as a secondary register reaches it: records what was
// sent and answers with canned replies.
class CannedMainRegister : public Forwarder {
 public:
  // Ignores the config and the session. It appends " (no session)" only when needs_session is
  // false, and every expected entry below lacks that suffix. Methods with no canned reply fail
  // with "sin respuesta".
  Outcome<Json> forward(const LocalNetworkConfig&, SessionState&, std::string_view method, const Json& params,
                        bool needs_session) override {
    sent.push_back(std::string(method) + " " + params.dump() + (needs_session ? "" : " (no session)"));
    auto it = replies.find(std::string(method));
    if (it == replies.end()) return fail("sin respuesta");
    return it->second;
  }
  std::vector<std::string> sent;
  std::map<std::string, Json> replies;
};

TEST_F(LayawayCommandsTest, SecondaryRegisterForwardsWithSnakeCaseParams) {
  LocalNetworkConfig cfg = default_network_config();
  // Client-terminal mode in the test's own LOCALAPPDATA makes the dispatcher send commands through
  // the forwarder instead of running them on this store.
  cfg.mode = NetworkMode::client_terminal;
  cfg.server_host = "192.168.1.20";
  ASSERT_TRUE(write_local_network_config_json(cfg));
  login(UserRole::owner);
  CannedMainRegister main;
  // Replies take the main register's result types: an integer id for create, and null for payment
  // and settlement.
  main.replies["create_layaway"] = 7;
  main.replies["add_layaway_payment"] = nullptr;
  main.replies["settle_cashea_receivable"] = nullptr;
  // The canned object lists its keys alphabetically. The terminal re-emits them in declared field
  // order, as the list_layaways check below shows.
  main.replies["list_layaways"] = Json::array({{{"created_at", "t"}, {"customer_name", "Ana"}, {"customer_phone", ""},
                                                {"id", 3}, {"paid_usd", 5.0}, {"product_label", "Blusa (M/Rojo)"},
                                                {"qty", 1}, {"remaining_usd", 15.0}, {"status", "active"},
                                                {"total_usd", 20.0}, {"variant_id", 1}}});
  // A receivable given as an array in field order is read positionally and sent on to the page as
  // a named object.
  main.replies["list_cashea_receivables"] = Json::array({{1, 2, "CBX", "O", 1.0, 6.0, 0.94, "pending", nullptr, "", "t"}});
  Dispatcher terminal(CommandContext{*db_, session_, main});
  auto run = [&](std::string_view name, const Json& args = Json::object()) {
    auto r = terminal.invoke(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.result_json;
  };

  EXPECT_EQ(run("create_layaway", {{"req", layaway_req()}}), "7");
  // The page's positional array is forwarded as a named req object, as the sent list shows.
  EXPECT_EQ(run("add_layaway_payment", {{"req", Json::array({3, "pago_movil", "VES", 100.0, "1234"})}}), "null");
  EXPECT_EQ(run("settle_cashea_receivable", {{"id", 2}, {"settlementNote", "n"}}), "null");
  EXPECT_EQ(run("list_layaways"),
            R"j([{"id":3,"customer_name":"Ana","customer_phone":"","variant_id":1,"product_label":"Blusa (M/Rojo)",)j"
            R"j("qty":1,"total_usd":20.0,"paid_usd":5.0,"remaining_usd":15.0,"status":"active","created_at":"t"}])j");
  EXPECT_EQ(run("list_cashea_receivables"),
            R"j([{"id":1,"sale_id":2,"ticket_number":"CBX","order_ref":"O","financed_usd":1.0,"mdr_percent":6.0,)j"
            R"j("expected_net_usd":0.94,"status":"pending","settled_at":null,"settlement_note":"","created_at":"t"}])j");
  // Forwarded params come out with alphabetical keys. settlementNote becomes settlement_note, and
  // the list commands send an empty object.
  EXPECT_EQ(main.sent,
            (std::vector<std::string>{
                R"j(create_layaway {"req":{"customer_name":"Ana","customer_phone":"","initial_amount_original":10.0,)j"
                R"j("initial_currency":"USD","initial_method":"efectivo_usd","qty":2,"reference_code":"","variant_id":1}})j",
                R"j(add_layaway_payment {"req":{"amount_original":100.0,"currency":"VES","layaway_id":3,)j"
                R"j("method":"pago_movil","reference_code":"1234"}})j",
                R"j(settle_cashea_receivable {"id":2,"settlement_note":"n"})j",
                "list_layaways {}",
                "list_cashea_receivables {}",
            }));
  EXPECT_EQ(count_rows(), 0) << "nothing is written on the secondary register";

  // Reply types the terminal cannot read become "Error de formato RPC (command): " plus the
  // decoder message. A string id fails here, and so does a layaway missing all but its id.
  main.replies["create_layaway"] = "7";
  main.replies["list_layaways"] = Json::array({{{"id", 3}}});
  EXPECT_EQ(terminal.invoke("create_layaway", {{"req", layaway_req()}}).error,
            "Error de formato RPC (create_layaway): invalid type: string \"7\", expected i64");
  EXPECT_EQ(terminal.invoke("list_layaways", Json::object()).error.rfind("Error de formato RPC (list_layaways): ", 0),
            0u);
  // With no canned reply, forward's failure text reaches the page unchanged.
  main.replies.erase("list_cashea_receivables");
  EXPECT_EQ(terminal.invoke("list_cashea_receivables", Json::object()).error, "sin respuesta");
}

}  // namespace
}  // namespace carbunex
