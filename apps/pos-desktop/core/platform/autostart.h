// Starting the main register's background service at every logon of this
// user: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/CARBUNEXServer.desktop
// (~/.config when unset), whose Exec line is the running executable's path
// in double quotes, one blank and `--server`. Reads and writes only that
// file; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/outcome.h"

namespace carbunex::platform {

// The entry's file; none without a usable config folder.
std::optional<std::filesystem::path> server_autostart_file();

// The entry's text for an executable path (quotes and the characters the
// desktop-entry format reserves escaped, so a path with blanks stays one
// argument).
std::string server_autostart_entry(const std::filesystem::path& exe);

// Writes (or overwrites) the entry for the running executable.
Done install_server_autostart();
// Deletes the entry; a missing entry or any failure is ignored.
void remove_server_autostart();
// True while the entry exists as a readable file; its Exec line is not
// compared with the current executable.
bool server_autostart_installed();

}  // namespace carbunex::platform
