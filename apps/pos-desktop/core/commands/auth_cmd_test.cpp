// Session and user commands through the dispatcher, on a real store database
// with a real session state: login and logout, the must-change-PIN gate,
// role refusals, argument errors, the attempt limit, a saved role or active
// flag reaching the open session at once, the last owner, and the secondary
// register's paths while the main register cannot be reached.

#include "commands/auth_cmd.h"

#include <gtest/gtest.h>

#include "app/network_config.h"
#include "auth/login_throttle.h"
#include "auth/users.h"
#include "commands/dispatcher.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

// The guard's three refusals, compared word for word. kMustChange applies while the logged-in
// account must still replace its PIN. kDenied applies when the role lacks the command. kLoginFirst
// applies when there is no session user, including after the account was deactivated, as the
// role/active test shows.
constexpr const char* kMustChange = "Debe cambiar su PIN antes de continuar.";
constexpr const char* kDenied = "Permiso denegado: su rol actual no tiene autorización para esta acción.";
constexpr const char* kLoginFirst = "Debe iniciar sesión con su PIN antes de realizar esta acción.";

// Each test builds a fresh temp database, an empty SessionState and the UnavailableForwarder, then
// a Dispatcher over those three.
class AuthCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The login throttle is process-wide. It is reset here and again in TearDown so the
    // five-wrong-PIN test cannot leave the owner locked out for any other test.
    login_throttle().reset();
    db_ = testing::open_test_db(dir_);
    ASSERT_TRUE(db_);
    // The dispatcher is emplaced only after db_ is open, because CommandContext takes *db_.
    dispatcher_.emplace(CommandContext{*db_, session_, forwarder_});
    auto lock = db_->lock();
    // The seeded owner's id is read from the database. It is -1 when no owner row exists, which
    // makes every owner login fail visibly.
    owner_id_ = lock->conn().query_int("SELECT id FROM users WHERE role = 'owner'").value_or(-1);
  }
  void TearDown() override { login_throttle().reset(); }

  // An empty JSON object is what an argument-less command receives.
  CommandReply call(std::string_view name, const Json& args = Json::object()) { return dispatcher_->invoke(name, args); }
  // The result text of a call that must succeed.
  std::string ok(std::string_view name, const Json& args = Json::object()) {
    // EXPECT rather than ASSERT lets the test go on. On failure it still returns result_json, so a
    // later comparison fails too.
    auto r = call(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.result_json;
  }
  // The message of a call that must fail.
  std::string err(std::string_view name, const Json& args = Json::object()) {
    auto r = call(name, args);
    EXPECT_FALSE(r.ok) << name << " answered " << r.result_json;
    return r.error;
  }
  // Saves through save_user directly as the owner, bypassing the dispatcher and its guard. This
  // works with nobody logged in and with the owner's PIN still unchanged. The input is a new row
  // (no id) with the given name, role and PIN, commission 0.0, active true.
  std::int64_t add_user(const std::string& name, const std::string& role, const std::string& pin) {
    auto lock = db_->lock();
    auto id = save_user(Store{lock->conn(), system_clock()}, owner_id_, UserRole::owner,
                        {std::nullopt, name, role, pin, 0.0, true});
    EXPECT_TRUE(id) << id.error();
    return id.value_or(-1);
  }
  // Keys are camelCase (userId, pin). The argument-error test shows the dispatcher names missing
  // keys this way.
  Json login(std::int64_t id, const std::string& pin) { return Json{{"userId", id}, {"pin", pin}}; }
  // A save made by the owner elsewhere (another register), not by this
  // window's session.
  bool save_as_owner(const Json& args) {
    // Decodes the same "input" object the save_user command takes into SaveUserInput; an empty
    // error string means it decoded. It then saves with the owner's authority, leaving this
    // window's session untouched.
    SaveUserInput input;
    EXPECT_EQ(decode_field(args.at("input"), input), "");
    auto lock = db_->lock();
    auto id = save_user(Store{lock->conn(), system_clock()}, owner_id_, UserRole::owner, input);
    EXPECT_TRUE(id) << id.error();
    return id.has_value();
  }
  // Logs in with the seed PIN and replaces it, so must_change_pin clears and the guarded commands
  // let the owner through.
  void login_owner_with_new_pin() {
    ok("login_with_pin", login(owner_id_, "6318"));
    ok("change_my_pin", {{"currentPin", "6318"}, {"newPin", "2580"}});
  }

  testing::TempDir dir_;
  // Declared after dir_ because members initialise in order and this reads dir_.path(). It sends
  // the network config written by the secondary-register test into the temp folder.
  testing::ScopedEnv env_{"LOCALAPPDATA", dir_.path().string()};
  std::unique_ptr<DbState> db_;
  SessionState session_;
  // In the secondary-register test, every call that must reach the main register fails through
  // this forwarder with a non-empty message.
  UnavailableForwarder forwarder_;
  std::optional<Dispatcher> dispatcher_;
  std::int64_t owner_id_ = 0;
};

