// Opens a saved file in the user's default viewer (xdg-open), started
// directly with an argument list (no shell) and left running on its own.
// Whether it starts is not reported: the file is already saved. The
// environment variable CARBUNEX_NO_OPEN=1 turns it off (tests, servers).
// Any thread may call.
#pragma once

#include <filesystem>

namespace carbunex::platform {

void open_with_default_viewer(const std::filesystem::path& file);

}  // namespace carbunex::platform
