// The value-or-message result that crosses every module border of the core.
// The error side is the text the user reads (Spanish), or a database's own
// message passed on unchanged; there are no error codes.
#pragma once

#include <expected>
#include <string>

namespace carbunex {

template <class T>
using Outcome = std::expected<T, std::string>;

// For operations that return nothing but may fail.
using Done = Outcome<void>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace carbunex
