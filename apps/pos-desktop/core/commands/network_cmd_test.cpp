/*
 * Runs the network settings commands through a Dispatcher whose RpcForwarder has a start callback
 * that only counts calls, so no service is ever launched. KeyedService is a scripted HTTP server
 * on loopback that answers health and shutdown requests only when they carry its own key. It lets
 * a test play a running local service or main register and then read which requests reached it.
 * The fixture points LOCALAPPDATA and XDG_CONFIG_HOME at temporary folders, so each test starts
 * with no saved network file. The tests cover pairing key visibility by role, normalisation on
 * save, role guards, session clearing, starting and stopping the service, connection tests and
 * joining a main register from the login screen.
 */
#include "commands/network_cmd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "commands/dispatcher.h"
#include "db/test_support.h"
#include "commands/rpc_client.h"
#include "commands/rpc_client_test_support.h"
#include "network/rpc_forwarder.h"
#include "platform/autostart.h"

namespace carbunex {
namespace {

using testing::http_reply;
using testing::RecordedRequest;
using testing::ScriptedServer;

// A register service that answers /health only to its own key.
class KeyedService {
 public:
  // A request whose head lacks this exact key header gets 401. A POST to /admin/shutdown is
  // answered but does not stop the server. Any other request gets a health body that carries the
  // server's port.
  explicit KeyedService(std::string key, std::uint16_t port = 0)
      : key_(std::move(key)),
        server_(
            [this](const RecordedRequest& r) -> std::optional<std::string> {
              // The match is exact, with case and CRLF, so a key with stray spaces is refused.
              // Tests that send padded keys therefore depend on the commands trimming them.
              if (r.head.find("X-Pairing-Key: " + key_ + "\r\n") == std::string::npos) {
                return http_reply("401 Unauthorized", R"({"ok":false,"error":"Token de tienda (Clave de Red) incorrecto."})");
              }
              if (r.method_line().starts_with("POST /admin/shutdown")) return http_reply("200 OK", R"({"ok":true})");
              return http_reply("200 OK", R"({"ok":true,"store_name":"Tienda Centro","open_registers_count":1,"port":)" +
                                              std::to_string(port_()) + "}");
            },
            port) {}
  std::uint16_t port() const { return server_.port(); }
  // Request lines in arrival order.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.method_line());
    return out;
  }

 private:
  // Called from the handler at request time, after server_ exists, so it reports the port actually
  // bound.
  std::uint16_t port_() const { return server_.port(); }
  std::string key_;
  ScriptedServer server_;
};

class NetworkCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = testing::open_test_db(db_dir_);
    ASSERT_NE(db_, nullptr);
  }

  void login_as(UserRole role) { session_.set_current_user(ActiveUser{1, "Ana", role, false, 0.0}); }

  // Writes a file built from the defaults with printer "EPSON-TM20", so tests can check that a
  // save keeps the stored printer.
  void save_file(NetworkMode mode, std::uint16_t listen_port, std::string key, std::string host = "") {
    LocalNetworkConfig cfg = default_network_config();
    cfg.mode = mode;
    cfg.listen_port = listen_port;
    cfg.pairing_key = std::move(key);
    cfg.server_host = std::move(host);
    cfg.local_printer_name = "EPSON-TM20";
    ASSERT_TRUE(write_local_network_config_json(cfg));
  }

  CommandReply invoke(std::string_view name, const Json& args = Json::object()) {
    return dispatcher_.invoke(name, args);
  }
  // On failure it returns null instead of parsing an error, so the checks that follow fail rather
  // than throw.
  Json ok(std::string_view name, const Json& args = Json::object()) {
    auto r = invoke(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.ok ? Json::parse(r.result_json) : Json();
  }

  // The settings as the page sends them. Its printer "OTRA" differs from the saved one to show
  // that a save ignores it.
  static Json config_input(const char* mode, std::uint16_t listen_port, const char* key) {
    return {{"mode", mode},          {"terminal_name", "Caja #3"}, {"listen_port", listen_port},
            {"server_host", ""},     {"server_port", 17890},       {"pairing_key", key},
            {"auto_start_server", true}, {"local_printer_name", "OTRA"}};
  }

  // Each temporary folder is declared before the variable that points at it.
  testing::TempDir app_dir_;
  testing::ScopedEnv local_app_data_{"LOCALAPPDATA", app_dir_.path().string()};
  testing::TempDir config_home_;
  testing::ScopedEnv xdg_config_{"XDG_CONFIG_HOME", config_home_.path().string()};
  testing::TempDir db_dir_;
  std::unique_ptr<DbState> db_;
  SessionState session_;
  int starts_ = 0;
  // Counts calls and succeeds. The forwarder calls it through a lambda, so start_ could be
  // replaced later. After a counted start, the wait succeeds only if a KeyedService already
  // answers with the right key.
  std::function<Done()> start_ = [this]() -> Done {
    ++starts_;
    return {};
  };
  RpcForwarder forwarder_{[this] { return start_(); }};
  Dispatcher dispatcher_{CommandContext{*db_, session_, forwarder_}};
};

