// How many files and sockets the process may hold open at once. A server
// that holds thousands of connections needs more than the 1024 a desktop
// session usually starts with; the system's hard ceiling is what may be
// asked for without privileges. Process-wide; safe from any thread.
#pragma once

#include <cstddef>

namespace carbunex::platform {

// Raises the process's limit on open descriptors to at least `wanted` when
// the hard ceiling allows it (to the ceiling when it does not), never lowers
// it, and returns the limit now in force.
std::size_t ensure_open_file_limit(std::size_t wanted);

}  // namespace carbunex::platform