TEST_F(AuthCommandsTest, SeedPinLogsInAndLogoutEndsTheSession) {
  // With no session user, get_current_user answers JSON null, not an error.
  EXPECT_EQ(ok("get_current_user"), "null");
  const std::string owner = R"({"id":)" + std::to_string(owner_id_) +
                            R"(,"full_name":"Dueño / Administrador","role":"owner","must_change_pin":true,"commission_pct":0.0})";
  // The login reply and get_current_user give the same text, with must_change_pin true for the
  // seed PIN.
  EXPECT_EQ(ok("login_with_pin", login(owner_id_, "6318")), owner);
  EXPECT_EQ(ok("get_current_user"), owner);
  // A local login stores no auth token.
  EXPECT_FALSE(session_.auth_token());

  EXPECT_EQ(ok("logout_user"), "null");
  EXPECT_EQ(ok("get_current_user"), "null");
}

TEST_F(AuthCommandsTest, WrongPinLeavesTheSessionAsItWas) {
  const auto cashier = add_user("Cajera", "cashier", "1234");
  ok("login_with_pin", login(owner_id_, "6318"));
  // The token set by hand lets the test show that failed logins touch neither the user nor the
  // token.
  session_.set_auth_token("token-previo");

  EXPECT_EQ(err("login_with_pin", login(cashier, "4321")), "PIN incorrecto.");
  // An unknown id gets its own message, distinct from the wrong-PIN one; 9999 is assumed absent in
  // a fresh database.
  EXPECT_EQ(err("login_with_pin", login(9999, "1234")), "Usuario no encontrado.");
  ASSERT_TRUE(session_.current_user());
  EXPECT_EQ(session_.current_user()->id, owner_id_);
  EXPECT_EQ(session_.auth_token(), "token-previo");
}

TEST_F(AuthCommandsTest, LocalLoginDropsATokenLeftByAnEarlierLanSession) {
  session_.set_auth_token("de-la-caja-principal");
  // Unlike the failed logins above, a successful local login clears a leftover token.
  ok("login_with_pin", login(owner_id_, "6318"));
  EXPECT_FALSE(session_.auth_token());
}

