// The dispatcher as the page meets it: the command table, exact name
// matching, argument decoding before the guard, the guard before the body.
// Runs against a real
// store database in a temporary folder, standalone network mode.

#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/test_support.h"

namespace carbunex {
namespace {

using carbunex::testing::open_test_db;
using carbunex::testing::ScopedEnv;
using carbunex::testing::TempDir;

// The page calls exactly the table's names (its wrappers are written from
// the table); the count is pinned so that a name lost or added shows here.
constexpr std::size_t kCommandCount = 85;

// The names whose descriptors set options.async. The whole set is compared, so a name added or
// dropped on either side fails the test.
const std::set<std::string> kExpectedAsync = {
    "fetch_bcv_rate_online", "test_cloud_connection", "provision_cloud_store",
    "join_cloud_store",      "sync_cloud_now",        "connect_branch_cloud",
    "push_branches_catalog_cloud", "enable_wifi_hub_principal", "join_wifi_hub_client",
};

// Only a sync round is shared by the calls made while it runs: its reply is
// the same for every caller. Every other call runs for its own caller.
const std::set<std::string> kExpectedShared = {"sync_cloud_now"};

// In one pass, checks that each name is unique and that find_command returns that very entry. It
// also checks the pinned total and both option sets.
TEST(DispatcherTable, HoldsEveryCommandOnce) {
  std::set<std::string> names;
  std::set<std::string> async;
  std::set<std::string> shared;
  for (const auto& e : command_table()) {
    EXPECT_TRUE(names.emplace(e.name).second) << e.name << " appears twice";
    if (e.options.async) async.emplace(e.name);
    if (e.options.shares_call_in_flight) shared.emplace(e.name);
    const CommandDescriptor* found = find_command(e.name);
    ASSERT_NE(found, nullptr) << e.name;
    EXPECT_EQ(found, &e);
  }
  EXPECT_EQ(command_table().size(), kCommandCount);
  EXPECT_EQ(async, kExpectedAsync);
  EXPECT_EQ(shared, kExpectedShared);
}

// The guards of the login, user and settings commands, as the page and the
// main register rely on them. Each is declared by its group, not a leftover
// handler.
TEST(DispatcherTable, SessionAndSettingsGuards) {
  struct Row {
    const char* name;
    GuardKind kind;
    std::vector<UserRole> roles;
    bool before_pin_change;
  };
  // Roles are compared as ordered vectors, so a descriptor must list its roles in this same order.
  const std::vector<UserRole> admin = {UserRole::owner, UserRole::supervisor};
  const std::vector<UserRole> counter = {UserRole::owner, UserRole::supervisor, UserRole::cashier};
  const Row kRows[] = {
      {"list_users_public", GuardKind::none, {}, false},
      {"login_with_pin", GuardKind::none, {}, false},
      {"logout_user", GuardKind::none, {}, false},
      {"get_current_user", GuardKind::none, {}, false},
      {"change_my_pin", GuardKind::logged_in, {}, true},
      {"save_user", GuardKind::roles, admin, false},
      {"get_store_settings", GuardKind::none, {}, false},
      {"update_store_settings", GuardKind::roles, admin, false},
      {"fetch_bcv_rate_online", GuardKind::roles, counter, false},
      {"set_bcv_rate_manual", GuardKind::roles, counter, false},
  };
  // A missing name stops that row at the ASSERT. The remaining fields are then compared one by
  // one.
  for (const auto& row : kRows) {
    const CommandDescriptor* d = find_command(row.name);
    ASSERT_NE(d, nullptr) << row.name;
    EXPECT_NE(d->run, nullptr) << row.name;
    EXPECT_EQ(d->guard.kind, row.kind) << row.name;
    EXPECT_EQ(std::vector<UserRole>(d->guard.roles.begin(), d->guard.roles.end()), row.roles) << row.name;
    EXPECT_EQ(d->options.allowed_before_pin_change, row.before_pin_change) << row.name;
  }
}

// Each test gets a fresh database in its own temporary folder, with LOCALAPPDATA pointed at that
// folder for the fixture's life. Its forwarder always answers that the main register cannot be
// reached.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = open_test_db(dir_);
    ASSERT_NE(db_, nullptr);
    // Emplaced only after db_ has opened. The dispatcher is declared last, so it is destroyed
    // before the database, session and forwarder its context was built from.
    dispatcher_.emplace(CommandContext{*db_, session_, forwarder_});
  }

  // The args default to an empty object, and the literal is parsed before the dispatcher sees it.
  CommandReply call(std::string_view name, const char* args_json = "{}") {
    return dispatcher_->invoke(name, Json::parse(args_json));
  }

  // Counts users through list_users_public, which needs no login, so it works before and after a
  // refused call. A failed list also fails the test and counts as 0.
  std::size_t user_count() {
    CommandReply r = call("list_users_public");
    EXPECT_TRUE(r.ok) << r.error;
    return r.ok ? Json::parse(r.result_json).size() : 0;
  }

  // Puts the first owner from the public list straight into the session instead of logging in, so
  // no PIN is needed.
  void log_in_as_owner() {
    CommandReply r = call("list_users_public");
    ASSERT_TRUE(r.ok) << r.error;
    for (const auto& u : Json::parse(r.result_json)) {
      if (u.at("role") == "owner") {
        session_.set_current_user(ActiveUser{u.at("id").get<std::int64_t>(), u.at("full_name").get<std::string>(),
                                             UserRole::owner, false, 0.0});
        return;
      }
    }
    FAIL() << "no owner seeded";
  }

