// The main register's RPC methods through the real server on 127.0.0.1:
// the public methods, PIN login and its token, the token check against the
// account as stored now, logout and restart, the per-peer login limit,
// the params' error texts, the calling terminal, a retried sale stored once,
// and a method table in which every method answers.
#include "network/lan_rpc_dispatcher.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "network/lan_rpc_methods.h"
#include "network/lan_test_support.h"

namespace carbunex {
namespace {

using testing::kOwnerPin;
using testing::kSeedPin;
using testing::LanServerTest;

// The expected error texts, compared whole: kLoginFirst answers a call that sends no token at all,
// kExpired a token the server does not hold, and kDenied a role check that fails.
constexpr const char* kLoginFirst = "Debe iniciar sesión con su PIN.";
constexpr const char* kExpired = "Sesión expirada o servidor reiniciado. Ingrese su PIN nuevamente.";
constexpr const char* kDenied = "Permiso denegado: su rol actual no tiene autorización para esta acción.";

// Runs each test against a live server from LanServerTest and adds helpers that seed stock, count
// rows and build sale params.
class LanRpcTest : public LanServerTest {
 protected:
  // Inserts a product and one variant of it (size M, color Azul) with the given stock, and returns
  // the variant's id, not the product's, because sales and stock queries refer to variants.
  std::int64_t seed_garment(const std::string& name, double price, std::int64_t stock) {
    auto lock = db_->lock();
    const Connection& c = lock->conn();
    EXPECT_TRUE(c.execute("INSERT INTO products (name, price_list1_usd, created_at) VALUES (?1, ?2, 't')",
                          {name, price}));
    // The product's rowid is read under the same lock as its insert and then becomes the variant's
    // product_id.
    std::int64_t product = c.last_insert_rowid();
    EXPECT_TRUE(c.execute("INSERT INTO product_variants (product_id, sku, size, color, stock) "
                          "VALUES (?1, ?2, 'M', 'Azul', ?3)",
                          {product, name + "-M", stock}));
    // Returns the variant rowid that sale() takes as variant_id, e.g. the shirt whose stock goes
    // from 5 to 4 after one sale.
    return c.last_insert_rowid();
  }
  // Runs a one-value query under the database lock and returns -1 when it yields nothing, so a
  // failed query never matches an expected count such as 0 or 1.
  std::int64_t count(const std::string& sql) {
    auto lock = db_->lock();
    return lock->conn().query_int(sql).value_or(-1);
  }
  // Builds create_sale params: one unit of `variant`, one cash USD payment of `paid`, and no
  // change, all nested under "req".
  static Json sale(std::int64_t variant, double paid, const Json& request_uuid) {
    Json req{{"items", Json::array({{{"variant_id", variant}, {"qty", 1}}})},
             {"payments", Json::array({{{"method", "efectivo_usd"},
                                        {"currency", "USD"},
                                        {"amount_original", paid},
                                        {"reference_code", ""},
                                        {"note_serial", ""}}})},
             {"requested_change_usd", 0.0},
             {"change_method_bs", "efectivo_bs"},
             {"seller_id", nullptr},
             {"customer_name", "Ana"},
             {"customer_doc", ""},
             {"cashea_order_ref", nullptr}};
    // A null request_uuid leaves the key out entirely rather than sending null, which is how a
    // register that sends no id calls.
    if (!request_uuid.is_null()) req["request_uuid"] = request_uuid;
    return Json{{"req", req}};
  }
};

// Calls without a token reach only the two public methods; every other name, known or not, gets
// the token check's refusal.
TEST_F(LanRpcTest, PublicMethodsNeedNoTokenAndTheRestDo) {
  EXPECT_TRUE(ok("list_users_public").is_array());
  EXPECT_TRUE(ok("get_store_settings").contains("store_name"));
  // A name that matches nothing gets the token check's text first.
  for (const char* method : {"get_next_sku", "no_such_method", "LIST_USERS_PUBLIC", " list_users_public"}) {
    SCOPED_TRACE(method);
    // Upper case and a leading blank make a name that is not public, so these get kLoginFirst
    // rather than an unknown-method text.
    EXPECT_EQ(err(method), kLoginFirst);
  }
  // An empty token counts as sent, so it is looked up and not found: kExpired, not kLoginFirst.
  EXPECT_EQ(err("get_next_sku", Json::object(), std::string()), kExpired) << "an empty token is never found";
}

TEST_F(LanRpcTest, LoginIssuesATokenThatGuardsTheOtherMethodsUntilLogout) {
  Json login = ok("login_with_pin", {{"user_id", owner_id()}, {"pin", kSeedPin}});
  std::string token = login["token"];
  // The token is 32 lowercase hex digits.
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
  EXPECT_EQ(login["user"]["role"], "owner");
  EXPECT_EQ(login["user"]["must_change_pin"], true);
  // The user's keys come sorted, like every object of a result.
  std::vector<std::string> keys;
  for (const auto& [k, v] : login["user"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"commission_pct", "full_name", "id", "must_change_pin", "role"}));

