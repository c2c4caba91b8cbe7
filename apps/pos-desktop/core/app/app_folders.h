// Where the program keeps its files: the base folder (network_config.json)
// and its data subfolder (the databases). Both are created on first use.
#pragma once

#include <filesystem>
#include <optional>

#include "base/outcome.h"

namespace carbunex {

// The application data folder reported by the desktop shell, recorded once
// at set-up (first value wins). The server process never records one.
void record_app_data_dir(const std::filesystem::path& dir);
std::optional<std::filesystem::path> recorded_app_data_dir();

Outcome<std::filesystem::path> app_base_dir();
// Where the base folder is, without creating it: for a reader, which finds
// nothing in a folder that is not there.
std::optional<std::filesystem::path> located_app_base_dir();
Outcome<std::filesystem::path> app_data_dir();

}  // namespace carbunex