  TempDir dir_;
  ScopedEnv local_app_data_{"LOCALAPPDATA", dir_.path().string()};
  std::unique_ptr<DbState> db_;
  SessionState session_;
  UnavailableForwarder forwarder_;
  std::optional<Dispatcher> dispatcher_;
};

// A complete save_user input with a null id. The guard and argument tests use it to try a write,
// and the extra-keys test uses it to add one user.
constexpr const char* kNewCashier =
    R"({"input": {"id": null, "full_name": "Ana Torres", "role": "cashier", "pin": "4821",
                  "commission_pct": 0, "active": true}})";

TEST_F(DispatcherTest, NameMustMatchExactly) {
  // A different case, a surrounding space, a trailing newline, a shorter prefix and the empty name
  // each miss. The error repeats the name exactly as it was given.
  const char* kNear[] = {"Get_current_user", "GET_CURRENT_USER", "get_current_user ", " get_current_user",
                         "get_current_user\n", "get_current_use", ""};
  for (const char* name : kNear) {
    CommandReply r = call(name);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.error, "Command " + std::string(name) + " not found");
  }
  CommandReply exact = call("get_current_user");
  EXPECT_TRUE(exact.ok) << exact.error;
}

TEST_F(DispatcherTest, GuardRefusesWhenNobodyIsLoggedInAndNothingIsWritten) {
  std::size_t before = user_count();
  // save_user is guarded for owner and supervisor. With nobody logged in, the refusal is the login
  // message, and the count shows no row was added.
  CommandReply r = call("save_user", kNewCashier);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Debe iniciar sesión con su PIN antes de realizar esta acción.");
  EXPECT_EQ(user_count(), before);
}

// Arguments are decoded before the guard runs, so these faults are reported
// as such even with nobody logged in.
TEST_F(DispatcherTest, ArgumentFaultsAreReportedBeforeTheGuard) {
  struct Case {
    const char* command;
    const char* args;
    const char* expected;  // exact text, or prefix when `prefix`
    bool prefix;
  };
  // Keys are matched case-sensitively (Input is not input), null and wrong types are rejected, and
  // an id of 2.0 fails to decode. For prefix cases, only the start of the decoder's text is
  // checked, along with some detail after it.
  const Case kCases[] = {
      {"save_user", "{}", "command save_user missing required key input", false},
      {"save_user", R"({"Input": {}})", "command save_user missing required key input", false},
      {"save_user", R"({"input": "Ana"})", "invalid args `input` for command `save_user`:", true},
      {"save_user", R"({"input": null})", "invalid args `input` for command `save_user`:", true},
      {"save_user", R"({"input": {"full_name": "Ana", "role": "cashier", "commission_pct": 0}})",
       "invalid args `input` for command `save_user`: missing field `active`", false},
      {"save_user",
       R"({"input": {"id": 2.0, "full_name": "Ana", "role": "cashier", "commission_pct": 0, "active": true}})",
       "invalid args `input` for command `save_user`:", true},
      {"login_with_pin", R"({"pin": "1234"})", "command login_with_pin missing required key userId", false},
      {"login_with_pin", R"({"userId": "1", "pin": "1234"})", "invalid args `userId` for command `login_with_pin`:",
       true},
      {"login_with_pin", R"({"userId": 1, "pin": 1234})", "invalid args `pin` for command `login_with_pin`:", true},
      {"change_my_pin", R"({"currentPin": "6318"})", "command change_my_pin missing required key newPin", false},
      {"set_bcv_rate_manual", R"({"rate": "36.5"})", "invalid args `rate` for command `set_bcv_rate_manual`:",
       true},
  };
  std::size_t before = user_count();
  for (const auto& c : kCases) {
    CommandReply r = call(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command << " " << c.args;
    if (c.prefix) {
      EXPECT_TRUE(r.error.starts_with(c.expected)) << c.args << " -> " << r.error;
      EXPECT_GT(r.error.size(), std::string(c.expected).size()) << "no detail: " << r.error;
    } else {
      EXPECT_EQ(r.error, c.expected) << c.args;
    }
  }
  // No case reached a body, so the user count is unchanged.
  EXPECT_EQ(user_count(), before);
}

TEST_F(DispatcherTest, ExtraArgumentKeysAreIgnored) {
  log_in_as_owner();
  std::size_t before = user_count();
  Json args = Json::parse(kNewCashier);
  // Unknown keys inside the record and at the top level, including Input beside input, are dropped
  // without error.
  args["input"]["display"] = "Ana (cajera)";
  args["unused"] = 7;
  args["Input"] = "ignored";
  CommandReply r = dispatcher_->invoke("save_user", args);
  ASSERT_TRUE(r.ok) << r.error;
  // save_user answers with an integer, and there is one more user.
  EXPECT_TRUE(Json::parse(r.result_json).is_number_integer()) << r.result_json;
  EXPECT_EQ(user_count(), before + 1);
}

TEST_F(DispatcherTest, CurrentUserIsNullUntilSomebodyLogsIn) {
  // An extra key is accepted here too. With no user, the result is the JSON text null.
  CommandReply r = call("get_current_user", R"({"extra": true})");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.result_json, "null");

  // The dispatcher sees this change made after it was built, so its context reads the fixture's
  // session_.
  session_.set_current_user(ActiveUser{5, "Luisa", UserRole::supervisor, false, 2.5});
  r = call("get_current_user");
  ASSERT_TRUE(r.ok) << r.error;
  Json user = Json::parse(r.result_json);
  EXPECT_EQ(user.at("id"), 5);
  EXPECT_EQ(user.at("full_name"), "Luisa");
}

}  // namespace
}  // namespace carbunex
