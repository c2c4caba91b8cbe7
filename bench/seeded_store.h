// A store for a benchmark at size: a fresh database file in its own temp
// folder, filled by the benchmark's seed, with the owner logged in and a
// dispatcher that runs commands as the page calls them. The folder goes
// with the store. Built once per run and then only read by one thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "app/open_database.h"
#include "auth/session.h"
#include "commands/dispatcher.h"

namespace carbunex::bench {

struct SeededStore {
  std::filesystem::path dir;
  std::unique_ptr<DbState> db;
  SessionState session;
  UnavailableForwarder forwarder;
  std::optional<Dispatcher> dispatcher;
  std::string error;  // why the set-up failed; the benchmarks skip with it
  ~SeededStore() {
    dispatcher.reset();
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Opens `st` in a new folder named `folder_prefix` plus a random number and
// fills it with `seed(conn)` under the database lock. False, with st.error
// set, when a step fails.
template <class Seed>
bool open_seeded_store(SeededStore& st, std::string_view folder_prefix, Seed seed) {
  std::random_device rd;
  st.dir = std::filesystem::temp_directory_path() / (std::string(folder_prefix) + std::to_string(rd()));
  std::filesystem::create_directories(st.dir);
  auto opened = open_database_in(st.dir);
  if (!opened) {
    st.error = opened.error();
    return false;
  }
  st.db = std::move(*opened);
  {
    auto lock = st.db->lock();
    if (auto seeded = seed(lock->conn()); !seeded) {
      st.error = seeded.error();
      return false;
    }
  }
  st.session.set_current_user(ActiveUser{1, "Dueño", UserRole::owner});
  st.dispatcher.emplace(CommandContext{*st.db, st.session, st.forwarder});
  return true;
}

}  // namespace carbunex::bench