  // Until the seed PIN is changed, the new session is refused every method other than the PIN
  // change.
  EXPECT_EQ(err("get_next_sku", Json::object(), token), "Debe cambiar su PIN antes de continuar.");
  // The same token stays valid across the change, and the reply reports the flag cleared.
  Json changed = ok("change_my_pin", {{"current_pin", kSeedPin}, {"new_pin", kOwnerPin}}, token);
  EXPECT_EQ(changed["must_change_pin"], false);
  EXPECT_TRUE(ok("get_next_sku", Json::object(), token).is_string());
  // With a valid token, an unknown name is reported with the name itself; matching is
  // case-sensitive, as the next call shows.
  EXPECT_EQ(err("no_such_method", Json::object(), token), "Método RPC desconocido: no_such_method");
  EXPECT_EQ(err("Get_Next_Sku", Json::object(), token), "Método RPC desconocido: Get_Next_Sku");

  // Two logins of one user hold two sessions.
  std::string second = ok("login_with_pin", {{"user_id", owner_id()}, {"pin", kOwnerPin}})["token"];
  EXPECT_NE(second, token);
  // Logout ends only the session of the token it is given; `second` keeps working afterwards.
  EXPECT_TRUE(ok("logout_user", Json::object(), token).is_null());
  EXPECT_EQ(err("get_next_sku", Json::object(), token), kExpired);
  EXPECT_TRUE(ok("logout_user", Json::object(), token).is_null()) << "a second logout still answers null";
  EXPECT_TRUE(ok("logout_user").is_null()) << "a logout without a token too";
  EXPECT_TRUE(ok("get_next_sku", Json::object(), second).is_string());
}

TEST_F(LanRpcTest, LoginRefusalsComeFromTheLoginBody) {
  std::string owner = owner_token();
  // A save_user call with a null id creates the account, and its result is the new user's id.
  Json id = ok("save_user",
               {{"input",
                 {{"id", nullptr}, {"full_name", "Vendedor"}, {"role", "seller"}, {"pin", "1357"},
                  {"commission_pct", 5.0}, {"active", true}}}},
               owner);
  const std::int64_t seller = id.get<std::int64_t>();
  // Each refusal keeps the login body's own text, even though the first one comes from a wrong
  // PIN.
  EXPECT_EQ(err("login_with_pin", {{"user_id", owner_id()}, {"pin", "0000"}}), "PIN incorrecto.");
  // A seller is refused even with the right PIN: sellers are picked at the till for commissions
  // only.
  EXPECT_EQ(err("login_with_pin", {{"user_id", seller}, {"pin", "1357"}}),
            "Los vendedores de piso se seleccionan en caja para comisiones y no inician sesión como cajeros.");
  EXPECT_EQ(err("login_with_pin", {{"user_id", 9999}, {"pin", "1357"}}), "Usuario no encontrado.");
  // None of the three refusals opened a session; the one in the table is from owner_token().
  EXPECT_EQ(server_->state().sessions.size(), 1u) << "only the owner's session";
}

TEST_F(LanRpcTest, ASavedAccountReachesItsSessionsAtOnce) {
  std::string owner = owner_token();
  // staff() returns the new user's id, PIN and a logged-in token.
  auto sup = staff(owner, "Sara Supervisora", "supervisor", "4242");
  const std::int64_t sup_id = sup.id;
  const std::string sup_token = sup.token;
  // A second session of the same account, used to check that deactivation ends every session of
  // that user.
  std::string sup_second = ok("login_with_pin", {{"user_id", sup_id}, {"pin", sup.pin}})["token"];
  EXPECT_TRUE(ok("list_all_open_registers", Json::object(), sup_token).is_array());

  // Saves the supervisor through the owner with only the role and active flag varying; every other
  // field stays fixed.
  auto save = [&](const std::string& role, bool active) {
    ok("save_user",
       {{"input",
         {{"id", sup_id}, {"full_name", "Sara Supervisora"}, {"role", role}, {"pin", nullptr},
          {"commission_pct", 0.0}, {"active", active}}}},
       owner);
  };
  // Demoted: the next call already acts with the new role.
  save("cashier", true);
  // The old token now acts as a cashier: the role is read from the stored account on each call,
  // not from the login.
  EXPECT_EQ(err("list_all_open_registers", Json::object(), sup_token), kDenied);
  // The dashboard remains open to a cashier, so the session itself is still alive.
  EXPECT_TRUE(ok("get_dashboard_summary", Json::object(), sup_token).is_object());
  // Deactivated: both sessions end, and stay ended when the account returns.
  save("cashier", false);
  // Deactivation ends both sessions at once.
  EXPECT_EQ(err("get_dashboard_summary", Json::object(), sup_token), kExpired);
  EXPECT_EQ(err("get_dashboard_summary", Json::object(), sup_second), kExpired);
  save("cashier", true);
  // Reactivating does not bring an ended token back; a new login would be needed.
  EXPECT_EQ(err("get_dashboard_summary", Json::object(), sup_token), kExpired);
  EXPECT_TRUE(ok("get_dashboard_summary", Json::object(), owner).is_object()) << "other users keep theirs";
}

TEST_F(LanRpcTest, ARestartEndsEverySession) {
  std::string owner = owner_token();
  // A new server replaces the old state, so tokens from before are no longer held.
  start_server(testing::kTestPairingKey);
  EXPECT_EQ(err("get_next_sku", Json::object(), owner), kExpired);
  // A fresh login right after the restart works as usual.
  std::string fresh = ok("login_with_pin", {{"user_id", owner_id()}, {"pin", kOwnerPin}})["token"];
  EXPECT_TRUE(ok("get_next_sku", Json::object(), fresh).is_string());
}

TEST_F(LanRpcTest, FailedLoginsFromOnePeerHoldItOffForEveryUser) {
  std::string owner = owner_token();
  std::vector<Staff> users;
  // Four cashiers who share one PIN; the fourth never fails a login.
  for (const char* name : {"Ana", "Beto", "Carla", "Dora"}) users.push_back(staff(owner, name, "cashier", "1111"));
  // Fewer than each user's own limit, but ten in a row from this peer.
  for (int i = 0; i < PeerThrottle::kMaxFailures; ++i) {
    // Failures rotate over the first three users, so no single user reaches kMaxFailures on their
    // own.
    err("login_with_pin", {{"user_id", users[i % 3].id}, {"pin", "0000"}});
  }
  // The fourth user's right PIN is refused too: the count is kept per peer and covers every user.
  EXPECT_EQ(err("login_with_pin", {{"user_id", users[3].id}, {"pin", users[3].pin}}), kTooManyAttemptsText);
}

TEST_F(LanRpcTest, ResumeHostSessionAnswersOnlyThisMachineAndOnlyStoreWideRoles) {
  std::string owner = owner_token();
  const std::int64_t cashier = staff(owner, "Ana Cajera", "cashier", "1111").id;
  LanServerState& state = server_->state();
  auto resume = [&](const Json& params, const std::string& peer) {
    // Calls the dispatcher directly with a chosen peer string, so a call from another machine can
    // be imitated without a socket.
    return dispatch_rpc(state, RpcRequestEnvelope{"resume_host_session", params, "", std::nullopt}, peer);
  };
  struct Case {
    const char* name;
    Json params;
    const char* peer;
    std::optional<std::string> error;  // none: a token comes back
  };
  // Another machine is refused before params are read, so even the non-object "x" gets the
  // local-only text; from loopback, only the owner here gets a token.
  const Case cases[] = {
      {"another machine, even with bad params", "x", "192.168.1.9:4000", kRpcLocalOnlyText},
      {"owner from this machine", {{"user_id", owner_id()}}, "127.0.0.1:4000", std::nullopt},
      {"cashier from this machine", {{"user_id", cashier}}, "127.0.0.1:4000", std::string(kDenied)},
      {"no such user", {{"user_id", 9999}}, "127.0.0.1:4000", std::string("Usuario no encontrado")},
      {"no user id", Json::object(), "127.0.0.1:4000", std::string("Parámetro faltante 'user_id'")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = resume(c.params, c.peer);
    if (c.error) {
      EXPECT_FALSE(r);
      // The error is read only when the call failed, so a wrongly successful case is not
      // dereferenced as an error.
      if (!r) {
        EXPECT_EQ(r.error(), *c.error);
      }
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ((*r)["user"]["id"], owner_id());
      // The token from resume works like a login token on another method.
      EXPECT_TRUE(ok("get_next_sku", Json::object(), (*r)["token"].get<std::string>()).is_string());
    }
  }
}

TEST_F(LanRpcTest, ParamsAreReadInOrderWithThePartsTexts) {
  std::string owner = owner_token();
  struct Case {
    const char* method;
    Json params;
    std::string error;
  };
  // Params are checked in order and the first problem is reported: a missing key before the next;
  // 7.0 and "7" are not integers; null or array params count as missing; 2147483648 does not fit
  // 32 bits; an explicit null is invalid, not missing.
  const Case cases[] = {
      {"login_with_pin", Json::object(), "Parámetro faltante 'user_id'"},
      {"login_with_pin", {{"user_id", owner_id()}}, "Parámetro faltante 'pin'"},
      {"login_with_pin", {{"user_id", 7.0}, {"pin", "1"}}, "Parámetro inválido 'user_id': "},
      {"login_with_pin", {{"user_id", "7"}, {"pin", "1"}}, "Parámetro inválido 'user_id': "},
      {"get_commissions_report", nullptr, "Parámetro faltante 'date_from'"},
      {"get_commissions_report", Json::array({"2026-01-01", "2026-01-31"}), "Parámetro faltante 'date_from'"},
      {"get_commissions_report", {{"date_from", "2026-01-01"}}, "Parámetro faltante 'date_to'"},
      {"adjust_variant_stock",
       {{"variant_id", 1}, {"qty_delta", 2147483648LL}},
       "Parámetro inválido 'qty_delta': "},
      {"void_sale", {{"sale_id", nullptr}, {"reason", "x"}}, "Parámetro inválido 'sale_id': "},
      {"create_sale", {{"req", "venta"}}, "Parámetro inválido 'req': "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.params.dump());
    std::string e = err(c.method, c.params, owner);
    // Only the prefix is compared, because the reader appends its own detail after the colon.
    EXPECT_EQ(e.substr(0, c.error.size()), c.error) << e;
    // An expected text ending in a blank marks a case whose detail must follow, so the reply has
    // to be longer than the prefix.
    if (c.error.back() == ' ') {
      EXPECT_GT(e.size(), c.error.size()) << "the reader's detail follows";
    }
  }
}

TEST_F(LanRpcTest, OptionalParamsOfAnotherShapeCountAsNotGiven) {
  std::string owner = owner_token();
  // Each optional param of the wrong type or shape is treated as not given, so the call still
  // succeeds instead of failing on it.
  const std::pair<const char*, Json> cases[] = {
      {"generate_next_ean13", {{"exclude_codes", "7590000000001"}}},
      {"generate_next_ean13", {{"exclude_codes", Json::array({1, 2})}}},
      {"list_recent_sales", {{"limit", "10"}}},
      {"get_kardex", {{"limit", 2.5}}},
      {"list_expenses", {{"date_from", 5}, {"category", true}}},
      {"get_merchandise_entries", Json::object()},
  };
  for (const auto& [method, params] : cases) {
    SCOPED_TRACE(std::string(method) + " " + params.dump());
    ok(method, params, owner);
  }
}

TEST_F(LanRpcTest, TheLabelMethodChecksTheRoleBeforeItsItems) {
  std::string owner = owner_token();
  const std::string token = staff(owner, "Ana Cajera", "cashier", "1111").token;
  // A non-list value and an empty list both get kDenied, which shows that the role is checked
  // before the items are read.
  for (const Json& items : {Json("no es una lista"), Json::array()}) {
    EXPECT_EQ(err("get_label_print_bundle", {{"items", items}}, token), kDenied);
  }
}

TEST_F(LanRpcTest, TheCallingTerminalNamesTheRegister) {
  std::string owner = owner_token();
  // Blanks around the name are trimmed, and an empty or all-blank name becomes "Caja Principal".
  const std::pair<const char*, const char*> cases[] = {
      {"  Caja #2\t", "Caja #2"}, {"", "Caja Principal"}, {"   ", "Caja Principal"}, {"Caja #3", "Caja #3"}};
  for (auto [sent, stored] : cases) {
    SCOPED_TRACE(std::string("'") + sent + "'");
    // "   " maps to the same register that "" opened just before, so it only looks that register
    // up.
    if (std::string(sent) != "   ") {
      Json opened = ok("open_register", {{"opening_usd", 10}, {"opening_bs", 0}}, owner, sent);
      EXPECT_EQ(opened["terminal_name"], stored);
    }
    EXPECT_EQ(ok("get_active_register", Json::object(), owner, sent)["terminal_name"], stored);
  }
  // A terminal with no open register gets null.
  EXPECT_TRUE(ok("get_active_register", Json::object(), owner, "Caja #9").is_null());
}

TEST_F(LanRpcTest, ARetriedSaleIsStoredOnce) {
  std::string owner = owner_token();
  ok("update_bcv_rate", {{"rate", 36.5}}, owner);
  // Five in stock, so each sale below takes one.
  std::int64_t shirt = seed_garment("Camisa", 10.0, 5);
  ok("open_register", {{"opening_usd", 0}, {"opening_bs", 0}}, owner, "Caja #2");

  // The first reply was lost on the way back: the register sends it again.
  Json cart = sale(shirt, 10.0, "6a1f0c3e-2b4d-4e8f-9a0b-1c2d3e4f5a6b");
  // The same cart with the same request_uuid sent twice returns the first reply again and stores
  // one sale; stock goes from 5 to 4, not 3.
  Json first = ok("create_sale", cart, owner, "Caja #2");
  Json again = ok("create_sale", cart, owner, "Caja #2");
  EXPECT_EQ(again, first);
  EXPECT_EQ(first["terminal_name"], "Caja #2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales"), 1);
  EXPECT_EQ(count("SELECT stock FROM product_variants WHERE id = " + std::to_string(shirt)), 4);

  // A register that sends no id keeps working: each call is a sale.
  ok("create_sale", sale(shirt, 10.0, nullptr), owner, "Caja #2");
  ok("create_sale", sale(shirt, 10.0, nullptr), owner, "Caja #2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales"), 3);
  // A terminal with no open shift is refused, and its name appears in the text.
  EXPECT_EQ(err("create_sale", sale(shirt, 10.0, nullptr), owner, "Caja #7"),
            "No hay turno de caja abierto en Caja #7. Abra la caja antes de cobrar.");
}

