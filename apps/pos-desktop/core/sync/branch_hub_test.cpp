/*
 * Tests run_branch_hub_round and push_branches_catalog_cloud against a local HTTP server that
 * plays a scripted relay and records each request's path, JSON body, store-code header and token
 * header. Each test opens a fresh database in a temporary folder and writes sync meta keys through
 * the fixture. It then runs a round and checks what the relay saw and which meta keys moved. Some
 * tests start a relay and destroy it at once, keeping only its URL, so that the round meets a lost
 * connection.
 */
#include "sync/branch_hub.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/json_decode.h"
#include "branches/branch_registry.h"
#include "db/store.h"
#include "db/test_support.h"
#include "platform/net/http_server.h"

namespace carbunex {
namespace {

using testing::TempDir;

// One request as the relay got it. A body that is not JSON parses to a discarded value rather than
// throwing. The two header fields stay empty when their header is absent.
struct SeenRequest {
  std::string path;
  Json body;
  std::string store_code;
  std::string token;
};

// A relay on 127.0.0.1 that answers as told and remembers what it was sent.
class ScriptedRelay {
 public:
  using Answer = std::function<HttpResponse(const SeenRequest&)>;
  // Port 0 lets the system pick a free port. The handler appends to seen_ under mutex_, because
  // the test reads seen_ while the server may be answering.
  explicit ScriptedRelay(Answer answer) : answer_(std::move(answer)) {
    auto s = HttpServer::start("127.0.0.1", 0, [this](const HttpRequest& req) {
      SeenRequest seen{req.path, Json::parse(req.body, nullptr, false), "", ""};
      for (const auto& [k, v] : req.headers) {
        // Header names are matched exactly, in lower case.
        if (k == "x-store-code") seen.store_code = v;
        if (k == "x-sync-token") seen.token = v;
      }
      {
        std::lock_guard<std::mutex> g(mutex_);
        seen_.push_back(seen);
      }
      // The answer is computed outside the lock, from the recorded copy.
      return answer_(seen);
    });
    // If the server failed to start, server_ stays null and ok() is false. url() dereferences
    // server_, so tests assert ok() first.
    if (s) server_ = std::move(*s);
  }
  bool ok() const { return server_ != nullptr; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }
  std::vector<SeenRequest> seen() {
    std::lock_guard<std::mutex> g(mutex_);
    return seen_;
  }
  // Counts only requests whose path matches exactly.
  int count(const std::string& path) {
    int n = 0;
    for (const auto& r : seen()) n += r.path == path ? 1 : 0;
    return n;
  }

 private:
  Answer answer_;
  std::mutex mutex_;
  std::vector<SeenRequest> seen_;
  // Declared last so it is destroyed first, which stops the handler before answer_, mutex_ and
  // seen_ go away.
  std::unique_ptr<HttpServer> server_;
};

HttpResponse json_reply(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

class BranchHubTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(db_, nullptr); }

  // An ASSERT inside this void helper returns only from the helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void set(std::initializer_list<std::pair<const char*, std::string>> pairs) {
    auto lock = db_->lock();
    for (const auto& [k, v] : pairs) ASSERT_TRUE(set_sync_meta(lock->conn(), k, v));
  }
  std::string meta(const char* key) {
    auto lock = db_->lock();
    return sync_meta_get(lock->conn(), key).value_or("");
  }
  // Configures the branch side of the hub: enabled, address, code, token and the catalogue
  // sequence the next pull starts from.
  void connect_hub(const std::string& url, const std::string& catalog_seq) {
    set({{"branch_hub_enabled", "1"},
         {"branch_hub_url", url},
         {"branch_hub_code", "STR-ABC123"},
         {"branch_hub_token", "secreto-hub"},
         {"branch_catalog_pull_seq", catalog_seq}});
  }
  void add_remote_branch() {
    auto lock = db_->lock();
    auto made = create_branch(Store{lock->conn(), system_clock()}, ActiveUser{1, "Dueña", UserRole::owner},
                              CreateBranchInput{"Valencia", "Valencia", ""});
    ASSERT_TRUE(made) << made.error();
  }

