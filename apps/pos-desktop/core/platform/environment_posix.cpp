/*
 * Reads environment variables through getenv, copying each value at once and telling an unset
 * variable apart from an empty one.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace carbunex::platform {

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> environment_setting(const char* name) {
  auto value = environment_value(name);
  // An empty value becomes none; an unset variable is already none.
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace carbunex::platform
