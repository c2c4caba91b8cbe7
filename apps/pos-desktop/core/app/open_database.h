// Opens (or creates) the store database in the data folder: WAL journal,
// schema, migrations and seeding. The process's one DbState comes from here.
#pragma once

#include <filesystem>
#include <memory>

#include "base/clock.h"
#include "db/db_state.h"

namespace carbunex {

inline constexpr const char* kStoreDbFileName = "carbunex_pos.db";

// Rows seeded on a first run carry the machine's time.
Outcome<std::unique_ptr<DbState>> open_app_database();
// The same for an explicit data folder (tests, restore), seeding with `clock`.
Outcome<std::unique_ptr<DbState>> open_database_in(const std::filesystem::path& data_dir, const Clock& clock);
// With the machine's clock (tests and benchmarks that do not fix the time).
Outcome<std::unique_ptr<DbState>> open_database_in(const std::filesystem::path& data_dir);

}  // namespace carbunex
