// Load: many devices of one store push and pull at once over loopback
// against the real `carbunex --server` hub, each the way the sync cycle
// does it (up to 200 events pushed per request, pulled 400 at a time until
// nothing is left). Nothing may be lost or stored twice, and every device
// must end with the same log.
//
// 20 devices and 100,000 events by default; CARBUNEX_LOAD_DEVICES and
// CARBUNEX_LOAD_EVENTS change the size (events are split evenly).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include "cloud_sync/test_support.h"
#include "hub_process.h"

namespace carbunex::cloud_sync::testing {
namespace {

constexpr std::size_t kPushBatch = 200;

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

struct Device {
  std::string id;
  std::vector<Json> pending;                    // not yet acknowledged
  std::vector<std::string> log;                 // event uuid by server_seq - 1
  std::int64_t last_pulled = 0;
  std::string failure;
};

// One sync request: push the next batch, take in what the reply carries.
bool exchange(const HubClient& client, const std::string& code, const std::string& token, Device& d) {
  Json events = Json::array();
  std::size_t n = std::min(kPushBatch, d.pending.size());
  for (std::size_t i = 0; i < n; ++i) events.push_back(d.pending[i]);
  auto r = client.post_as("/api/v1/sync", sync_body(d.last_pulled, events, d.id), code, token);
  if (r.status != 200) {
    d.failure = "status " + std::to_string(r.status) + ": " + r.text.substr(0, 200);
    return false;
  }
  if (r.body["accepted_uuids"].size() != n) {
    d.failure = "not every pushed event was acknowledged";
    return false;
  }
  d.pending.erase(d.pending.begin(), d.pending.begin() + static_cast<std::ptrdiff_t>(n));
  for (const auto& e : r.body["events"]) {
    std::int64_t seq = e["server_seq"];
    if (seq != d.last_pulled + 1) {
      d.failure = "expected seq " + std::to_string(d.last_pulled + 1) + ", got " + std::to_string(seq);
      return false;
    }
    d.log.push_back(e["event_uuid"]);
    d.last_pulled = seq;
  }
  return r.body["has_more"].get<bool>();
}

TEST(HubLoad, ManyDevicesPushingAndPullingEndWithOneLog) {
  const int devices = env_int("CARBUNEX_LOAD_DEVICES", 20);
  const int total = env_int("CARBUNEX_LOAD_EVENTS", 100'000);
  const int per_device = total / devices;

  TempDir dir;
  std::string error;
  auto hub = HubProcess::start_on_free_port(dir.path(), &error);
  ASSERT_TRUE(hub.has_value()) << error;
  HubClient client = hub->client();
  auto provisioned = client.post("/api/v1/stores/provision",
                                 {{"store_name", "Carga"}, {"device_id", "d0"}, {"terminal_name", "Caja"}});
  ASSERT_EQ(provisioned.status, 200);
  const std::string code = provisioned.body["store_code"], token = provisioned.body["sync_token"];

  std::vector<Device> ds(static_cast<std::size_t>(devices));
  for (int i = 0; i < devices; ++i) {
    Device& d = ds[static_cast<std::size_t>(i)];
    d.id = "dev-" + std::to_string(i);
    for (int k = 0; k < per_device; ++k) {
      // Positive moves only, so the projection is a plain sum whatever the order.
      d.pending.push_back(wire_event(d.id + "-" + std::to_string(k), "stock_adjust",
                                     {{"variant_uuid", "v-" + std::to_string(i % 7)}, {"qty_delta", 1 + k % 3},
                                      {"note", "carga"}}));
    }
  }
  std::map<std::string, std::int64_t> expected_stock;
  for (int i = 0; i < devices; ++i) {
    for (int k = 0; k < per_device; ++k) expected_stock["v-" + std::to_string(i % 7)] += 1 + k % 3;
  }

  std::vector<std::thread> threads;
  for (auto& d : ds) {
    threads.emplace_back([&] {
      // Push everything, pulling along the way, then pull until caught up.
      while (!d.pending.empty()) {
        if (!exchange(client, code, token, d) && !d.failure.empty()) return;
      }
      while (exchange(client, code, token, d)) {
      }
    });
  }
  for (auto& t : threads) t.join();
  // Devices that finished early missed what others pushed later.
  for (auto& d : ds) {
    while (d.failure.empty() && exchange(client, code, token, d)) {
    }
  }

  const std::size_t expected = static_cast<std::size_t>(per_device) * static_cast<std::size_t>(devices);
  for (const auto& d : ds) {
    ASSERT_TRUE(d.failure.empty()) << d.id << ": " << d.failure;
    ASSERT_EQ(d.log.size(), expected) << d.id;
    EXPECT_EQ(d.log, ds[0].log) << d.id << " ends with another log";
  }
  std::set<std::string> distinct(ds[0].log.begin(), ds[0].log.end());
  EXPECT_EQ(distinct.size(), expected) << "no event stored twice";
  for (const auto& d : ds) {
    for (int k = 0; k < per_device; ++k) {
      if (!distinct.contains(d.id + "-" + std::to_string(k))) {
        ADD_FAILURE() << d.id << "-" << k << " lost";
        break;
      }
    }
  }
  auto final_state = client.post_as("/api/v1/sync", sync_body(0), code, token);
  ASSERT_EQ(final_state.status, 200);
  std::map<std::string, std::int64_t> stocks;
  for (const auto& s : final_state.body["variant_stocks"]) stocks[s["variant_uuid"]] = s["stock"];
  EXPECT_EQ(stocks, expected_stock);
}

}  // namespace
}  // namespace carbunex::cloud_sync::testing