TEST_F(NetworkCommandsTest, StatusShowsThePairingKeyOnlyToOwnersAndSupervisors) {
  KeyedService service("CBX-7777");
  save_file(NetworkMode::server_host, service.port(), "CBX-7777");
  struct Case {
    std::optional<UserRole> user;
    const char* key_shown;
  };
  // The session is cleared on each pass, so each case sees only its own user. The service answers
  // its own key on the saved port, so the service shows as running and its health is reported.
  const Case cases[] = {{std::nullopt, ""},
                        {UserRole::cashier, ""},
                        {UserRole::seller, ""},
                        {UserRole::supervisor, "CBX-7777"},
                        {UserRole::owner, "CBX-7777"}};
  for (const auto& c : cases) {
    session_.set_current_user(std::nullopt);
    if (c.user) login_as(*c.user);
    Json status = ok("get_network_status");
    EXPECT_EQ(status["config"]["pairing_key"], c.key_shown);
    EXPECT_EQ(status["local_server_running"], true);
    EXPECT_EQ(status["connected_health"]["store_name"], "Tienda Centro");
    EXPECT_EQ(status["config"]["local_printer_name"], "EPSON-TM20");
  }
}

TEST_F(NetworkCommandsTest, StatusWithoutAFileShowsTheDefaults) {
  // The owner sees the key. With no file the default key is four digits with no "CBX-" prefix,
  // unlike a key made on save.
  login_as(UserRole::owner);
  Json a = ok("get_network_status");
  EXPECT_EQ(a["config"]["mode"], "standalone");
  EXPECT_EQ(a["config"]["terminal_name"], "Caja #1");
  EXPECT_EQ(a["connected_health"], nullptr);
  EXPECT_EQ(a["autostart_installed"], false);
  EXPECT_TRUE(std::regex_match(a["config"]["pairing_key"].get<std::string>(), std::regex("[1-9][0-9]{3}")));
  EXPECT_TRUE(a["detected_lan_ips"].is_array());
}

TEST_F(NetworkCommandsTest, SavingNormalisesTheConfiguration) {
  login_as(UserRole::supervisor);
  save_file(NetworkMode::standalone, 17890, "1234");
  // A blank key, name and ports are sent. The name becomes "Caja #1" and ports 0 become 17890, but
  // wifi_sync_port 0 stays 0. The host is trimmed.
  Json input = config_input("cloud_sync", 0, "   ");
  input["terminal_name"] = "  \t ";
  input["server_port"] = 0;
  input["server_host"] = "  192.168.1.9  ";
  input["wifi_sync_port"] = 0;
  Json status = ok("save_network_config", {{"input", input}});
  const Json& cfg = status["config"];
  EXPECT_EQ(cfg["terminal_name"], "Caja #1");
  EXPECT_EQ(cfg["listen_port"], 17890);
  EXPECT_EQ(cfg["server_port"], 17890);
  EXPECT_EQ(cfg["server_host"], "192.168.1.9");
  EXPECT_EQ(cfg["wifi_sync_port"], 0);
  // The printer is this machine's own setting, kept from the stored file.
  EXPECT_EQ(cfg["local_printer_name"], "EPSON-TM20");
  // A blank key is never saved as a constant anybody could guess.
  std::string key = load_network_config().pairing_key;
  // new_pairing_key draws from 1000..9998, so the first digit is never 0. The supervisor sees the
  // new key in the returned status.
  EXPECT_TRUE(std::regex_match(key, std::regex("CBX-[1-9][0-9]{3}"))) << key;
  EXPECT_EQ(cfg["pairing_key"], key);
}

TEST_F(NetworkCommandsTest, OnlyOwnersAndSupervisorsChangeTheRoleOrTheService) {
  save_file(NetworkMode::standalone, 17890, "1234");
  struct Case {
    std::optional<UserRole> user;
    const char* text;
  };
  // Both commands check the role before reading the file or the action, so the file stays
  // standalone.
  const Case cases[] = {{std::nullopt, kLoginRequiredText},
                        {UserRole::cashier, "Permiso denegado: su rol actual no tiene autorización para esta acción."},
                        {UserRole::seller, "Permiso denegado: su rol actual no tiene autorización para esta acción."}};
  for (const auto& c : cases) {
    session_.set_current_user(std::nullopt);
    if (c.user) login_as(*c.user);
    EXPECT_EQ(invoke("save_network_config", {{"input", config_input("client_terminal", 0, "k")}}).error, c.text);
    EXPECT_EQ(invoke("control_local_server", {{"action", "stop"}}).error, c.text);
  }
  EXPECT_EQ(load_network_config().mode, NetworkMode::standalone);
}

