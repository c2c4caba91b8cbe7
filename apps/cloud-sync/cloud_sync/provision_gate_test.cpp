/*
 * Exercises ProvisionGate on a FixedClock, so the rolling hour is stepped by hand: the per-address
 * count and its reset, the loopback exemption and the key check. StoreQuota is tested too, with a
 * measuring callback that counts its own calls to show when the disk is measured.
 */
#include "cloud_sync/provision_gate.h"

#include <gtest/gtest.h>

#include "cloud_sync/store_quota.h"

namespace carbunex::cloud_sync {
namespace {

using namespace std::chrono_literals;

TEST(ProvisionGate, CountsEachAddressOverARollingHourAndNeverThisMachine) {
  FixedClock clock(std::chrono::system_clock::time_point(1700000000s));
  SyncServerPolicy policy;
  policy.provisions_per_hour = 3;
  ProvisionGate gate(policy, clock);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(gate.admit("10.213.4.2:40000", "")) << i;
  // Another port on the same host shares the count, so this fourth request is refused.
  auto refused = gate.admit("10.213.4.2:40001", "");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(refused->message, kTooManyProvisionsText);
  EXPECT_FALSE(gate.admit("10.213.4.6:40000", "")) << "another address has its own count";
  // Any 127.x address and [::1] are loopback and never counted, even far past the limit of 3.
  for (const char* local : {"127.0.0.1:5000", "127.9.9.9:5000", "[::1]:5000"}) {
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(gate.admit(local, "")) << local;
  }
  clock.advance(59min);
  EXPECT_TRUE(gate.admit("10.213.4.2:40002", ""));
  clock.advance(1min);  // the first three are an hour old now
  EXPECT_FALSE(gate.admit("10.213.4.2:40003", ""));
}

TEST(ProvisionGate, AConfiguredKeyIsNeededFromEveryAddress) {
  FixedClock clock(std::chrono::system_clock::time_point(1700000000s));
  SyncServerPolicy policy;
  policy.provision_key = "clave-7731";
  ProvisionGate gate(policy, clock);
  struct Case {
    const char* peer;
    const char* key;
    bool admitted;
  };
  // Surrounding spaces are trimmed before comparing, but a prefix of the key is not enough, and
  // loopback callers need the key too.
  const Case cases[] = {
      {"10.213.4.2:1", "", false},          {"10.213.4.2:1", "clave-7732", false},
      {"10.213.4.2:1", "clave-773", false}, {"10.213.4.2:1", " clave-7731 ", true},
      {"127.0.0.1:1", "", false},           {"127.0.0.1:1", "clave-7731", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.peer) + " [" + c.key + "]");
    auto r = gate.admit(c.peer, c.key);
    EXPECT_EQ(!r, c.admitted);
    if (r) {
      EXPECT_EQ(r->status, 401);
      EXPECT_EQ(r->message, kWrongProvisionKeyText);
    }
  }
}

TEST(StoreQuota, MeasuresOnceFollowsBatchesAndMeasuresAgainWhenForgotten) {
  StoreQuota quota(1000);
  int measured = 0;
  std::int64_t on_disk = 600;
  auto measure = [&]() -> Outcome<std::int64_t> {
    ++measured;
    return on_disk;
  };
  EXPECT_TRUE(quota.admit("STR-A", 0, measure)) << "pulling is never refused";
  EXPECT_EQ(measured, 0);
  EXPECT_TRUE(quota.admit("STR-A", 400, measure));
  quota.added("STR-A", 400);
  // 600 measured plus 400 added reaches the 1000 ceiling, so one more byte is refused; the 400 was
  // tracked without measuring again.
  auto full = quota.admit("STR-A", 1, measure);
  ASSERT_FALSE(full);
  EXPECT_TRUE(full.error().starts_with(kQuotaReachedPrefix)) << full.error();
  EXPECT_EQ(measured, 1);
  on_disk = 100;
  quota.forget("STR-A");
  // After forget the disk is measured anew: 100 plus 900 reaches exactly 1000 and is admitted.
  EXPECT_TRUE(quota.admit("STR-A", 900, measure));
  EXPECT_EQ(measured, 2);
  EXPECT_TRUE(quota.admit("STR-B", 1000, [] { return Outcome<std::int64_t>(0); })) << "each store has its own";
  EXPECT_FALSE(quota.admit("STR-C", 5, [] { return Outcome<std::int64_t>(fail("disco")); }));
}

}  // namespace
}  // namespace carbunex::cloud_sync
