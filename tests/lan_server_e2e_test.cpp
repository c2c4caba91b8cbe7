// The main register's service as a black box: the real `carbunex --server`
// on a fresh data folder, spoken to in raw HTTP on 127.0.0.1 exactly as a
// secondary register writes it: /health, a wrong key, RPC calls with a
// session token, and a shutdown from this machine that ends the process.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "app/network_config.h"
#include "base/wait_test_support.h"
#include "db/test_support.h"
#include "platform/net/http_client.h"
#include "platform/net/http_server_test_support.h"
#include "platform/net/port_test_support.h"
#include "support/carbunex_process.h"
#include "support/netns_peer.h"

namespace {

using carbunex::testing::ChildProcess;
using carbunex::testing::HeldPort;
using carbunex::testing::ServerStart;
using carbunex::testing::TempDir;
using nlohmann::json;

// This test process's own key, so that no parallel run of it is ever served.
const std::string kKey = carbunex::testing::own_pairing_key();

std::string request(const std::string& method, const std::string& path, const std::string& key,
                    const std::string& body = "") {
  return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nX-Pairing-Key: " +
         key + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class LanServerProcess : public ::testing::Test {
 protected:
  // Extra settings of a fixture that derives from this one.
  virtual void configure(carbunex::LocalNetworkConfig&) {}

  // Starts the service on its held port (again, in a test that stopped
  // it), or on another port when that one is refused; returns once
  // /health answers (it opens and migrates the store first).
  void SetUp() override {
    health_.clear();
    auto started = carbunex::testing::start_on_held_port(held_, [&](std::uint16_t port, std::string* why) {
      port_ = port;
      {
        // The configuration file as the settings screen would save it.
        carbunex::testing::ScopedEnv here("LOCALAPPDATA", appdata_.path().string());
        carbunex::LocalNetworkConfig cfg = carbunex::default_network_config();
        cfg.mode = carbunex::NetworkMode::server_host;
        cfg.listen_port = port_;
        cfg.pairing_key = kKey;
        configure(cfg);
        if (auto saved = carbunex::write_local_network_config_json(cfg); !saved) {
          *why = saved.error();
          return ServerStart::failed;
        }
      }
      return carbunex::testing::start_server_process(
          child_, CARBUNEX_EXE, {"--server"}, {{"LOCALAPPDATA", appdata_.path().string()}},
          appdata_.path() / "server-stderr.txt",
          [&] {
            std::string reply = exchange(request("GET", "/health", kKey));
            if (reply.starts_with("HTTP/1.1 200 OK")) health_ = carbunex::testing::body_of(reply);
            return !health_.empty();
          },
          why);
    });
    ASSERT_TRUE(started) << started.error();
  }

  std::string exchange(const std::string& bytes) {
    auto sock = carbunex::connect_tcp("127.0.0.1", port_, 2000);
    if (!sock) return {};
    (void)carbunex::send_all(*sock, bytes);
    return carbunex::testing::read_until_closed(*sock);
  }
  json rpc(const std::string& method, const json& params, const json& token = nullptr) {
    json envelope{{"auth_token", token}, {"method", method}, {"params", params}, {"terminal_name", "Caja #2"}};
    return json::parse(carbunex::testing::body_of(exchange(request("POST", "/rpc", kKey, envelope.dump()))));
  }

  TempDir appdata_;
  std::optional<HeldPort> held_;
  std::uint16_t port_ = 0;
  std::optional<ChildProcess> child_;
  std::string health_;
};

TEST_F(LanServerProcess, AnswersHealthRefusesAWrongKeyServesRpcAndStopsOnRequest) {
  json health = json::parse(health_);
  EXPECT_EQ(health["ok"], true);
  EXPECT_TRUE(health["store_name"].is_string());
  EXPECT_EQ(health["open_registers_count"], 0);
  EXPECT_EQ(health["port"], port_);

  const std::string wrong_body = R"({"ok":false,"error":"Token de tienda (Clave de Red) incorrecto."})";
  EXPECT_EQ(exchange(request("GET", "/health", "e2e-0000")),
            "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                std::to_string(wrong_body.size()) + "\r\nConnection: close\r\n\r\n" + wrong_body);

  json users = rpc("list_users_public", json::object());
  ASSERT_EQ(users["ok"], true) << users.dump();
  std::int64_t owner = users["result"][0]["id"];
  EXPECT_EQ(rpc("get_next_sku", json::object())["error"], "Debe iniciar sesión con su PIN.");
  json login = rpc("login_with_pin", {{"pin", "6318"}, {"user_id", owner}});
  ASSERT_EQ(login["ok"], true) << login.dump();
  std::string token = login["result"]["token"];
  json changed = rpc("change_my_pin", {{"current_pin", "6318"}, {"new_pin", "2468"}}, token);
  EXPECT_EQ(changed["result"]["must_change_pin"], false) << changed.dump();
  json opened = rpc("open_register", {{"opening_bs", 0}, {"opening_usd", 20}}, token);
  EXPECT_EQ(opened["result"]["terminal_name"], "Caja #2") << opened.dump();
  EXPECT_EQ(json::parse(carbunex::testing::body_of(exchange(request("GET", "/health", kKey))))["open_registers_count"],
            1);

  EXPECT_EQ(carbunex::testing::body_of(exchange(request("POST", "/admin/shutdown", kKey))), R"({"ok":true})");
  auto status = child_->wait_exit(30000);
  ASSERT_TRUE(status.has_value()) << "the service kept running after the shutdown request";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_FALSE(carbunex::port_answers("127.0.0.1", port_, 500)) << "nothing listens afterwards";
}

TEST_F(LanServerProcess, ARestartedServiceAnswersOldTokensWithTheExpiredText) {
  std::int64_t owner = rpc("list_users_public", json::object())["result"][0]["id"];
  std::string token = rpc("login_with_pin", {{"pin", "6318"}, {"user_id", owner}})["result"]["token"];
  exchange(request("POST", "/admin/shutdown", kKey));
  ASSERT_TRUE(child_->wait_exit(30000).has_value());

  SetUp();  // a new process on the same data folder (and its own port)
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(rpc("change_my_pin", {{"current_pin", "6318"}, {"new_pin", "2468"}}, token)["error"],
            "Sesión expirada o servidor reiniciado. Ingrese su PIN nuevamente.");
}

// A request whose body is framed in a way the service does not read is
// answered at once with a reply envelope that says why, as a register shows
// it, and the connection is ended; the service goes on.
TEST_F(LanServerProcess, ChunkedBodiesAndTwoLengthsAreToldWhy) {
  const std::string head = "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                           "X-Pairing-Key: " + std::string(kKey) + "\r\n";
  const std::string body = R"({"method":"list_users_public","params":{}})";  // 0x2a bytes
  struct Case {
    const char* name;
    std::string bytes;
    std::string status;
    std::string error;
  };
  const Case cases[] = {
      {"a chunked body",
       head + "Transfer-Encoding: chunked\r\n\r\n2a\r\n" + body + "\r\n0\r\n\r\n",
       "411 Length Required", "Se requiere Content-Length: el cuerpo no puede enviarse por partes (chunked)."},
      {"two different lengths",
       head + "Content-Length: " + std::to_string(body.size()) + "\r\nContent-Length: 2\r\n\r\n" + body,
       "400 Bad Request", "Solicitud HTTP inválida: Content-Length aparece con valores distintos."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = carbunex::testing::reply_and_end(port_, c.bytes);
    EXPECT_TRUE(got.ended) << "the connection was not ended after the reply";
    const std::string envelope = R"({"ok":false,"result":null,"error":")" + c.error + R"("})";
    EXPECT_EQ(got.reply, "HTTP/1.1 " + c.status + "\r\nContent-Type: application/json; charset=utf-8\r\n" +
                             "Content-Length: " + std::to_string(envelope.size()) + "\r\nConnection: close\r\n\r\n" +
                             envelope);
  }
  EXPECT_EQ(rpc("list_users_public", json::object())["ok"], true);
}

// A main register that also hosts the Wi-Fi hub runs the sync server in a
// thread beside its LAN server: both answer, each on its own port, and the
// shutdown request ends them together.
class LanServerWithHubProcess : public LanServerProcess {
 protected:
  // The hub's port is held too. The hub starts in a thread of its own
  // beside the LAN server, so a port refused to it shows only as a hub that
  // never answers, and the test says so; being held, it is not refused.
  void configure(carbunex::LocalNetworkConfig& cfg) override {
    if (!hub_held_) {
      auto held = HeldPort::take();
      ASSERT_TRUE(held) << held.error();
      hub_held_.emplace(std::move(*held));
    }
    cfg.host_wifi_hub = true;
    cfg.wifi_sync_port = hub_held_->port();
  }
  std::uint16_t hub_port() const { return hub_held_ ? hub_held_->port() : 0; }
  std::optional<HeldPort> hub_held_;
};

TEST_F(LanServerWithHubProcess, TheHubAnswersBesideTheLanServerAndStopsWithIt) {
  std::string hub_health;
  const bool up = carbunex::testing::wait_until(
      [&] {
        if (auto sock = carbunex::connect_tcp("127.0.0.1", hub_port(), 2000)) {
          (void)carbunex::send_all(*sock, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
          std::string reply = carbunex::testing::read_until_closed(*sock);
          if (reply.starts_with("HTTP/1.1 200")) hub_health = carbunex::testing::body_of(reply);
        }
        return !hub_health.empty();
      },
      std::chrono::seconds(60), std::chrono::milliseconds(50));
  ASSERT_TRUE(up) << "the hub never answered /health on port " << hub_port() << " within 60 s";
  EXPECT_TRUE(json::parse(hub_health).is_object()) << hub_health;
  // The LAN server still answers its own /health with the store's figures.
  EXPECT_EQ(json::parse(carbunex::testing::body_of(exchange(request("GET", "/health", kKey))))["ok"], true);

  EXPECT_EQ(carbunex::testing::body_of(exchange(request("POST", "/admin/shutdown", kKey))), R"({"ok":true})");
  ASSERT_TRUE(child_->wait_exit(30000).has_value()) << "the service kept running after the shutdown request";
  EXPECT_FALSE(carbunex::port_answers("127.0.0.1", hub_port(), 500)) << "the hub ended with the process";
}

// Wrong keys lock another machine out for a while, but never this one: the
// main register's own window talks to its service over 127.0.0.1.
TEST_F(LanServerProcess, WrongKeysLockOutAnotherMachineButNeverThisOne) {
  for (int i = 0; i < 12; ++i) {
    EXPECT_TRUE(exchange(request("GET", "/health", "0000")).starts_with("HTTP/1.1 401")) << i;
  }
  EXPECT_TRUE(exchange(request("GET", "/health", kKey)).starts_with("HTTP/1.1 200 OK"));

  CARBUNEX_NETNS_PEER_OR_SKIP(peer);
  auto health_from_peer = [&](const std::string& key) {
    return peer.run_inside([&] {
      auto r = carbunex::http_request(peer.host_address(), port_, "GET", "/health", {{"X-Pairing-Key", key}}, "");
      return r ? r->status : 0;
    });
  };
  ASSERT_EQ(health_from_peer(kKey), 200) << "the service must be reachable from the peer";
  for (int i = 0; i < 10; ++i) EXPECT_EQ(health_from_peer("0000"), 401) << i;
  EXPECT_EQ(health_from_peer(kKey), 401) << "the right key is refused for a while after ten wrong ones";
  EXPECT_TRUE(exchange(request("GET", "/health", kKey)).starts_with("HTTP/1.1 200 OK"));
}


}  // namespace