TEST_F(AuthCommandsTest, MustChangePinGatesEveryGuardedCommandButPinChangeAndLogout) {
  ok("login_with_pin", login(owner_id_, "6318"));
  const Json user_input = {{"input", {{"full_name", "Ana"}, {"role", "cashier"}, {"commission_pct", 0}, {"active", true}}}};
  // The owner's role allows these commands, yet the must-change gate refuses them first.
  EXPECT_EQ(err("save_user", user_input), kMustChange);
  EXPECT_EQ(err("set_bcv_rate_manual", {{"rate", 36.5}}), kMustChange);
  EXPECT_EQ(err("fetch_bcv_rate_online"), kMustChange);
  EXPECT_NE(ok("get_store_settings"), "");  // unguarded commands still answer
  EXPECT_NE(ok("list_users_public"), "");

  // change_my_pin passes the gate but still checks the current PIN before replacing it.
  EXPECT_EQ(err("change_my_pin", {{"currentPin", "0000"}, {"newPin", "2580"}}), "El PIN actual no coincide.");
  std::string changed = ok("change_my_pin", {{"currentPin", "6318"}, {"newPin", "2580"}});
  EXPECT_EQ(Json::parse(changed)["must_change_pin"], false);
  EXPECT_EQ(Json::parse(ok("get_current_user"))["must_change_pin"], false);

  // save_user answers the new row's id as a bare JSON integer.
  auto id = Json::parse(ok("save_user", user_input));
  ASSERT_TRUE(id.is_number_integer());
  // The new employee starts on the default PIN and must replace it.
  auto list = OrderedJson::parse(ok("list_users_public"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].dump(), R"({"id":)" + id.dump() +
                                R"(,"full_name":"Ana","role":"cashier","commission_pct":0.0,"active":true,"must_change_pin":true})");

  ok("logout_user");
  // The new employee logs in with kDefaultUserPin and is held by the same gate as the seeded
  // owner.
  ok("login_with_pin", login(id.get<std::int64_t>(), kDefaultUserPin));
  EXPECT_EQ(err("set_bcv_rate_manual", {{"rate", 36.5}}), kMustChange);
  // logout_user passes the gate, so a gated user can still leave.
  EXPECT_EQ(ok("logout_user"), "null");
  EXPECT_FALSE(session_.current_user());
}

TEST_F(AuthCommandsTest, CashierIsRefusedAdministration) {
  const auto cashier = add_user("Cajero", "cashier", "1234");
  ok("login_with_pin", login(cashier, "1234"));
  const Json user_input = {{"input", {{"full_name", "X"}, {"role", "seller"}, {"commission_pct", 1}, {"active", true}}}};
  EXPECT_EQ(err("save_user", user_input), kDenied);
  auto settings = Json::parse(ok("get_store_settings"));
  // The settings are sent back unchanged, so the refusal comes from the role alone, not from the
  // input.
  EXPECT_EQ(err("update_store_settings", {{"input", settings}}), kDenied);
  // The reply is the stored rate as a JSON number.
  EXPECT_EQ(ok("set_bcv_rate_manual", {{"rate", 36.5}}), "36.5");  // the rate is counter work
}

TEST_F(AuthCommandsTest, SupervisorCannotTouchOwnerAccounts) {
  const auto sup = add_user("Supervisora", "supervisor", "1234");
  ok("login_with_pin", login(sup, "1234"));
  const char* owner_only = "Solo el Dueño puede crear o editar cuentas de Dueño.";
  EXPECT_EQ(err("save_user", {{"input", {{"full_name", "Nuevo"}, {"role", "owner"}, {"commission_pct", 0}, {"active", true}}}}),
            owner_only);
  // Editing an existing owner is refused even when the edit would demote and deactivate him.
  EXPECT_EQ(err("save_user", {{"input", {{"id", owner_id_}, {"full_name", "Ex"}, {"role", "cashier"}, {"commission_pct", 0},
                                          {"active", false}}}}),
            owner_only);
  // An id with no row gets the not-found message rather than the owner-only one.
  EXPECT_EQ(err("save_user", {{"input", {{"id", 777}, {"full_name", "Nadie"}, {"role", "cashier"}, {"commission_pct", 0},
                                          {"active", true}}}}),
            "Usuario no encontrado.");
}

TEST_F(AuthCommandsTest, NobodyLoggedIn) {
  const std::pair<const char*, Json> guarded[] = {
      {"change_my_pin", {{"currentPin", "1"}, {"newPin", "2222"}}},
      {"save_user", {{"input", {{"full_name", "A"}, {"role", "cashier"}, {"commission_pct", 0}, {"active", true}}}}},
      {"set_bcv_rate_manual", {{"rate", 36.5}}},
      {"fetch_bcv_rate_online", Json::object()},
  };
  // Every case carries valid arguments, so only the missing login can cause the refusal.
  for (const auto& [name, args] : guarded) EXPECT_EQ(err(name, args), kLoginFirst) << name;
  // list_users_public answers without a login; the single entry is the seeded owner.
  EXPECT_EQ(Json::parse(ok("list_users_public")).size(), 1u);
}

