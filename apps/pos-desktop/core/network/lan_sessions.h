// The main register's table of remote sessions: a token of 32 lower-case
// hex digits (16 secure random bytes) for each PIN login of a register, and
// the user it acts for. In memory only, so a restart of the service ends
// every session. Lookups compare the token with every entry in constant
// time, so the time an answer takes tells nothing about a guessed token.
//
// Thread-safe: one mutex, held only for one lookup, insert or removal.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/roles.h"

namespace carbunex {

class RemoteSessions {
 public:
  // A new session for `user`; its token.
  std::string open(const ActiveUser& user);
  // The user of that token, or none (an empty token is never found).
  std::optional<ActiveUser> find(std::string_view token) const;
  // Ends the session of that token, if there is one.
  void close(std::string_view token);
  // Ends every session of the user; how many there were.
  std::size_t close_user(std::int64_t user_id);
  // Every session of the user now acts with this copy of the account.
  void update_user(const ActiveUser& user);
  std::size_t size() const;

 private:
  struct Entry {
    std::string token;
    ActiveUser user;
  };
  // Index of the token's entry, scanning all entries without stopping early.
  std::optional<std::size_t> index_of(std::string_view token) const;

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace carbunex
