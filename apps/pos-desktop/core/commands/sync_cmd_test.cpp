// The cloud sync commands as the page calls them: the status before login,
// the owner-only switches, the connection test against a real sync server
// on 127.0.0.1, and "sync now" with nothing configured.
#include <gtest/gtest.h>

#include <optional>

#include "auth/session.h"
#include "commands/dispatcher.h"
#include "db/test_support.h"
#include "sync/sync_test_support.h"

namespace carbunex {
namespace {

// Each test gets a fresh store database, a session with no user, and a dispatcher built on both.
// The sync commands are invoked by name with JSON arguments, as the page sends them.
class SyncCommandsTest : public testing::StoreDbTest {
 protected:
  void SetUp() override {
    StoreDbTest::SetUp();
    lock_.reset();  // the commands take the lock themselves
    // The dispatcher is held in an optional so it can be built only after StoreDbTest::SetUp has
    // opened db().
    dispatcher_.emplace(CommandContext{db(), session_, forwarder_});
  }
  CommandReply call(std::string_view name, const Json& args = Json::object()) {
    return dispatcher_->invoke(name, args);
  }
  // Only the role matters to the guards. disable_cloud_sync and disconnect_branch_cloud are
  // owner-only, so a supervisor is refused and an owner gets through.
  void login(UserRole role) { session_.set_current_user(ActiveUser{1, "Usuario", role}); }

  SessionState session_;
  UnavailableForwarder forwarder_;
  std::optional<Dispatcher> dispatcher_;
};

TEST_F(SyncCommandsTest, StatusNeedsNoLoginAndTheSwitchesNeedTheOwner) {
  auto status = call("get_cloud_status");
  ASSERT_TRUE(status.ok) << status.error;
  Json st = Json::parse(status.result_json);
  EXPECT_EQ(st["enabled"], false);
  // 36 characters is the textual UUID form, 32 hex digits plus four hyphens, so a device id
  // already exists before any login.
  EXPECT_EQ(st["device_id"].get<std::string>().size(), 36u);
  // Members in the record's order, the switch first.
  EXPECT_EQ(status.result_json.rfind("{\"enabled\":false,\"cloud_url\":\"\",\"store_code\":", 0), 0u)
      << status.result_json;

  // The refusal text comes from the owner-only guard and is compared exactly, so changing its
  // wording breaks this test.
  const char* kDenied = "Permiso denegado: su rol actual no tiene autorización para esta acción.";
  login(UserRole::supervisor);
  EXPECT_EQ(call("disable_cloud_sync").error, kDenied);
  EXPECT_EQ(call("disconnect_branch_cloud").error, kDenied);
  login(UserRole::owner);
  auto off = call("disable_cloud_sync");
  ASSERT_TRUE(off.ok) << off.error;
  EXPECT_EQ(Json::parse(off.result_json)["enabled"], false);
  EXPECT_TRUE(call("disconnect_branch_cloud").ok);
}

// With no server address stored, the command fails with this message instead of reaching the
// network.
TEST_F(SyncCommandsTest, SyncNowWithNothingConfiguredSendsNothing) {
  EXPECT_EQ(call("sync_cloud_now").error, "La sincronización en la nube no está configurada todavía.");
}

TEST_F(SyncCommandsTest, TheConnectionTestNamesWhatItFound) {
  testing::TempDir hub_dir;
  testing::LocalSyncServer server(hub_dir.path() / "hub.db");
  ASSERT_TRUE(server.start());
  const std::string url = server.url();
  struct Case {
    std::string typed;
    bool ok;
    std::string text;
  };
  // Surrounding spaces and a trailing slash are stripped, and an upper-case scheme is accepted;
  // each of these reports the server's canonical url. A wrong path reaches the server but is
  // rejected with its 404 status.
  const Case kCases[] = {
      {"  ", false, "Ingrese la dirección URL del servidor Cloud Sync."},
      {" " + url + "/ ", true, "Servidor Cloud Sync operativo en " + url},
      {"HTTP://127.0.0.1:" + std::to_string(server.port()), true, "Servidor Cloud Sync operativo en " + url},
      {url + "/otra", false, "Servidor respondió estado HTTP 404 Not Found"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    auto r = call("test_cloud_connection", {{"cloudUrl", c.typed}});
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(c.ok ? Json::parse(r.result_json).get<std::string>() : r.error, c.text);
  }
  // The JSON key is camelCase cloudUrl, while the record field is cloud_url. Leaving the key out
  // fails while the arguments are read.
  EXPECT_NE(call("test_cloud_connection", Json::object()).error.find("missing required key cloudUrl"),
            std::string::npos);
  server.stop();
  // Once the server is stopped, the error starts with a fixed prefix and then adds the transport's
  // own detail, so only the prefix is checked.
  auto down = call("test_cloud_connection", {{"cloudUrl", url}});
  EXPECT_EQ(down.error.rfind("No se pudo contactar a " + url + ": ", 0), 0u) << down.error;
}

}  // namespace
}  // namespace carbunex