TEST_F(NetworkCommandsTest, ChangingRoleEndsTheSessionsThatNoLongerHold) {
  struct Case {
    const char* name;
    NetworkMode from;
    const char* from_host;
    const char* to;
    const char* to_host;
    bool user_kept;
    bool token_kept;
  };
  // A same-host case with padded spaces keeps user and token because the host is trimmed before it
  // is compared. Leaving the client role drops only the token. Entering it, or switching host,
  // drops both.
  const Case cases[] = {
      {"to a local role keeps the user", NetworkMode::client_terminal, "10.0.0.2", "standalone", "", true, false},
      {"into the client role", NetworkMode::standalone, "", "client_terminal", "10.0.0.2", false, false},
      {"to another main register", NetworkMode::client_terminal, "10.0.0.2", "client_terminal", "10.0.0.3", false,
       false},
      {"same main register", NetworkMode::client_terminal, "10.0.0.2", "client_terminal", " 10.0.0.2 ", true, true},
  };
  for (const auto& c : cases) {
    save_file(c.from, 17890, "k", c.from_host);
    login_as(UserRole::owner);
    session_.set_auth_token("tok");
    Json input = config_input(c.to, 0, "k");
    input["server_host"] = c.to_host;
    auto r = invoke("save_network_config", {{"input", input}});
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_EQ(session_.current_user().has_value(), c.user_kept) << c.name;
    EXPECT_EQ(session_.auth_token().has_value(), c.token_kept) << c.name;
  }
}

TEST_F(NetworkCommandsTest, MainRegisterRoleStartsItsServiceOnlyWhenItDoesNotAnswer) {
  login_as(UserRole::owner);
  KeyedService old_service("CBX-1111");
  save_file(NetworkMode::server_host, old_service.port(), "CBX-1111");

  // Same port and key: the running service stays and answers.
  Json same = ok("save_network_config", {{"input", config_input("server_host", old_service.port(), "CBX-1111")}});
  EXPECT_EQ(starts_, 0);
  EXPECT_EQ(same["local_server_running"], true);
  EXPECT_EQ(same["autostart_installed"], true);
  EXPECT_TRUE(std::filesystem::exists(*platform::server_autostart_file()));
  for (const auto& line : old_service.lines()) EXPECT_EQ(line, "GET /health HTTP/1.1");

  // A new key: the old service is asked to stop, and one with the new key
  // is started and awaited. (This old service stays up and refuses the new
  // key, so the wait runs out; the save still succeeds and says so.)
  Json input = config_input("server_host", 0, "CBX-2222");
  // The new key triggers a shutdown request and one counted start. The old service keeps refusing
  // "CBX-2222", so the wait ends with the service not running. The save still succeeds and removes
  // autostart.
  input["listen_port"] = old_service.port();
  input["auto_start_server"] = false;
  Json changed = ok("save_network_config", {{"input", input}});
  EXPECT_EQ(changed["local_server_running"], false);
  EXPECT_EQ(starts_, 1);
  auto lines = old_service.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "POST /admin/shutdown HTTP/1.1"), lines.end());
  EXPECT_FALSE(std::filesystem::exists(*platform::server_autostart_file()));
}

TEST_F(NetworkCommandsTest, ControllingTheLocalService) {
  login_as(UserRole::owner);
  KeyedService service("CBX-3333");
  save_file(NetworkMode::server_host, service.port(), "CBX-3333");
  // Actions are case-sensitive, so "Stop" is invalid.
  EXPECT_EQ(invoke("control_local_server", {{"action", "Stop"}}).error, "Acción inválida.");
  EXPECT_EQ(invoke("control_local_server", {{"action", "start"}}).ok, true);
  EXPECT_EQ(starts_, 0);  // it answered
  EXPECT_TRUE(invoke("control_local_server", {{"action", "stop"}}).ok);
  auto lines = service.lines();
  // The last request is the health probe made while building the status after the stop.
  EXPECT_EQ(lines.back().substr(0, 19), "GET /health HTTP/1.");  // the status after stopping
  EXPECT_NE(std::find(lines.begin(), lines.end(), "POST /admin/shutdown HTTP/1.1"), lines.end());

  // With nothing listening on that port, stop fails with a connection error that names the
  // loopback address and port.
  std::uint16_t nothing = testing::closed_port();
  save_file(NetworkMode::server_host, nothing, "CBX-3333");
  EXPECT_EQ(invoke("control_local_server", {{"action", "stop"}}).error,
            "No se pudo conectar con la Caja Principal en 127.0.0.1:" + std::to_string(nothing) +
                ". Verifique que el servicio esté activo y en la misma red Wi-Fi/cable.");
}

