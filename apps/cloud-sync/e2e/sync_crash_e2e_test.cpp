// A hub killed outright (SIGKILL) while devices push: started again on the
// same file, it has every event it acknowledged, no part of any batch it
// did not, gap-free sequence numbers, and a stock projection that moved
// with exactly the events stored.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/wait_test_support.h"
#include "cloud_sync/test_support.h"
#include "hub_process.h"

namespace carbunex::cloud_sync::testing {
namespace {

// Four threads push batches of 50 events until the hub dies; the kill comes once 60 batches in all
// have been acknowledged, or sooner if a push already failed.
constexpr int kPushers = 4;
constexpr int kBatchSize = 50;
constexpr int kAckedBatchesBeforeKill = 60;

TEST(HubCrash, AKilledHubKeepsEveryAcknowledgedBatchWholeAndNothingHalfDone) {
  TempDir dir;
  std::string error;
  auto hub = HubProcess::start_on_free_port(dir.path(), &error);
  ASSERT_TRUE(hub.has_value()) << error;
  HubClient client = hub->client();
  auto provisioned = client.post("/api/v1/stores/provision",
                                 {{"store_name", "T"}, {"device_id", "d0"}, {"terminal_name", "Caja"}});
  ASSERT_EQ(provisioned.status, 200);
  const std::string code = provisioned.body["store_code"], token = provisioned.body["sync_token"];

  std::mutex mu;
  std::set<std::string> acked_batches;
  std::atomic<bool> server_gone{false};
  std::atomic<int> acked_count{0};
  std::vector<std::thread> pushers;
  for (int t = 0; t < kPushers; ++t) {
    pushers.emplace_back([&, t] {
      for (int b = 0; !server_gone.load(); ++b) {
        std::string batch = "t" + std::to_string(t) + "-b" + std::to_string(b);
        Json events = Json::array();
        for (int i = 0; i < kBatchSize; ++i) {
          events.push_back(wire_event(batch + "-e" + std::to_string(i), "stock_adjust",
                                      {{"variant_uuid", "v"}, {"qty_delta", 1}, {"batch", batch}}));
        }
        // A last_pulled_seq far beyond any sequence this test reaches means replies carry no
        // stored events back, and each thread pushes as its own device.
        auto r = client.post_as("/api/v1/sync", sync_body(1'000'000'000, events, "d" + std::to_string(t)), code,
                                token);
        if (r.status != 200) {
          server_gone = true;  // this batch's fate is unknown: it may or may not be stored
          return;
        }
        // A 200 that acknowledged fewer than 50 events would mean part of a batch was dropped.
        ASSERT_EQ(r.body["accepted_uuids"].size(), static_cast<std::size_t>(kBatchSize));
        std::lock_guard<std::mutex> g(mu);
        acked_batches.insert(batch);
        ++acked_count;
      }
    });
  }
  // `pushed` is only asserted after the kill and the joins: failing first would return with the
  // threads still running.
  const bool pushed = carbunex::testing::wait_until(
      [&] { return acked_count.load() >= kAckedBatchesBeforeKill || server_gone.load(); }, std::chrono::seconds(120));
  // SIGKILL lets the hub finish nothing, so only what it had made durable survives.
  ASSERT_EQ(::kill(hub->process().pid(), SIGKILL), 0);
  ASSERT_TRUE(hub->process().wait_exit(30000).has_value());
  // Also set here so threads whose pushes all succeeded still leave their loops.
  server_gone = true;
  for (auto& p : pushers) p.join();
  ASSERT_TRUE(pushed) << "only " << acked_count.load() << " batches were acknowledged in 120 s";

  // Started again on the same file (and its own port).
  ASSERT_TRUE(hub->start_again(&error)) << error;
  HubClient after = hub->client();
  std::map<std::string, int> events_per_batch;
  std::set<std::string> uuids;
  std::int64_t last = 0;
  // Pages from 0 until has_more is false; each event's seq must be one above the last seen.
  for (bool more = true; more;) {
    auto r = after.post_as("/api/v1/sync", sync_body(last), code, token);
    ASSERT_EQ(r.status, 200) << r.text;
    for (const auto& e : r.body["events"]) {
      ASSERT_EQ(e["server_seq"], last + 1) << "sequence numbers without gaps";
      last = e["server_seq"];
      ASSERT_TRUE(uuids.insert(e["event_uuid"].get<std::string>()).second) << "no event twice";
      ++events_per_batch[e["payload"]["batch"].get<std::string>()];
    }
    more = r.body["has_more"];
    if (!more) {
      EXPECT_EQ(r.body["server_seq"], last);
      ASSERT_EQ(r.body["variant_stocks"].size(), 1u);
      // Each stored event adds 1 to the single variant "v", so its stock must equal the last
      // sequence: 3,050 stored events give 3050.
      EXPECT_EQ(r.body["variant_stocks"][0]["stock"], last) << "the projection moved with exactly the stored events";
    }
  }
  for (const auto& [batch, n] : events_per_batch) EXPECT_EQ(n, kBatchSize) << "batch " << batch << " is partial";
  for (const auto& batch : acked_batches) EXPECT_TRUE(events_per_batch.contains(batch)) << "acknowledged " << batch << " lost";
  // More batches may be stored than acknowledged: a batch whose reply was lost in the kill may
  // still be whole on disk.
  EXPECT_GE(events_per_batch.size(), acked_batches.size());
  std::cout << "[ note ] " << acked_batches.size() << " batches acknowledged before the kill, "
            << events_per_batch.size() << " stored\n";
}

}  // namespace
}  // namespace carbunex::cloud_sync::testing
