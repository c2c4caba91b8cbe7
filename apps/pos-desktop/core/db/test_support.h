// Small fixtures shared by the core's tests: a fresh folder under /tmp that
// is removed afterwards, an environment variable set for the length of a
// scope, and a real store database opened in a temp folder. Test-only; used
// from the test's own thread.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "db/db_state.h"
#include "db/store.h"
#include "app/open_database.h"

namespace carbunex::testing {

// A unique folder under /tmp, created by the constructor and removed with
// everything in it by the destructor.
class TempDir {
 public:
  TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = "carbunex-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                         std::to_string(rd());
      std::filesystem::path p = std::filesystem::temp_directory_path() / name;
      std::error_code ec;
      if (std::filesystem::create_directory(p, ec) && !ec) {
        path_ = p;
        return;
      }
    }
    ADD_FAILURE() << "no se pudo crear una carpeta temporal";
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable and puts the old
// value back on destruction. TZ changes are applied at once with tzset().
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = std::string(old);
    apply(value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { apply(old_); }

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
    if (name_ == "TZ") ::tzset();
  }

  std::string name_;
  std::optional<std::string> old_;
};

// Opens (creating and migrating) the store database in `dir`. A failure is
// reported as a test failure and the pointer is then null, so callers
// follow with ASSERT_NE(db, nullptr).
inline std::unique_ptr<DbState> open_test_db(const TempDir& dir) {
  auto opened = open_database_in(dir.path());
  if (!opened) {
    ADD_FAILURE() << "open_database_in: " << opened.error();
    return nullptr;
  }
  return std::move(*opened);
}

// Fixture base: a fresh store database in its own temp folder, LOCALAPPDATA
// pointed at that folder, and the connection held for the whole test.
class StoreDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = open_test_db(dir_);
    ASSERT_NE(db_, nullptr);
    auto lock = db_->lock();
    ASSERT_TRUE(lock) << lock.error();
    lock_.emplace(std::move(*lock));
  }
  void TearDown() override { lock_.reset(); }

  const Connection& conn() const { return lock_->conn(); }
  DbState& db() { return *db_; }
  // What rule functions take: the held connection and the test's clock
  // (the system's unless a test sets `clock_`).
  Store store() const { return Store{conn(), clock_ ? static_cast<const Clock&>(*clock_) : system_clock()}; }
  // Fixes the time every later store() stamps rows with.
  FixedClock& fix_clock(std::chrono::system_clock::time_point t) {
    clock_.emplace(t);
    return *clock_;
  }

  std::optional<FixedClock> clock_;
  TempDir dir_;
  ScopedEnv local_app_data_{"LOCALAPPDATA", dir_.path().string()};
  std::unique_ptr<DbState> db_;
  std::optional<DbState::Lock> lock_;
};

// The first column of every row of `sql`, as text ("NULL" for a null).
// A statement that fails is a test failure and gives what was read so far.
inline std::vector<std::string> query_column(const Connection& conn, std::string_view sql) {
  std::vector<std::string> out;
  auto st = conn.prepare(sql);
  if (!st) {
    ADD_FAILURE() << sql << ": " << st.error();
    return out;
  }
  while (true) {
    auto row = st->step();
    if (!row) {
      ADD_FAILURE() << sql << ": " << row.error();
      return out;
    }
    if (!*row) return out;
    out.push_back(st->is_null(0) ? std::string("NULL") : st->get_text(0));
  }
}

// A single integer result (COUNT(*) and the like); -1 after a test failure.
inline std::int64_t query_count(const Connection& conn, std::string_view sql) {
  auto v = conn.query_int(sql);
  if (!v) {
    ADD_FAILURE() << sql << ": " << v.error();
    return -1;
  }
  return *v;
}

}  // namespace carbunex::testing