// The methods a secondary register may call, as the registers' side sends
// them: the table built from the command descriptors serves exactly these.
TEST(LanRpcMethods, TheTableServesEveryMethodOfTheRegistersContract) {
  const std::set<std::string> expected = {
      "list_users_public", "get_store_settings", "change_my_pin", "save_user", "update_store_settings",
      "update_bcv_rate", "get_next_sku", "generate_next_ean13", "assign_missing_barcodes",
      "list_products_with_variants", "save_product_with_variants", "adjust_variant_stock",
      "record_merchandise_entry", "get_merchandise_entries", "get_kardex", "list_categories", "create_category",
      "delete_category", "bulk_import_products", "match_bulk_import_rows", "list_expenses", "create_expense", "delete_expense",
      "get_active_register", "list_all_open_registers", "open_register", "submit_blind_close",
      "list_closed_registers", "get_commissions_report", "get_dashboard_summary", "preview_sale_totals",
      "create_sale", "list_recent_sales", "void_sale", "process_size_exchange", "list_cashea_receivables",
      "settle_cashea_receivable", "list_layaways", "create_layaway", "add_layaway_payment", "get_sales_analytics",
      "get_sale_ticket_bundle", "get_cash_audit_bundle", "get_label_print_bundle"};
  std::set<std::string> served;
  for (const auto& m : rpc_methods()) {
    // insert reports false for a name already present, which catches a method listed twice.
    EXPECT_TRUE(served.insert(std::string(m.name)).second) << "served twice: " << m.name;
  }
  // Comparing the whole set catches both an extra method and a missing one.
  EXPECT_EQ(served, expected);
  for (const char* pub : {"list_users_public", "get_store_settings"}) {
    // ASSERT stops the test before the next line can dereference a null pointer.
    ASSERT_NE(find_rpc_method(pub), nullptr);
    EXPECT_TRUE(find_rpc_method(pub)->public_method()) << pub;
  }
}

// Each method, called by the owner with empty params, reaches its own
// reader or body: none is unknown, forwarded again or left unbuilt.
TEST_F(LanRpcTest, EveryMethodOfTheTableAnswers) {
  std::string owner = owner_token();
  for (const auto& m : rpc_methods()) {
    SCOPED_TRACE(std::string(m.name));
    // rpc returns the raw envelope without asserting success, so failures can be inspected.
    auto reply = rpc(std::string(m.name), Json::object(), owner);
    ASSERT_TRUE(reply.is_object());
    // A failure must come from the method's own reader or body, not from a lookup miss, an
    // internal error or a lost session.
    if (reply["ok"] == true) continue;
    std::string e = reply["error"];
    EXPECT_EQ(e.find("Método RPC desconocido"), std::string::npos) << e;
    EXPECT_EQ(e.find("Error interno"), std::string::npos) << e;
    EXPECT_NE(e, kExpired);
  }
}

}  // namespace
}  // namespace carbunex
