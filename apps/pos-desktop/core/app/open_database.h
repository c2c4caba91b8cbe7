// Opens (or creates) the store database in the data folder: WAL journal,
// schema, migrations and seeding. The process's one DbState comes from here.
#pragma once

#include <filesystem>
#include <memory>

#include "app/db_state.h"

namespace carbunex {

inline constexpr const char* kStoreDbFileName = "carbunex_pos.db";

Outcome<std::unique_ptr<DbState>> open_app_database();
// The same for an explicit data folder (tests, restore).
Outcome<std::unique_ptr<DbState>> open_database_in(const std::filesystem::path& data_dir);

}  // namespace carbunex
