// The per-peer hold-off of the LAN server and the session table's lookups,
// on their own with a clock the test moves.
#include "network/lan_throttle.h"

#include <gtest/gtest.h>

#include "network/lan_sessions.h"

namespace carbunex {
namespace {

using std::chrono::seconds;

class PeerThrottleTest : public ::testing::Test {
 protected:
  // The fake clock starts at the epoch, and tests move it by hand.
  std::chrono::steady_clock::time_point now_{};
  // The throttle reads the fixture's now_ on every call, so moving now_ moves its clock.
  PeerThrottle throttle_{[this] { return now_; }};

  void fail_times(const std::string& peer, int n) {
    for (int i = 0; i < n; ++i) throttle_.record_failure(peer);
  }
};

// Nine failures leave the peer open, and the tenth locks it with until set to now plus 30 s.
TEST_F(PeerThrottleTest, TheTenthFailureInARowHoldsThePeerOffForThirtySeconds) {
  fail_times("10.0.0.5", PeerThrottle::kMaxFailures - 1);
  EXPECT_FALSE(throttle_.locked("10.0.0.5"));
  throttle_.record_failure("10.0.0.5");
  EXPECT_TRUE(throttle_.locked("10.0.0.5"));
  EXPECT_FALSE(throttle_.locked("10.0.0.6")) << "each peer has its own count";

  throttle_.record_success("10.0.0.5");  // a right key during the hold-off changes nothing
  // At 29 s now_ is still before until, so the peer stays locked; at 30 s the strict less-than
  // fails and locked erases the entry.
  now_ += PeerThrottle::kLockout - seconds(1);
  EXPECT_TRUE(throttle_.locked("10.0.0.5"));
  now_ += seconds(1);
  EXPECT_FALSE(throttle_.locked("10.0.0.5"));
  // After the erase this failure is count 1 of 10, so the peer stays open.
  throttle_.record_failure("10.0.0.5");
  EXPECT_FALSE(throttle_.locked("10.0.0.5")) << "the count starts afresh";
}

// Nine failures, then a success, then nine more give a count of 9, not 18, so the peer is never
// locked.
TEST_F(PeerThrottleTest, ASuccessClearsTheCount) {
  fail_times("10.0.0.5", PeerThrottle::kMaxFailures - 1);
  throttle_.record_success("10.0.0.5");
  fail_times("10.0.0.5", PeerThrottle::kMaxFailures - 1);
  EXPECT_FALSE(throttle_.locked("10.0.0.5"));
}

TEST_F(PeerThrottleTest, AFloodOfAddressesForgetsOnlyPeersThatAreNotHeldOff) {
  fail_times("10.0.0.5", PeerThrottle::kMaxFailures);
  for (std::size_t i = 0; i < PeerThrottle::kMaxPeers + 10; ++i) throttle_.record_failure("peer-" + std::to_string(i));
  EXPECT_TRUE(throttle_.locked("10.0.0.5"));
}

TEST(LanPeers, AddressAndLoopback) {
  struct Case {
    const char* peer;
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1:5000", "127.0.0.1", true},   {"127.1.2.3:1", "127.1.2.3", true},
      {"[::1]:5000", "::1", true},             {"192.168.1.20:5000", "192.168.1.20", false},
      {"[::ffff:127.0.0.1]:80", "::ffff:127.0.0.1", false},
      {"10.127.0.1:80", "10.127.0.1", false},  {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peer);
    EXPECT_EQ(peer_host(c.peer), c.host);
    EXPECT_EQ(is_loopback_peer(c.peer), c.loopback);
  }
}

TEST(RemoteSessions, ATokenIsFoundOnlyByItsExactText) {
  RemoteSessions sessions;
  ActiveUser ana{7, "Ana", UserRole::cashier, false, 0.0};
  std::string token = sessions.open(ana);
  ASSERT_EQ(token.size(), 32u);
  std::string upper = token;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Prefix, extension, upper case and empty text must all miss. If the token happens to have no
  // hex letters, upper case equals the token, so "x" stands in as a sure miss.
  const std::pair<std::string, bool> cases[] = {
      {token, true},
      {token.substr(0, 31), false},
      {token + "0", false},
      {upper == token ? std::string("x") : upper, false},
      {"", false},
  };
  for (const auto& [asked, found] : cases) {
    SCOPED_TRACE(asked);
    EXPECT_EQ(sessions.find(asked).has_value(), found);
  }
}

TEST(RemoteSessions, AUsersSessionsChangeAndEndTogether) {
  RemoteSessions sessions;
  // Two sessions of user 7 and one of user 8 show that changes follow the user id, not the token.
  ActiveUser ana{7, "Ana", UserRole::supervisor, false, 0.0};
  ActiveUser beto{8, "Beto", UserRole::cashier, false, 0.0};
  std::string a1 = sessions.open(ana), a2 = sessions.open(ana), b = sessions.open(beto);
  EXPECT_NE(a1, a2);

  ana.role = UserRole::cashier;
  // One update rewrites the copy in both of Ana's sessions.
  sessions.update_user(ana);
  EXPECT_EQ(sessions.find(a1)->role, UserRole::cashier);
  EXPECT_EQ(sessions.find(a2)->role, UserRole::cashier);

  // close_user reports 2 and leaves Beto's session, which close then ends, leaving the table
  // empty.
  EXPECT_EQ(sessions.close_user(7), 2u);
  EXPECT_FALSE(sessions.find(a1));
  EXPECT_FALSE(sessions.find(a2));
  EXPECT_TRUE(sessions.find(b));
  sessions.close(b);
  EXPECT_EQ(sessions.size(), 0u);
}

}  // namespace
}  // namespace carbunex
