/*
 * Drives the backup commands through a Dispatcher on a temp store database. It covers who may
 * export or restore under each network mode, the exported file and its base64 bytes, a restore
 * replacing every table and ending the session, and refused restores leaving both untouched. It
 * also covers two simultaneous restores and a main register's service being stopped and restarted
 * around the swap. Environment variables point LOCALAPPDATA, HOME and XDG_CONFIG_HOME at temp
 * folders, so the network config each test writes stays there. NoForwarder counts forwarding
 * attempts, and FakeLocalService plays the background service over a scripted HTTP server.
 */
#include "commands/backup_cmd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

#include "base/base64.h"
#include "branches/backup_export.h"
#include "branches/backup_restore.h"
#include "branches/backup_test_support.h"
#include "branches/portable_key.h"
#include "commands/dispatcher.h"
#include "db/test_support.h"
#include "commands/rpc_client_test_support.h"

namespace carbunex {
namespace {

namespace fs = std::filesystem;

// The backup commands never reach the network: a forwarder that refuses.
class NoForwarder final : public Forwarder {
 public:
  // Counts every attempt and fails, so any forwarded command would show both as an error and as
  // forwarded > 0.
  Outcome<Json> forward(const LocalNetworkConfig&, SessionState&, std::string_view method, const Json&,
                        bool) override {
    ++forwarded;
    return fail("no forwarding in this test: " + std::string(method));
  }
  // Counts starts and runs on_start, which the main-register test uses to bring FakeLocalService
  // back up as a real start would.
  Done start_local_service() override {
    ++starts;
    if (on_start) on_start();
    return {};
  }
  int forwarded = 0;
  int starts = 0;
  std::function<void()> on_start;
};

// A main register's background service: answers /health while it is up,
// goes down on /admin/shutdown (then drops every connection) and comes up
// again when the program starts it.
class FakeLocalService {
 public:
  FakeLocalService()
      : server_([this](const testing::RecordedRequest& r) -> std::optional<std::string> {
          // While down, no request gets a reply. stop_local_service's health poll therefore sees
          // the service as gone and stops waiting.
          if (!up_) return std::nullopt;
          // The shutdown request itself is still answered with 200 before the service goes down.
          if (r.method_line().starts_with("POST /admin/shutdown")) {
            up_ = false;
            return testing::http_reply("200 OK", R"({"ok":true})");
          }
          // Any other request, such as the health check, gets an ok body naming the server's own
          // port.
          return testing::http_reply("200 OK", R"({"ok":true,"store_name":"Tienda","open_registers_count":0,"port":)" +
                                                   std::to_string(server_.port()) + "}");
        }) {}
  std::uint16_t port() const { return server_.port(); }
  bool up() const { return up_; }
  void start() { up_ = true; }
  // Counts shutdown requests from the server's request log, so the test can prove a refused
  // restore never asked for one.
  int shutdowns() const {
    int n = 0;
    for (const auto& r : server_.requests()) n += r.method_line().starts_with("POST /admin/shutdown") ? 1 : 0;
    return n;
  }

 private:
  // Atomic because the server's handler flips it on its own thread while the test thread calls
  // start() and up().
  std::atomic<bool> up_{true};
  testing::ScriptedServer server_;
};

class BackupCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // db_ is opened in its member initialiser, so a failed open can only be caught here.
    ASSERT_NE(db_, nullptr);
    // The "AQUI" rows mark this installation's data. After a restore they must survive only in the
    // kept copy of the old database.
    with_conn([](const Connection& c) { testing::add_shop_rows(c, "AQUI"); });
  }

  template <class Fn>
  void with_conn(Fn&& fn) {
    auto lock = db_->lock();
    // An ASSERT inside this void helper returns from the helper only; the calling test goes on.
    ASSERT_TRUE(lock);
    fn(lock->conn());
  }
  testing::TableContents tables() {
    testing::TableContents out;
    with_conn([&](const Connection& c) { out = testing::all_tables(c); });
    return out;
  }
  // The tables without the audit rows of `action` (nor the counter that
  // numbered them).
  static testing::TableContents without_audit(testing::TableContents t, const std::string& action) {
    // Export commands add BACKUP_EXPORT audit rows. Dropping them, and the AUTOINCREMENT counter
    // in sqlite_sequence that they advance, shows an export changed nothing else.
    std::erase_if(t["app_audit_log"], [&](const std::string& row) { return row.find(action) != std::string::npos; });
    t.erase("sqlite_sequence");
    return t;
  }

