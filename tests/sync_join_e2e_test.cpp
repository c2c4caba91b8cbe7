// Joining a store as it happens at a shop: a fresh register joins in a
// process of its own that is killed with SIGKILL partway through the join,
// then starts again and runs its next sync round. The round finishes the
// join: the register ends with the store's owner and no second owner with
// the factory PIN beside it.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include <optional>
#include <ostream>
#include <string>

#include "app/network_config.h"
#include "app/open_database.h"
#include "cash/blind_close.h"
#include "sales/register_shifts.h"
#include "db/test_support.h"
#include "support/carbunex_process.h"
#include "sync/join_mark.h"
#include "sync/provisioning.h"
#include "sync/sync_cycle.h"
#include "sync/sync_test_support.h"

namespace carbunex {
namespace {

using testing::LocalSyncServer;
using testing::TempDir;

struct OwnerRow {
  std::string sync_uuid;
  std::string full_name;
  bool operator==(const OwnerRow&) const = default;
  friend void PrintTo(const OwnerRow& r, std::ostream* os) { *os << r.full_name << " (" << r.sync_uuid << ")"; }
};

std::vector<OwnerRow> owners(DbState& db) {
  std::vector<OwnerRow> out;
  auto lock = db.lock();
  auto st = lock->conn().prepare(
      "SELECT COALESCE(sync_uuid, ''), full_name FROM users WHERE role = 'owner' ORDER BY id ASC");
  while (st) {
    auto row = st->step();
    if (!row || !*row) break;
    out.push_back({st->get_text(0), st->get_text(1)});
  }
  return out;
}

TEST(SyncJoinE2E, AJoinKilledBeforeItsFirstPullIsFinishedByTheNextRound) {
  TempDir server_dir;
  LocalSyncServer server(server_dir.path() / "cloud.db");
  ASSERT_TRUE(server.start());

  // The store: a register whose owner has set her own name (and PIN).
  TempDir origin_dir;
  testing::ScopedEnv origin_env("LOCALAPPDATA", origin_dir.path().string());
  auto origin = open_database_in(origin_dir.path());
  ASSERT_TRUE(origin) << origin.error();
  {
    auto lock = (*origin)->lock();
    ASSERT_TRUE(lock->conn().execute("UPDATE users SET full_name = 'Dueña de la tienda' WHERE role = 'owner'"));
  }
  auto provisioned = request_store_provisioning(**origin, server.url(), "Caja A", system_clock());
  ASSERT_TRUE(provisioned) << provisioned.error();
  const std::vector<OwnerRow> store_owners = owners(**origin);
  ASSERT_EQ(store_owners.size(), 1u);
  const std::string code = testing::meta(**origin, "store_code");
  const std::string token = testing::meta(**origin, "sync_token");

  // A new register joins; its process dies once the link is written.
  TempDir fresh_dir;
  testing::ScopedEnv fresh_env("LOCALAPPDATA", fresh_dir.path().string());
  std::string error;
  auto child = testing::ChildProcess::spawn(
      SYNC_JOIN_CHILD, {fresh_dir.path().string(), server.url(), code, token, "Caja B", "linked"}, {}, &error);
  ASSERT_TRUE(child) << error;
  std::optional<std::string> line;
  do {
    line = child->read_line(30000);
  } while (line && *line != "stage linked" && !line->starts_with("error"));
  ASSERT_EQ(line.value_or("(nada)"), "stage linked");
  ::kill(child->pid(), SIGKILL);
  auto status = child->wait_exit(10000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status));

  // The next start, and the round the page's timer runs (no login needed).
  auto fresh = open_database_in(fresh_dir.path());
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(testing::meta(**fresh, "last_pulled_seq"), "0");
  EXPECT_NE(testing::meta(**fresh, kJoinPendingKey), "<missing>");
  auto round = run_sync_round(**fresh, false);
  ASSERT_TRUE(round) << round.error();