  // Declaration order is initialisation order: the folder exists before LOCALAPPDATA points at it,
  // and both exist before the database opens.
  TempDir dir_;
  testing::ScopedEnv appdata_{"LOCALAPPDATA", dir_.path().string()};
  std::unique_ptr<DbState> db_ = testing::open_test_db(dir_);
};

TEST_F(BranchHubTest, AFreshStoreHasTheEmptyFingerprint) {
  auto lock = db_->lock();
  // An empty store's fingerprint is all zero counts.
  EXPECT_EQ(branch_change_fingerprint(lock->conn()), "0:0:0|0:0|0");
}

TEST_F(BranchHubTest, TheBranchSidePushesUntilAcceptedAndMovesItsSequenceToTheReplysMax) {
  // Captured by reference, so the test can turn the push from refused to accepted between rounds.
  int push_status = 500;
  ScriptedRelay relay([&](const SeenRequest& r) {
    if (r.path == "/api/v1/branches/push") return json_reply(push_status, "{}");
    return json_reply(200, R"({"ok":true,"max_seq":12})");  // no "packages": read as empty
  });
  ASSERT_TRUE(relay.ok());
  // The trailing slash on the address still yields "/api/v1/branches/push" paths.
  ASSERT_NO_FATAL_FAILURE(connect_hub(relay.url() + "/", "5"));

  // Refused push: nothing recorded, the pull still runs.
  ASSERT_TRUE(run_branch_hub_round(*db_, system_clock()));
  // A push refused with 500 records no fingerprint, so the next round pushes again. The pull still
  // moves the sequence from 5 to the reply's 12.
  EXPECT_EQ(meta("last_pushed_branch_fp"), "");
  EXPECT_EQ(meta("branch_catalog_pull_seq"), "12");
  auto seen = relay.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body["package_kind"], "branch_report");
  EXPECT_EQ(seen[0].store_code, "STR-ABC123");
  EXPECT_EQ(seen[0].token, "secreto-hub");
  // The pull asks from since_seq 5, the stored meta value.
  EXPECT_EQ(seen[1].body, (Json{{"branch_code", "SUC-01"}, {"package_kind", "catalog_update"}, {"since_seq", 5}}));

  // Accepted at the next round with the same fingerprint; after that no
  // push while nothing changes, but the catalogue is still asked for.
  push_status = 200;
  ASSERT_TRUE(run_branch_hub_round(*db_, system_clock()));
  EXPECT_EQ(meta("last_pushed_branch_fp"), "0:0:0|0:0|0");
  EXPECT_FALSE(meta("branch_last_sync_at").empty());
  ASSERT_TRUE(run_branch_hub_round(*db_, system_clock()));
  // Over three rounds, push runs only in the first two (500, then 200): the third has an unchanged
  // fingerprint. Pull runs in all three.
  EXPECT_EQ(relay.count("/api/v1/branches/push"), 2);
  EXPECT_EQ(relay.count("/api/v1/branches/pull"), 3);
  EXPECT_EQ(relay.seen().back().body["since_seq"], 12);
}

TEST_F(BranchHubTest, UnreadableAndRefusedPackagesArePassedOverAndShownAndTheirSeqCounts) {
  ScriptedRelay relay([](const SeenRequest& r) {
    if (r.path == "/api/v1/branches/push") return json_reply(200, "{}");
    // Two bad packages: the first is not base64, the second decodes to bytes that are refused as a
    // package. max_seq 3 is lower than both seqs.
    return json_reply(200, R"({"max_seq":3,"packages":[{"seq":13,"payload_b64":"no es base64!"},)"
                           R"({"seq":14,"payload_b64":")" + base64_encode(std::string("CSYN1 roto")) + R"("}]})");
  });
  ASSERT_TRUE(relay.ok());
  ASSERT_NO_FATAL_FAILURE(connect_hub(relay.url(), "no-es-numero"));
  ASSERT_TRUE(run_branch_hub_round(*db_, system_clock()));
  // A stored sequence that is not a number is sent as 0.
  EXPECT_EQ(relay.seen().back().body["since_seq"], 0);
  // The sequence moves to the highest package seq, 14, not to max_seq 3, so the bad packages are
  // not fetched again.
  EXPECT_EQ(meta("branch_catalog_pull_seq"), "14");
  // rfind(prefix, 0) == 0 is a prefix check; the error names package 14.
  EXPECT_EQ(meta("last_error").rfind("Paquete de sucursal #14 rechazado: ", 0), 0u) << meta("last_error");
}

