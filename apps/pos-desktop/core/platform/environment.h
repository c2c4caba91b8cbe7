// The process environment, read in one place: every setting the program
// takes from a variable (folders, test switches, server limits) asks here,
// so the rest of the code never calls getenv. Reads only; safe from any
// thread as long as nothing changes the environment meanwhile (tests do so
// only between steps).
#pragma once

#include <optional>
#include <string>

namespace carbunex::platform {

// The value of `name`, or none when it is not set. A variable set to ""
// reads as "".
std::optional<std::string> environment_value(const char* name);

// The value when set and not empty, else none: the form most settings use,
// where an empty variable means the same as an unset one.
std::optional<std::string> environment_setting(const char* name);

}  // namespace carbunex::platform
