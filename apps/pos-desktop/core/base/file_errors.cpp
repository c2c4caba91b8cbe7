/*
 * Turns error numbers and error codes into short Spanish reasons, and builds the read-failure and
 * internal-error sentences from them. The whole-file reader asks for a directory first, then reads
 * in 64 KiB chunks until a short read, and uses ferror to tell the end of the file from a failure.
 * The disk-full test matches against the same text the reason function builds, so the two stay in
 * step. Exceptions are sorted by dynamic type into fixed sentences, and their what() is never
 * shown.
 */
#include "base/file_errors.h"

#include <cerrno>
#include <cstdio>
#include <ios>
#include <memory>
#include <new>

#include <nlohmann/json.hpp>

namespace carbunex {

std::string file_error_reason(int err) {
  switch (err) {
    case ENOENT: return "no existe";
    case EISDIR: return "es una carpeta";
    case EACCES:
    case EPERM: return "permiso denegado";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case ENAMETOOLONG: return "la ruta es demasiado larga";
    case ENOSPC: return "no queda espacio en el disco";
    case EROFS: return "el disco es de solo lectura";
    case EEXIST: return "ya existe";
    case EBUSY: return "está en uso";
    case EIO: return "error de entrada/salida del disco";
    case EMFILE:
    case ENFILE: return "demasiados archivos abiertos";
    case ENOMEM: return "memoria insuficiente";
    case ELOOP: return "la ruta tiene demasiados enlaces";
    // Only error numbers without a Spanish text reach the runtime's own message.
    default: return std::error_code(err, std::generic_category()).message();
  }
}

// A writer's prefix, as in "No se pudo guardar: " plus the reason, still matches because only the
// ending is compared; the empty text never matches.
bool is_disk_full_reason(std::string_view text) { return text.ends_with(file_error_reason(ENOSPC)); }

std::string file_error_reason(const std::error_code& ec) {
  // Only these two categories carry values that are read as error numbers; a code from any other
  // category keeps its own message.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    return file_error_reason(ec.value());
  }
  return ec.message();
}

namespace {

constexpr const char* kReadFailedText = "No se pudo leer el archivo: ";

std::string read_failed(int err) { return kReadFailedText + file_error_reason(err) + "."; }

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Outcome<std::vector<std::uint8_t>> read_whole_file_bytes(const std::filesystem::path& path) {
  // A folder opens for reading on some systems and only fails at the first
  // read; asking first gives the clear reason either way.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return fail(read_failed(EISDIR));
  // Cleared so that a stale errno is not blamed; if fopen fails without setting it, the reason
  // falls back to EIO.
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return fail(read_failed(errno != 0 ? errno : EIO));
  std::vector<std::uint8_t> bytes;
  // Example: a file of 200,000 bytes gives three full reads of 65,536 bytes (196,608), then one of
  // 3,392, which ends the loop.
  std::uint8_t chunk[64 * 1024];
  while (true) {
    std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
    // The bytes of a short read are kept before the loop stops, so the tail of the file is not
    // lost.
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  // A short read is either the end of the file or a failure, and only the error flag tells them
  // apart.
  if (std::ferror(file.get())) return fail(read_failed(errno != 0 ? errno : EIO));
  return bytes;
}

std::string internal_error_text(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
    return "Error interno: memoria insuficiente para completar la operación.";
  }
  if (const auto* fs_error = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
    return "Error interno: no se pudo usar el archivo (" + file_error_reason(fs_error->code()) + ").";
  }
  if (dynamic_cast<const std::ios_base::failure*>(&e) != nullptr) {
    return "Error interno: no se pudo leer o escribir un archivo.";
  }
  if (dynamic_cast<const nlohmann::json::exception*>(&e) != nullptr) {
    return "Error interno: datos con formato inválido.";
  }
  return "Error interno: la operación no se pudo completar.";
}

}  // namespace carbunex