  void login_as(UserRole role, std::int64_t id = 1) {
    session_.set_current_user(ActiveUser{id, "Ana", role, false, 0.0});
  }
  // The default port 1 has no service listening, so server_host mode finds nothing to stop or
  // start.
  void set_mode(NetworkMode mode, std::uint16_t listen_port = 1 /* nothing listens there */) {
    LocalNetworkConfig cfg = default_network_config();
    cfg.mode = mode;
    cfg.listen_port = listen_port;
    ASSERT_TRUE(write_local_network_config_json(cfg));
  }
  CommandReply invoke(std::string_view name, const Json& args = Json::object()) {
    return dispatcher_.invoke(name, args);
  }

  // A backup of another installation, with its tables.
  fs::path other_backup(testing::TableContents* contents) {
    // A second temp database with "OTRA" rows. Its table snapshot is taken before the backup of it
    // is written by user 1 through write_encrypted_backup directly.
    auto other = testing::open_test_db(other_dir_);
    EXPECT_NE(other, nullptr);
    auto lock = other->lock();
    testing::add_shop_rows(lock->conn(), "OTRA");
    if (contents) *contents = testing::all_tables(lock->conn());
    const fs::path path = out_.path() / "otra.krva";
    auto written = write_encrypted_backup(Store{lock->conn(), system_clock()}, path, 1);
    EXPECT_TRUE(written) << written.error();
    return path;
  }

  testing::TempDir app_dir_;
  testing::ScopedEnv local_app_data_{"LOCALAPPDATA", app_dir_.path().string()};
  testing::TempDir home_;
  testing::ScopedEnv home_env_{"HOME", home_.path().string()};
  testing::ScopedEnv xdg_config_{"XDG_CONFIG_HOME", (home_.path() / ".config").string()};
  // The variable is unset for the life of the fixture.
  testing::ScopedEnv no_key_{kPortableKeyEnvVar, std::nullopt};
  testing::TempDir db_dir_;
  testing::TempDir other_dir_;
  testing::TempDir out_;
  // Opened before the dispatcher, which keeps a reference to it.
  std::unique_ptr<DbState> db_ = testing::open_test_db(db_dir_);
  SessionState session_;
  NoForwarder forwarder_;
  Dispatcher dispatcher_{CommandContext{*db_, session_, forwarder_}};
};

// Who may do what, and the secondary register's refusal before anything else.
TEST_F(BackupCommandsTest, RolesAndTheSecondaryRegisterAreCheckedFirst) {
  const fs::path backup = other_backup(nullptr);
  const Json export_args = {{"destinationPath", (out_.path() / "x.krva").string()}};
  const Json import_args = {{"sourcePath", backup.string()}};
  struct Case {
    const char* name;
    NetworkMode mode;
    std::optional<UserRole> role;
    const char* command;
    Json args;
    std::optional<std::string> error;  // none: succeeds
  };
  const Case cases[] = {
      {"secondary export, nobody", NetworkMode::client_terminal, std::nullopt, "export_encrypted_backup", export_args,
       kBackupFromClientText},
      {"secondary export data, owner", NetworkMode::client_terminal, UserRole::owner, "export_encrypted_backup_data",
       export_args, kBackupFromClientText},
      {"secondary import, nobody", NetworkMode::client_terminal, std::nullopt, "import_migration_backup", import_args,
       kRestoreFromClientText},
      {"export, nobody", NetworkMode::standalone, std::nullopt, "export_encrypted_backup", export_args,
       kLoginRequiredText},
      {"export, cashier", NetworkMode::standalone, UserRole::cashier, "export_encrypted_backup", export_args,
       kPermissionDeniedText},
      {"export, supervisor", NetworkMode::standalone, UserRole::supervisor, "export_encrypted_backup", export_args,
       std::nullopt},
      {"import, supervisor", NetworkMode::cloud_sync, UserRole::supervisor, "import_migration_backup", import_args,
       kPermissionDeniedText},
      {"import, cashier", NetworkMode::standalone, UserRole::cashier, "import_migration_backup", import_args,
       kPermissionDeniedText},
  };
  // Snapshot taken before any case runs, so the comparison at the end covers every refused case
  // and the one allowed export together.
  const auto before = without_audit(tables(), "BACKUP_EXPORT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_mode(c.mode);
    // Each case starts with no session user and its own mode written to the config.
    session_.set_current_user(std::nullopt);
    if (c.role) login_as(*c.role);
    auto r = invoke(c.command, c.args);
    if (c.error) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, *c.error);
    } else {
      EXPECT_TRUE(r.ok) << r.error;
    }
  }
  // Only export audit rows differ. The supervisor's export wrote a file but no other table change,
  // and the refused commands changed nothing.
  EXPECT_EQ(without_audit(tables(), "BACKUP_EXPORT"), before);
  // Even client_terminal mode forwards nothing; the secondary register is refused locally, before
  // the login check, as the "nobody" cases show.
  EXPECT_EQ(forwarder_.forwarded, 0);
}