TEST_F(NetworkCommandsTest, TestingAConnectionSavesNothing) {
  KeyedService service("CBX-4444");
  Json health = ok("test_lan_connection", {{"host", "   "}, {"port", service.port()}, {"pairingKey", " CBX-4444 "}});
  EXPECT_EQ(health, (Json{{"ok", true}, {"store_name", "Tienda Centro"}, {"open_registers_count", 1},
                          {"port", service.port()}}));
  EXPECT_EQ(invoke("test_lan_connection", {{"host", "127.0.0.1"}, {"port", service.port()}, {"pairingKey", "x"}}).error,
            kWrongPairingKeyText);
  // A connection test writes no network file, whether it succeeds or fails.
  EXPECT_FALSE(std::filesystem::exists(*network_config_path()));
}

TEST_F(NetworkCommandsTest, JoiningAMainRegisterFromTheLoginScreen) {
  KeyedService main_register("CBX-5555");
  const Json join = {{"serverHost", " 127.0.0.1 "}, {"serverPort", main_register.port()}, {"terminalName", "  "},
                     {"pairingKey", " CBX-5555 "}, {"revertToStandalone", false}};
  Json blank = join;
  blank["pairingKey"] = " ";
  // A blank key is refused before any request is made. A wrong key fails with the health error,
  // and no file is written in either case.
  EXPECT_EQ(invoke("configure_client_connection_on_login", blank).error,
            "Ingrese la IP de la Caja Principal y el Token / Clave de Red.");
  Json wrong = join;
  wrong["pairingKey"] = "CBX-0000";
  EXPECT_EQ(invoke("configure_client_connection_on_login", wrong).error, kWrongPairingKeyText);
  EXPECT_FALSE(std::filesystem::exists(*network_config_path()));

  // While the machine is still on its own, nobody needs to be logged in.
  Json status = ok("configure_client_connection_on_login", join);
  EXPECT_EQ(status["config"]["mode"], "client_terminal");
  EXPECT_EQ(status["config"]["terminal_name"], "Caja #2");
  EXPECT_EQ(status["config"]["pairing_key"], "");  // nobody logged in sees it
  EXPECT_EQ(status["connected_health"]["store_name"], "Tienda Centro");
  LocalNetworkConfig saved = load_network_config();
  EXPECT_EQ(saved.server_host, "127.0.0.1");
  EXPECT_EQ(saved.pairing_key, "CBX-5555");

  // Once it has a role, joining or leaving is an owner's or supervisor's call.
  Json revert = {{"serverHost", ""}, {"serverPort", 0}, {"terminalName", ""}, {"pairingKey", ""},
                 {"revertToStandalone", true}};
  // Now in client mode and the main register accepts the saved key, so the login-screen exception
  // no longer applies and a role is required.
  EXPECT_EQ(invoke("configure_client_connection_on_login", revert).error, kLoginRequiredText);
  login_as(UserRole::cashier);
  EXPECT_EQ(invoke("configure_client_connection_on_login", join).error,
            "Permiso denegado: su rol actual no tiene autorización para esta acción.");
  login_as(UserRole::supervisor);
  session_.set_auth_token("tok");
  // A supervisor reverts to standalone. server_host is kept in the file, and both user and token
  // are cleared.
  Json back = ok("configure_client_connection_on_login", revert);
  EXPECT_EQ(back["config"]["mode"], "standalone");
  EXPECT_EQ(back["config"]["server_host"], "127.0.0.1");
  EXPECT_EQ(session_.current_user(), std::nullopt);
  EXPECT_EQ(session_.auth_token(), std::nullopt);
}

TEST_F(NetworkCommandsTest, JoiningWithPortZeroUsesTheDefaultPort) {
  // Port 0 means default port 17890. Something else on the machine could answer there, so only a
  // failure is checked.
  auto r = invoke("configure_client_connection_on_login",
                  {{"serverHost", "127.0.0.1"}, {"serverPort", 0}, {"terminalName", "Caja #4"},
                   {"pairingKey", "k"}, {"revertToStandalone", false}});
  // Nothing of this test listens there; the text names the port tried.
  if (!r.ok) {
    EXPECT_NE(r.error.find("127.0.0.1:17890"), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace carbunex
