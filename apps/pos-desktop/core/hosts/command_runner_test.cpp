// The runner of the calls that wait on the network, against a sync server
// that takes connections and never answers: sync rounds asked for while
// one waits share it, other calls each run, the runner holds no more than
// its bound, and stopping drops the calls that wait.
#include "hosts/command_runner.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "auth/session.h"
#include "commands/local_dispatcher_test_support.h"
#include "db/test_support.h"
#include "hosts/silent_server_test_support.h"
#include "platform/net/http_server_test_support.h"
#include "sync/sync_test_support.h"

namespace carbunex {
namespace {

using carbunex::testing::eventually;
using carbunex::testing::SilentServer;

struct Answered {
  std::string command;
  CommandReply reply;
};

class CommandRunnerTest : public ::testing::Test, protected carbunex::testing::LocalDispatcher {
 protected:
  void SetUp() override {
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(silent.listening());
    ASSERT_TRUE(testing::link_device(*db, silent.url(), {"TIENDA-1", "token-1"}, "Caja 1"));
  }

  // Submits the call; its answer is kept in `answered`.
  bool submit(CommandRunner& runner, const std::string& command, Json args = Json::object()) {
    return runner.submit(command, std::move(args), [this, command](const CommandReply& r) {
      std::lock_guard<std::mutex> g(mu);
      answered.push_back({command, r});
    });
  }
  std::size_t answers() {
    std::lock_guard<std::mutex> g(mu);
    return answered.size();
  }
  Json test_args() const { return {{"cloudUrl", silent.url()}}; }

  SilentServer silent;
  std::mutex mu;
  std::vector<Answered> answered;
};

TEST_F(CommandRunnerTest, SyncRoundsAskedForWhileOneWaitsShareItAndOtherCallsEachRun) {
  CommandRunner runner(dispatcher, {.threads = 4, .held = 64});
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(submit(runner, "sync_cloud_now"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(submit(runner, "test_cloud_connection", test_args()));

  // One round and three connection tests are on the wire, nothing more.
  ASSERT_TRUE(eventually([&] { return silent.taken() == 4 && runner.load().running == 4; }));
  CommandRunner::Load load = runner.load();
  EXPECT_EQ(load.queued, 0u);
  EXPECT_EQ(load.held, 9u);
  EXPECT_EQ(answers(), 0u);

  silent.release();
  ASSERT_TRUE(eventually([&] { return answers() == 9; }));
  EXPECT_EQ(runner.load().held, 0u);
  std::vector<std::string> round_errors;
  for (const auto& a : answered) {
    SCOPED_TRACE(a.command);
    ASSERT_FALSE(a.reply.ok);
    if (a.command == "sync_cloud_now") {
      EXPECT_EQ(a.reply.error.rfind("Sin conexión al servidor Nube: ", 0), 0u) << a.reply.error;
      round_errors.push_back(a.reply.error);
    } else {
      EXPECT_EQ(a.reply.error.rfind("No se pudo contactar a " + silent.url() + ": ", 0), 0u) << a.reply.error;
    }
  }
  ASSERT_EQ(round_errors.size(), 6u);
  for (const auto& e : round_errors) EXPECT_EQ(e, round_errors.front());  // one round's reply

  // A round asked for once that one is over runs a round of its own.
  ASSERT_TRUE(submit(runner, "sync_cloud_now"));
  ASSERT_TRUE(eventually([&] { return answers() == 10; }));
  EXPECT_EQ(answered.back().reply.error.rfind("Sin conexión al servidor Nube: ", 0), 0u) << answered.back().reply.error;
}

TEST_F(CommandRunnerTest, HoldsNoMoreThanItsBoundAndStoppingDropsTheCallsThatWait) {
  CommandRunner runner(dispatcher, {.threads = 1, .held = 3});
  ASSERT_TRUE(submit(runner, "test_cloud_connection", test_args()));
  ASSERT_TRUE(eventually([&] { return silent.taken() == 1; }));
  // The waiting calls keep a token the runner drops along with them.
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watched = token;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(runner.submit("test_cloud_connection", test_args(), [token](const CommandReply&) { ADD_FAILURE(); }));
  }
  token.reset();
  CommandRunner::Load load = runner.load();
  EXPECT_EQ(load.running, 1u);
  EXPECT_EQ(load.queued, 2u);
  EXPECT_EQ(load.held, 3u);
  EXPECT_EQ(load.threads, 1u);
  // Full: neither another call nor a sync round is taken.
  EXPECT_FALSE(submit(runner, "test_cloud_connection", test_args()));
  EXPECT_FALSE(submit(runner, "sync_cloud_now"));

  auto stopped = std::async(std::launch::async, [&] { runner.stop(); });
  ASSERT_TRUE(eventually([&] { return watched.expired(); }));  // the waiting ones are gone, unanswered
  EXPECT_EQ(answers(), 0u);  // the running one still waits on the server
  silent.release();
  stopped.get();
  ASSERT_EQ(answers(), 1u);  // the running one finished and was answered
  EXPECT_FALSE(answered.front().reply.ok);
  EXPECT_FALSE(submit(runner, "list_users_public"));
}

TEST(CommandRunnerTable, OnlyTheAsyncCommandsWaitOnTheNetwork) {
  EXPECT_TRUE(waits_on_network("sync_cloud_now"));
  EXPECT_TRUE(waits_on_network("test_cloud_connection"));
  EXPECT_TRUE(waits_on_network("fetch_bcv_rate_online"));
  EXPECT_FALSE(waits_on_network("list_users_public"));
  EXPECT_FALSE(waits_on_network("no_such_command"));
}

}  // namespace
}  // namespace carbunex