TEST_F(BackupCommandsTest, ExportDataGivesTheSavedFilesBytes) {
  login_as(UserRole::owner);
  const fs::path pdf_folder = db_->data_dir() / "pdf_tickets";
  struct Case {
    const char* name;
    Json args;
    std::optional<fs::path> exact;  // none: the default folder and name
  };
  const Case cases[] = {
      {"absent", Json::object(), std::nullopt},
      {"null", {{"destinationPath", nullptr}}, std::nullopt},
      {"blank", {{"destinationPath", "   "}}, std::nullopt},
      {"full path", {{"destinationPath", " " + (out_.path() / "a" / "b.krva").string() + " "}},
       out_.path() / "a" / "b.krva"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = invoke("export_encrypted_backup_data", c.args);
    ASSERT_TRUE(r.ok) << r.error;
    const Json dto = Json::parse(r.result_json);
    ASSERT_TRUE(dto.is_object());
    // The serialized reply starts with the filename key, the first field of BackupExportDataDto's
    // record.
    EXPECT_EQ(r.result_json.substr(0, 12), "{\"filename\":");
    const fs::path saved = dto["saved_path"].get<std::string>();
    if (c.exact) {
      EXPECT_EQ(saved, *c.exact);
    } else {
      EXPECT_EQ(saved.parent_path(), pdf_folder);
      EXPECT_TRUE(dto["filename"].get<std::string>().starts_with("carbunex_respaldo_"));
    }
    EXPECT_EQ(dto["filename"], saved.filename().string());
    auto decoded = base64_decode(dto["base64_data"].get<std::string>());
    ASSERT_TRUE(decoded);
    // The base64 payload is exactly the bytes of the saved file.
    EXPECT_EQ(*decoded, testing::read_bytes(saved));
  }
  auto plain = invoke("export_encrypted_backup", {{"destinationPath", (out_.path() / "p.krva").string()}});
  ASSERT_TRUE(plain.ok) << plain.error;
  // The plain export answers the saved path as a JSON string.
  EXPECT_EQ(plain.result_json, Json((out_.path() / "p.krva").string()).dump());
  // The database's -wal file beside it is refused as a destination, like the database itself.
  auto refused = invoke("export_encrypted_backup", {{"destinationPath", db_->db_path().string() + "-wal"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "El respaldo no puede guardarse sobre la base de datos en uso; elija otro archivo.");
}

TEST_F(BackupCommandsTest, ImportReplacesTheDataAndEndsTheSession) {
  set_mode(NetworkMode::server_host);  // no service answers: none is stopped or started
  login_as(UserRole::owner);
  testing::TableContents backup_tables;
  const fs::path backup = other_backup(&backup_tables);

  auto missing = invoke("import_migration_backup", {{"sourcePath", (out_.path() / "no.krva").string()}});
  EXPECT_EQ(missing.error, "El archivo .krva indicado no existe.");
  // With no arguments at all, the missing key is reported before the role or the file.
  auto absent = invoke("import_migration_backup");
  EXPECT_FALSE(absent.ok);
  EXPECT_EQ(absent.error, "command import_migration_backup missing required key sourcePath");

  // The source path is trimmed of spaces and the tab before the file is looked up.
  auto r = invoke("import_migration_backup", {{"sourcePath", "  " + backup.string() + "\t"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.result_json, "\"Datos migrados correctamente.\"");
  EXPECT_FALSE(session_.current_user());

  auto after = tables();
  const auto is_import = [](const std::string& row) {
    return row.find("BACKUP_MIGRATION_IMPORT") != std::string::npos;
  };
  // Exactly one import audit row is written, into the restored database.
  EXPECT_EQ(std::count_if(after["app_audit_log"].begin(), after["app_audit_log"].end(), is_import), 1);
  // Apart from that row and the sequence counter, every table equals the other installation's
  // snapshot.
  EXPECT_EQ(without_audit(after, "BACKUP_MIGRATION_IMPORT"), without_audit(backup_tables, "BACKUP_EXPORT"));
  EXPECT_EQ(forwarder_.forwarded, 0);

  // Logged out: the next restore needs a login against the restored users.
  auto again = invoke("import_migration_backup", {{"sourcePath", backup.string()}});
  EXPECT_EQ(again.error, kLoginRequiredText);
}

TEST_F(BackupCommandsTest, FailedImportChangesNothingAndKeepsTheSession) {
  login_as(UserRole::owner);
  const fs::path bad = out_.path() / "malo.krva";
  // A file that starts like a backup but whose remainder cannot be decrypted is refused while
  // staging, before anything is replaced.
  std::ofstream(bad, std::ios::binary) << "KRVA1" << std::string(40, 'x');
  const auto before = tables();
  auto r = invoke("import_migration_backup", {{"sourcePath", bad.string()}});
  EXPECT_EQ(r.error, "No se pudo descifrar el respaldo .krva (archivo dañado o alterado).");
  EXPECT_EQ(tables(), before);
  // The session is cleared only after a successful replacement, so a failed restore keeps it.
  EXPECT_TRUE(session_.current_user());
}

// Two restores asked for together: the second is refused at once instead of
// queueing behind the first and replacing its result; the first still ends
// well and the original data stays in its kept copy.
TEST_F(BackupCommandsTest, TwoRestoresAtOnceOneRunsTheOtherIsRefused) {
  login_as(UserRole::owner);
  const Json args = {{"sourcePath", other_backup(nullptr).string()}};
  std::future<CommandReply> a, b;
  {
    // Holding the store lock keeps whichever restore claims first inside
    // its run until both have been asked for.
    auto lock = db_->lock();
    ASSERT_TRUE(lock);
    a = std::async(std::launch::async, [&] { return invoke("import_migration_backup", args); });
    b = std::async(std::launch::async, [&] { return invoke("import_migration_backup", args); });
    // Loops until one future is ready, which can only be the refused one while the lock is held.
    // Leaving the scope then releases the lock for the other.
    while (a.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
           b.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    }
  }
  const CommandReply ra = a.get();
  const CommandReply rb = b.get();
  // Exactly one of the two succeeds.
  EXPECT_NE(ra.ok, rb.ok) << ra.error << " / " << rb.error;
  const CommandReply& refused = ra.ok ? rb : ra;
  const CommandReply& done = ra.ok ? ra : rb;
  EXPECT_EQ(refused.error, kRestoreBusyText);
  EXPECT_EQ(done.result_json, "\"Datos migrados correctamente.\"");

  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(db_->data_dir())) {
    if (e.path().filename().string().starts_with(kPreviousDbPrefix)) kept.push_back(e.path());
  }
  // One previous-database copy exists, so the refused restore made none of its own.
  ASSERT_EQ(kept.size(), 1u);
  auto old = Connection::open(kept[0].string());
  ASSERT_TRUE(old);
  // The kept copy opens as a sound SQLite file.
  EXPECT_EQ(*old->query_text("PRAGMA integrity_check"), "ok");
  // It holds this installation's marker row, not the restored one's.
  EXPECT_EQ(testing::query_column(*old, "SELECT key FROM sync_meta WHERE key LIKE 'nota_%'"),
            std::vector<std::string>{"nota_AQUI"});
}

// A folder chosen as the backup to restore is refused in Spanish with the
// reason, never with the runtime's stream text, and nothing changes.
TEST_F(BackupCommandsTest, FolderAsTheSourceIsRefusedInSpanish) {
  login_as(UserRole::owner);
  const fs::path folder = out_.path() / "respaldos";
  fs::create_directories(folder);
  const auto before = tables();
  // The folder path is refused both with and without a trailing slash.
  for (const std::string& path : {folder.string(), folder.string() + "/"}) {
    auto r = invoke("import_migration_backup", {{"sourcePath", path}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "No se pudo leer el archivo: es una carpeta.") << path;
  }
  EXPECT_EQ(tables(), before);
  EXPECT_TRUE(session_.current_user());
}

// On a main register the service that shares the file is stopped for the
// swap and started again; a file refused before the swap never stops it.
TEST_F(BackupCommandsTest, MainRegisterStopsItsServiceOnlyForTheSwap) {
  FakeLocalService service;
  // Starting the service through the forwarder brings the fake back up, as the real program would.
  forwarder_.on_start = [&] { service.start(); };
  // The config points server_host at the fake's port, so import_backup_body finds the service
  // answering.
  set_mode(NetworkMode::server_host, service.port());
  login_as(UserRole::owner);

  const fs::path bad = out_.path() / "malo.krva";
  std::ofstream(bad, std::ios::binary) << "no es un respaldo";
  // This file is rejected while staging, before the service would be stopped.
  auto refused = invoke("import_migration_backup", {{"sourcePath", bad.string()}});
  EXPECT_EQ(refused.error, "El archivo no es un respaldo válido de CARBUNEX (.krva).");
  // Neither a shutdown request nor a start followed the refusal.
  EXPECT_EQ(service.shutdowns(), 0);
  EXPECT_EQ(forwarder_.starts, 0);

  auto r = invoke("import_migration_backup", {{"sourcePath", other_backup(nullptr).string()}});
  ASSERT_TRUE(r.ok) << r.error;
  // The good restore asks for exactly one shutdown and one start, and the service answers again
  // afterwards.
  EXPECT_EQ(service.shutdowns(), 1);
  EXPECT_EQ(forwarder_.starts, 1);
  EXPECT_TRUE(service.up());
}

}  // namespace
}  // namespace carbunex