// Nobody is logged in here, yet each reply is an argument error, proving decoding runs before the
// guard.
TEST_F(AuthCommandsTest, ArgumentErrorsComeBeforeTheGuard) {
  EXPECT_EQ(err("login_with_pin", {{"pin", "6318"}}), "command login_with_pin missing required key userId");
  EXPECT_EQ(err("login_with_pin", {{"userId", "1"}, {"pin", "6318"}}),
            R"(invalid args `userId` for command `login_with_pin`: invalid type: string "1", expected i64)");
  // rfind(prefix, 0) == 0 checks that the message starts with the prefix. The float 1.0 is refused
  // for the integer id, and the number 6318 is refused for the string pin.
  EXPECT_EQ(err("login_with_pin", {{"userId", 1.0}, {"pin", "6318"}}).rfind("invalid args `userId`", 0), 0u);
  EXPECT_EQ(err("login_with_pin", {{"userId", owner_id_}, {"pin", 6318}}).rfind("invalid args `pin`", 0), 0u);
  // Inside "input", the missing field is named by its snake_case record name.
  EXPECT_EQ(err("save_user", {{"input", {{"full_name", "A"}, {"commission_pct", 0}, {"active", true}}}}),
            "invalid args `input` for command `save_user`: missing field `role`");
  EXPECT_EQ(err("change_my_pin", {{"currentPin", "6318"}}), "command change_my_pin missing required key newPin");
}

TEST_F(AuthCommandsTest, FiveWrongPinsRefuseEvenTheRightOne) {
  // Each of the five wrong attempts still gets the plain wrong-PIN message.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(err("login_with_pin", login(owner_id_, "1111")), "PIN incorrecto.") << i;
  // The sixth attempt is refused by the throttle before the PIN is checked, even though this PIN
  // is right.
  EXPECT_EQ(err("login_with_pin", login(owner_id_, "6318")),
            "Demasiados intentos fallidos. Espere 30 segundos e intente de nuevo.");
  EXPECT_FALSE(session_.current_user());
}

TEST_F(AuthCommandsTest, SecondaryRegisterWithoutItsMainRegister) {
  LocalNetworkConfig cfg = default_network_config();
  cfg.mode = NetworkMode::client_terminal;
  cfg.server_host = "192.168.1.20";
  // The config lands in the temp LOCALAPPDATA, so load_network_config reads client_terminal for
  // the rest of the test.
  ASSERT_TRUE(write_local_network_config_json(cfg));
  ASSERT_EQ(load_network_config().mode, NetworkMode::client_terminal);

  const std::string unreachable = err("login_with_pin", login(owner_id_, "6318"));
  EXPECT_FALSE(unreachable.empty());
  EXPECT_FALSE(session_.current_user());
  // list_users_public needs the main register in this mode and fails with the same message as the
  // login.
  EXPECT_EQ(err("list_users_public"), unreachable);

  // Logout ends the local session whatever the main register says.
  session_.set_current_user(ActiveUser{owner_id_, "Dueño", UserRole::owner, false, 0});
  session_.set_auth_token("remoto");
  EXPECT_EQ(ok("logout_user"), "null");
  EXPECT_FALSE(session_.current_user());
  EXPECT_FALSE(session_.auth_token());
}