  EXPECT_EQ(owners(**fresh), store_owners);
  EXPECT_EQ(testing::meta(**fresh, kJoinPendingKey), "<missing>");
  // A later round keeps it so, and sends no owner of its own to the store.
  ASSERT_TRUE(run_sync_round(**fresh, false));
  EXPECT_EQ(owners(**fresh), store_owners);
  ASSERT_TRUE(run_sync_round(**origin, false));
  EXPECT_EQ(owners(**origin), store_owners);
}

// A register whose drawer is open as "Caja A" and that then provisions a
// store, or joins one, under another terminal name.
struct RenameCase {
  const char* name;
  bool provisions;  // false: joins a store made by another register
  const char* new_name;
};

class Installation {
 public:
  explicit Installation(const std::string& terminal) {
    testing::ScopedEnv env("LOCALAPPDATA", dir_.path().string());
    auto db = open_database_in(dir_.path());
    EXPECT_TRUE(db) << (db ? "" : db.error());
    if (db) db_ = std::move(*db);
    LocalNetworkConfig cfg = load_network_config();
    cfg.terminal_name = terminal;
    EXPECT_TRUE(write_local_network_config_json(cfg));
  }
  DbState& db() { return *db_; }
  // Points the network configuration (and with it the cash commands) here.
  testing::ScopedEnv use() { return testing::ScopedEnv("LOCALAPPDATA", dir_.path().string()); }
  std::vector<std::string> open_shift_terminals() {
    auto lock = db_->lock();
    return testing::query_column(lock->conn(),
                                 "SELECT terminal_name FROM cash_registers WHERE status = 'open' ORDER BY id");
  }

 private:
  TempDir dir_;
  std::unique_ptr<DbState> db_;
};

TEST(SyncJoinE2E, TheOpenDrawerMovesToTheTerminalsNewName) {
  const RenameCase cases[] = {{"provisioning", true, "Caja Norte"}, {"joining", false, "Caja Sur"}};
  const ActiveUser owner{1, "Dueña", UserRole::owner};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir server_dir;
    LocalSyncServer server(server_dir.path() / "cloud.db");
    ASSERT_TRUE(server.start());

    Installation here("Caja A");
    Installation other("Caja Principal");
    {
      auto env = here.use();
      auto lock = here.db().lock();
      auto opened = open_register(Store{lock->conn(), system_clock()}, owner, "Caja A", 20.0, 0.0);
      ASSERT_TRUE(opened) << opened.error();
    }
    std::string code, token;
    if (c.provisions) {
      auto env = here.use();
      auto r = request_store_provisioning(here.db(), server.url(), c.new_name, system_clock());
      ASSERT_TRUE(r) << r.error();
      code = testing::meta(here.db(), "store_code");
      token = testing::meta(here.db(), "sync_token");
    } else {
      {
        auto env = other.use();
        ASSERT_TRUE(request_store_provisioning(other.db(), server.url(), "Caja Principal", system_clock()));
      }
      code = testing::meta(other.db(), "store_code");
      token = testing::meta(other.db(), "sync_token");
      auto env = here.use();
      auto r = join_cloud_store_with(here.db(), JoinCloudStoreInput{server.url(), code, token, c.new_name});
      ASSERT_TRUE(r) << r.error();
    }
    {
      auto env = here.use();
      ASSERT_EQ(load_network_config().terminal_name, c.new_name);
      EXPECT_EQ(here.open_shift_terminals(), std::vector<std::string>{c.new_name});
      auto lock = here.db().lock();
      EXPECT_TRUE(read_active_register(lock->conn(), c.new_name).has_value());
    }
    {
      auto env = here.use();
      ASSERT_TRUE(run_sync_round(here.db(), false));
    }
    if (c.provisions) {
      auto env = other.use();
      ASSERT_TRUE(join_cloud_store_with(other.db(), JoinCloudStoreInput{server.url(), code, token, "Caja Principal"}));
    } else {
      auto env = other.use();
      ASSERT_TRUE(run_sync_round(other.db(), false));
    }
    EXPECT_EQ(other.open_shift_terminals(), std::vector<std::string>{c.new_name});

    // The drawer closes under the new name, and the close reaches the other register.
    {
      auto env = here.use();
      auto lock = here.db().lock();
      auto closed = submit_blind_close(Store{lock->conn(), system_clock()}, owner, c.new_name, BlindCloseInput{});
      ASSERT_TRUE(closed) << closed.error();
    }
    {
      auto env = here.use();
      ASSERT_TRUE(run_sync_round(here.db(), false));
    }
    {
      auto env = other.use();
      ASSERT_TRUE(run_sync_round(other.db(), false));
    }
    EXPECT_TRUE(here.open_shift_terminals().empty());
    EXPECT_TRUE(other.open_shift_terminals().empty());
  }
}

}  // namespace
}  // namespace carbunex