TEST_F(BranchHubTest, ALostConnectionEndsTheRoundWithoutTheTokenAndChangesNothing) {
  std::string url;
  {
    ScriptedRelay gone([](const SeenRequest&) { return json_reply(200, "{}"); });
    ASSERT_TRUE(gone.ok());
    url = gone.url();
  }
  ASSERT_NO_FATAL_FAILURE(connect_hub(url, "7"));
  auto round = run_branch_hub_round(*db_, system_clock());
  // A failed connection fails the round and leaves every meta key as it was.
  ASSERT_FALSE(round);
  EXPECT_EQ(round.error().rfind("Sin conexión al servidor Nube para sucursal: ", 0), 0u) << round.error();
  EXPECT_FALSE(round.error().contains("secreto-hub"));
  EXPECT_EQ(meta("last_pushed_branch_fp"), "");
  EXPECT_EQ(meta("branch_catalog_pull_seq"), "7");
  EXPECT_EQ(meta("branch_last_sync_at"), "");
}

TEST_F(BranchHubTest, TheHeadOfficePullsReportsOnlyWithCloudSyncAndARemoteBranch) {
  ScriptedRelay relay([](const SeenRequest&) { return json_reply(200, R"({"max_seq":4,"packages":[]})"); });
  ASSERT_TRUE(relay.ok());
  set({{"cloud_enabled", "0"}, {"cloud_url", relay.url()}, {"store_code", " STR-HQ0001 "}, {"sync_token", "t"}});
  ASSERT_NO_FATAL_FAILURE(add_remote_branch());
  ASSERT_TRUE(run_branch_hub_round(*db_, system_clock()));
  EXPECT_EQ(relay.seen().size(), 0u);

  set({{"cloud_enabled", "1"}});
  ASSERT_TRUE(run_branch_hub_round(*db_, system_clock()));
  auto seen = relay.seen();
  ASSERT_EQ(seen.size(), 1u);
  // The head office's report pull carries no branch code and starts from 0.
  EXPECT_EQ(seen[0].body, (Json{{"package_kind", "branch_report"}, {"since_seq", 0}}));
  EXPECT_EQ(seen[0].store_code, "STR-HQ0001");
  EXPECT_EQ(meta("branch_report_pull_seq"), "4");
}

TEST_F(BranchHubTest, WithCloudSyncButNoRemoteBranchNoReportIsPulled) {
  ScriptedRelay relay([](const SeenRequest&) { return json_reply(200, R"({"max_seq":4})"); });
  ASSERT_TRUE(relay.ok());
  set({{"cloud_enabled", "1"}, {"cloud_url", relay.url()}, {"store_code", "STR-HQ0001"}, {"sync_token", "t"}});
  ASSERT_TRUE(run_branch_hub_round(*db_, system_clock()));
  EXPECT_EQ(relay.seen().size(), 0u);
}

TEST_F(BranchHubTest, TheCataloguePushNeedsCloudSettingsAndNamesTheBranchItCouldNotReach) {
  // With no cloud settings stored, the push fails with this fixed text.
  EXPECT_EQ(push_branches_catalog_cloud(*db_, system_clock()).error(), kCatalogPushNeedsCloudText);

  std::string url;
  {
    ScriptedRelay gone([](const SeenRequest&) { return json_reply(200, "{}"); });
    ASSERT_TRUE(gone.ok());
    url = gone.url();
  }
  set({{"cloud_enabled", "1"}, {"cloud_url", url}, {"store_code", "STR-HQ0001"}, {"sync_token", "secreto"}});
  auto none = push_branches_catalog_cloud(*db_, system_clock());
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, 0);  // no remote branch: the server is not asked

  ASSERT_NO_FATAL_FAILURE(add_remote_branch());
  auto lost = push_branches_catalog_cloud(*db_, system_clock());
  ASSERT_FALSE(lost);
  // The error names the branch the push could not reach and never carries the token.
  EXPECT_EQ(lost.error().rfind("Error enviando catálogo a SUC-02: ", 0), 0u) << lost.error();
  EXPECT_FALSE(lost.error().contains("secreto"));
}

}  // namespace
}  // namespace carbunex
