// The cost of a PIN login on a real store database: one Argon2id
// verification (19 MiB, two passes) plus the row read and the audit insert,
// all under the database lock, which is how long a login holds up every
// other command of the machine. The database lives in its own temporary
// folder, removed afterwards; the binary's main() sets LOCALAPPDATA.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/open_database.h"
#include "auth/users.h"

namespace {

void BM_LoginWithPin(benchmark::State& state) {
  char tmpl[] = "/tmp/carbunex-bench-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (dir == nullptr) {
    state.SkipWithError("no se pudo crear la carpeta temporal");
    return;
  }
  {
    auto db = carbunex::open_database_in(std::filesystem::path(dir), carbunex::system_clock());
    if (!db) {
      state.SkipWithError(db.error().c_str());
    } else {
      carbunex::DbState& state_db = **db;
      auto save = [&]() -> carbunex::Outcome<std::int64_t> {
        auto lock = state_db.lock();
        if (!lock) return carbunex::fail(lock.error());
        return carbunex::save_user(carbunex::Store{lock->conn(), carbunex::system_clock()}, 1,
                                   carbunex::UserRole::owner, {std::nullopt, "Cajera", "cashier", "2468", 0.0, true});
      };
      auto id = save();
      if (!id) {
        state.SkipWithError(id.error().c_str());
      } else {
        for (auto _ : state) {
          auto lock = state_db.lock();
          if (!lock) {
            state.SkipWithError(lock.error().c_str());
            break;
          }
          auto user = carbunex::login_with_pin(carbunex::Store{lock->conn(), carbunex::system_clock()}, *id, "2468",
                                               "Caja #1");
          if (!user) {
            state.SkipWithError(user.error().c_str());
            break;
          }
          benchmark::DoNotOptimize(user);
        }
      }
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_LoginWithPin)->Unit(benchmark::kMillisecond);

}  // namespace