// A saved role or active flag reaches open sessions at once: the guard's
// check reads the account's row under the body's lock on every request.
TEST_F(AuthCommandsTest, SavedRoleOrActiveFlagReachesTheOpenSession) {
  login_owner_with_new_pin();
  const auto sup = add_user("Supervisora", "supervisor", "1234");
  const auto cashier = add_user("Cajero", "cashier", "5678");
  auto edit = [](std::int64_t id, const char* name, const char* role, bool active) {
    return Json{{"input", {{"id", id}, {"full_name", name}, {"role", role}, {"commission_pct", 0}, {"active", active}}}};
  };

  // Demoted by the owner while logged in: refused at the next request.
  ok("logout_user");
  ok("login_with_pin", login(sup, "1234"));
  // The demotion is saved outside this session; nothing is told to the open session.
  ASSERT_TRUE(save_as_owner(edit(sup, "Supervisora", "cashier", true)));
  EXPECT_EQ(err("save_user", edit(cashier, "Cajero", "cashier", true)), kDenied);
  // The same session now passes only what a cashier may do.
  EXPECT_EQ(ok("set_bcv_rate_manual", {{"rate", 36.5}}), "36.5") << "still a cashier";

  // Deactivated while logged in: the session ends.
  ASSERT_TRUE(save_as_owner(edit(sup, "Supervisora", "cashier", false)));
  // Deactivation makes the guard end the session, so the refusal is the login one, not kDenied.
  EXPECT_EQ(err("set_bcv_rate_manual", {{"rate", 37}}), kLoginFirst);
  // The session stays cleared; the next line shows the refusal repeats rather than recovering.
  EXPECT_EQ(ok("get_current_user"), "null");
  EXPECT_EQ(err("set_bcv_rate_manual", {{"rate", 37}}), kLoginFirst);
}

// Editing one's own account shows in one's own session at once.
TEST_F(AuthCommandsTest, SelfEditUpdatesTheSession) {
  const auto sup = add_user("Supervisora", "supervisor", "1234");
  ok("login_with_pin", login(sup, "1234"));
  auto self = [&](const char* role, bool active) {
    return Json{{"input", {{"id", sup}, {"full_name", " Sonia "}, {"role", role}, {"commission_pct", 1.5}, {"active", active}}}};
  };
  // A self-edit answers the account's id. Demoting herself is accepted because she is still a
  // supervisor when she saves.
  EXPECT_EQ(ok("save_user", self("cashier", true)), std::to_string(sup));
  Json me = Json::parse(ok("get_current_user"));
  EXPECT_EQ(me["role"], "cashier");
  // The stored name is trimmed of surrounding spaces, and the session shows the stored value.
  EXPECT_EQ(me["full_name"], "Sonia");
  EXPECT_EQ(me["commission_pct"], 1.5);
  // The demotion already applies to her own session, so she can no longer save users, not even to
  // restore her old role.
  EXPECT_EQ(err("save_user", self("supervisor", true)), kDenied);

  // A supervisor who deactivates herself is logged out by the save.
  ok("logout_user");
  // The owner restores her supervisor role from outside this session, after she logged out.
  ASSERT_TRUE(save_as_owner(Json{{"input", {{"id", sup}, {"full_name", "Sonia"}, {"role", "supervisor"},
                                            {"commission_pct", 0}, {"active", true}}}}));
  ok("login_with_pin", login(sup, "1234"));
  // The self-deactivation is saved and answers her id; then the session is gone.
  EXPECT_EQ(ok("save_user", self("supervisor", false)), std::to_string(sup));
  EXPECT_EQ(ok("get_current_user"), "null");
}

TEST_F(AuthCommandsTest, TheOnlyOwnerCannotDemoteOrDeactivateHimself) {
  login_owner_with_new_pin();
  const char* last_owner = "No se puede quitar el rol de Dueño ni desactivar a la única cuenta de Dueño activa.";
  // Both demoting to supervisor and deactivating while still owner count as removing the last
  // active owner.
  for (auto [role, active] : {std::pair{"supervisor", true}, std::pair{"owner", false}}) {
    EXPECT_EQ(err("save_user", {{"input", {{"id", owner_id_}, {"full_name", "Dueño"}, {"role", role},
                                            {"commission_pct", 0}, {"active", active}}}}),
              last_owner)
        << role;
  }
  // The refusals left the session's role as owner.
  EXPECT_EQ(Json::parse(ok("get_current_user"))["role"], "owner");
  // The role text is checked against the known roles; the owner passes the guard, so the refusal
  // comes from save_user.
  EXPECT_EQ(err("save_user", {{"input", {{"full_name", "X"}, {"role", "bogus"}, {"commission_pct", 0}, {"active", true}}}}),
            "Rol inválido.");
}

}  // namespace
}  // namespace carbunex
