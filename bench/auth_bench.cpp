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
    auto db = carbunex::open_database_in(std::filesystem::path(dir));
    if (!db) {
      state.SkipWithError(db.error().c_str());
    } else {
      auto id = carbunex::save_user(**db, 1, carbunex::UserRole::owner,
                                    {std::nullopt, "Cajera", "cashier", "2468", 0.0, true});
      if (!id) {
        state.SkipWithError(id.error().c_str());
      } else {
        for (auto _ : state) {
          auto user = carbunex::login_with_pin(**db, *id, "2468", "Caja #1");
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
