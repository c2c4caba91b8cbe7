// Slows down guessing over the LAN, one count per peer address: after
// kMaxFailures failures in a row (wrong pairing keys, or failed PIN logins)
// a peer is refused for kLockout, whatever it sends, with the same text a
// wrong attempt gets, so the refusal tells a guesser nothing new. A success
// clears the peer's count. The PIN limit of each user (auth/login_throttle)
// holds beside it. The LAN server does not count wrong keys from loopback:
// that is the main register's own window.
//
// Thread-safe: one mutex, held for one check or update.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/net/socket.h"

namespace carbunex {

class PeerThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr int kMaxFailures = 10;
  static constexpr std::chrono::seconds kLockout{30};
  // Peers remembered at once; beyond it the ones not locked out are
  // forgotten, so a flood of addresses cannot grow the table.
  static constexpr std::size_t kMaxPeers = 4096;

  explicit PeerThrottle(Clock now = [] { return std::chrono::steady_clock::now(); }) : now_(std::move(now)) {}
  PeerThrottle(const PeerThrottle&) = delete;
  PeerThrottle& operator=(const PeerThrottle&) = delete;

  // Whether the peer is refused now.
  bool locked(const std::string& peer);
  void record_failure(const std::string& peer);
  void record_success(const std::string& peer);

 private:
  struct Entry {
    int failures = 0;
    bool locked = false;
    std::chrono::steady_clock::time_point until{};
  };
  std::mutex mutex_;
  Clock now_;
  std::unordered_map<std::string, Entry> entries_;
};


}  // namespace carbunex
