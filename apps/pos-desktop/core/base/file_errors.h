// Spanish texts for what goes wrong with files and for exceptions that reach
// a command's edge, so that the person at the register never reads a
// library's or the runtime's English text where the system has its own.
// Also the one reader of a whole file that commands use (backup sources and
// any other path a person types). Pure functions and plain file reads: safe
// from any thread.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/outcome.h"

namespace carbunex {

// "es una carpeta", "no existe", "permiso denegado"... for the common error
// numbers; the system's own text only for the rare ones without a Spanish one.
std::string file_error_reason(int err);
std::string file_error_reason(const std::error_code& ec);
// Whether a file error's text ends in the full-disk reason: a writer's
// message, with or without its own prefix, is told apart here, beside the
// text it is made of.
bool is_disk_full_reason(std::string_view text);

// The whole file, or "No se pudo leer el archivo: {reason}." A folder, a
// missing path and a file without read permission each get their reason.
Outcome<std::vector<std::uint8_t>> read_whole_file_bytes(const std::filesystem::path& path);

// What a command answers when its body threw instead of returning a value:
// a Spanish sentence chosen by the kind of exception, never its what().
std::string internal_error_text(const std::exception& e);

}  // namespace carbunex
