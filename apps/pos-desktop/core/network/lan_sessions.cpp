/*
 * Keeps the main register's remote sessions as a vector of token and user pairs guarded by one
 * mutex. open adds an entry, and find and close locate it through index_of. close_user and
 * update_user act on every entry sharing a user id. index_of takes no lock, so every caller must
 * already hold mutex_.
 */
#include "network/lan_sessions.h"

#include <algorithm>

#include "base/uuid.h"
#include "base/constant_time.h"

namespace carbunex {

std::string RemoteSessions::open(const ActiveUser& user) {
  // The token is made before the lock is taken, so generating it never holds up other lookups.
  std::string token = random_hex_token();
  std::lock_guard<std::mutex> g(mutex_);
  entries_.push_back(Entry{token, user});
  return token;
}

std::optional<std::size_t> RemoteSessions::index_of(std::string_view token) const {
  std::optional<std::size_t> found;
  if (token.empty()) return found;
  // The loop never breaks and compares every entry, so a lookup takes the same time whether it
  // matches early, late or not at all; only the first match is kept.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (constant_time_equals(entries_[i].token, token) && !found) found = i;
  }
  return found;
}

std::optional<ActiveUser> RemoteSessions::find(std::string_view token) const {
  std::lock_guard<std::mutex> g(mutex_);
  auto i = index_of(token);
  if (!i) return std::nullopt;
  return entries_[*i].user;
}

void RemoteSessions::close(std::string_view token) {
  std::lock_guard<std::mutex> g(mutex_);
  // The cast turns the unsigned index into the iterator's signed offset.
  if (auto i = index_of(token)) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*i));
}

std::size_t RemoteSessions::close_user(std::int64_t user_id) {
  std::lock_guard<std::mutex> g(mutex_);
  // Returns how many entries erase_if removed; this is 0 when the user has no sessions.
  return std::erase_if(entries_, [&](const Entry& e) { return e.user.id == user_id; });
}

void RemoteSessions::update_user(const ActiveUser& user) {
  std::lock_guard<std::mutex> g(mutex_);
  for (auto& e : entries_) {
    if (e.user.id == user.id) e.user = user;
  }
}

std::size_t RemoteSessions::size() const {
  std::lock_guard<std::mutex> g(mutex_);
  return entries_.size();
}

}  // namespace carbunex
