// Starting this program's own background service: the running executable
// with the single argument `--server`, detached from the caller (its own
// session, no terminal, standard streams on /dev/null) and never waited for,
// so it outlives the window that started it and leaves no zombie behind.
// Blocking for the few milliseconds a fork takes; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/outcome.h"

namespace carbunex::platform {

// The full path of the running executable; the system's text on failure.
Outcome<std::filesystem::path> running_executable();

// Starts `exe` with `args` detached, and returns once the program is running
// (its exec succeeded). The system's text when it could not be started.
Done spawn_detached(const std::filesystem::path& exe, const std::vector<std::string>& args);

// The running executable with `--server`. A missing executable path is the
// system's text alone; a refused start is
// "No se pudo iniciar el servidor en segundo plano: {e}".
Done spawn_local_server_process();

}  // namespace carbunex::platform
