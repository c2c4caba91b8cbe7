// The idle prepared statements of one connection, by their SQL text. A
// statement is taken out while in use and given back reset, so one text is
// prepared once per connection however often it runs. Guarded, like the
// connection, by its owner's lock.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace carbunex {

class StatementCache {
 public:
  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache();

  // An idle statement of exactly this text, or nullptr.
  sqlite3_stmt* take(std::string_view sql);
  // Resets and keeps `stmt` for its text; finalizes it when a statement of
  // that text is already kept or the cache is full.
  void give_back(sqlite3_stmt* stmt) noexcept;

 private:
  // Enough for every query of the program; texts built at run time beyond
  // it are simply finalized.
  static constexpr std::size_t kMaxIdle = 256;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, sqlite3_stmt*, Hash, std::equal_to<>> idle_;
};

}  // namespace carbunex
