// The LAN server's test fixture: a real store database in a temp folder, the
// server on a port of 127.0.0.1 held for the test (a restart goes back to
// it, and it stays closed once stopped) with a known pairing key, and raw HTTP
// exchanges (exact bytes out, exact bytes back) plus an RPC helper that
// posts an envelope and reads the reply envelope. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "auth/login_throttle.h"
#include "db/test_support.h"
#include "platform/net/http_server_test_support.h"
#include "platform/net/port_test_support.h"
#include "network/lan_server.h"

namespace carbunex::testing {

inline constexpr const char* kTestPairingKey = "4821";
inline constexpr const char* kSeedPin = "6318";
inline constexpr const char* kOwnerPin = "2580";

// A request head and body as a register writes them.
inline std::string lan_request(const std::string& method, const std::string& path, const std::string& key,
                               const std::string& body = "") {
  return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         "X-Pairing-Key: " + key + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// "HTTP/1.1 401 Unauthorized" of a raw reply.
inline std::string status_of(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

class LanServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    login_throttle().reset();
    db_ = open_test_db(dir_);
    ASSERT_NE(db_, nullptr);
    auto held = HeldPort::take();
    ASSERT_TRUE(held) << held.error();
    held_.emplace(std::move(*held));
    start_server(kTestPairingKey);
  }
  void TearDown() override {
    server_.reset();
    login_throttle().reset();
  }

  // (Re)starts the server on the same store: a restart of the service.
  void start_server(const std::string& key) {
    server_.reset();
    auto s = LanServer::start(*db_, key, "127.0.0.1", held_->port());
    ASSERT_TRUE(s) << s.error();
    server_ = std::move(*s);
  }
  std::uint16_t port() const { return server_->port(); }

  std::string raw(const std::string& bytes, bool close_write = true) {
    return raw_exchange(port(), bytes, close_write);
  }

  // One RPC call; the reply envelope (null when there was no readable reply).
  nlohmann::ordered_json rpc(const std::string& method, const Json& params = Json::object(),
                             const std::optional<std::string>& token = std::nullopt,
                             const std::string& terminal = "Caja #2") {
    Json envelope{{"method", method}, {"params", params}, {"terminal_name", terminal}, {"auth_token", nullptr}};
    if (token) envelope["auth_token"] = *token;
    std::string reply = raw(lan_request("POST", "/rpc", kTestPairingKey, envelope.dump()));
    EXPECT_EQ(status_of(reply), "HTTP/1.1 200 OK") << reply;
    return echoed(reply);
  }
  // The result of a call that must succeed.
  Json ok(const std::string& method, const Json& params = Json::object(),
          const std::optional<std::string>& token = std::nullopt, const std::string& terminal = "Caja #2") {
    auto r = rpc(method, params, token, terminal);
    EXPECT_EQ(r.value("ok", false), true) << method << ": " << r.dump();
    return Json::parse(r["result"].dump());
  }
  // The message of a call that must fail.
  std::string err(const std::string& method, const Json& params = Json::object(),
                  const std::optional<std::string>& token = std::nullopt, const std::string& terminal = "Caja #2") {
    auto r = rpc(method, params, token, terminal);
    EXPECT_EQ(r.value("ok", true), false) << method << ": " << r.dump();
    EXPECT_TRUE(r["result"].is_null());
    return r["error"].is_string() ? r["error"].get<std::string>() : std::string("(no error text)");
  }

  std::int64_t owner_id() {
    auto lock = db_->lock();
    return lock->conn().query_int("SELECT id FROM users WHERE role = 'owner'").value_or(-1);
  }
  // A token of the seeded owner, past the first-run PIN change.
  std::string owner_token() {
    Json login = ok("login_with_pin", {{"user_id", owner_id()}, {"pin", kSeedPin}});
    std::string token = login["token"];
    ok("change_my_pin", {{"current_pin", kSeedPin}, {"new_pin", kOwnerPin}}, token);
    return token;
  }
  struct Staff {
    std::int64_t id = 0;
    std::string token;
    std::string pin;  // the PIN in use after the first login
  };
  // A user saved by the owner and logged in, past any first-login PIN change.
  Staff staff(const std::string& owner_token, const std::string& name, const std::string& role,
              const std::string& pin) {
    Json id = ok("save_user",
                 {{"input",
                   {{"id", nullptr}, {"full_name", name}, {"role", role}, {"pin", pin}, {"commission_pct", 0.0},
                    {"active", true}}}},
                 owner_token);
    std::int64_t user = id.get<std::int64_t>();
    Json login = ok("login_with_pin", {{"user_id", user}, {"pin", pin}});
    std::string token = login["token"];
    if (login["user"]["must_change_pin"] == true) {
      ok("change_my_pin", {{"current_pin", pin}, {"new_pin", pin + "9"}}, token);
      return {user, token, pin + "9"};
    }
    return {user, token, pin};
  }

  TempDir dir_;
  ScopedEnv local_app_data_{"LOCALAPPDATA", dir_.path().string()};
  std::unique_ptr<DbState> db_;
  std::optional<HeldPort> held_;
  std::unique_ptr<LanServer> server_;
};

}  // namespace carbunex::testing
