// The base and data folders. The recorded shell folder is a write-once cell:
// the first recorded path is published with one atomic store and never
// changes or goes away, so readers on any thread need no lock.
#include "app/app_folders.h"

#include <atomic>
#include <cstdlib>
#include <system_error>

#include "base/file_errors.h"
#include "platform/environment.h"
#include "platform/folders.h"

namespace carbunex {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProductFolder = "CARBUNEX";
constexpr const char* kDataFolder = "data";

// Lives until the process ends (never deleted), like the cell itself.
std::atomic<const fs::path*> g_recorded_dir{nullptr};

// An empty value names no folder (joining it would land in the current
// directory), so it counts as unset.
std::optional<fs::path> env_dir(const char* name) {
  auto value = platform::environment_setting(name);
  if (!value) return std::nullopt;
  return fs::path(*value);
}

Outcome<fs::path> created(fs::path dir, const char* message) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // create_directories is silent about an existing non-folder at the end of
  // the path on some libraries; the check makes that an error everywhere.
  if (!ec && !fs::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return fail(std::string(message) + file_error_reason(ec));
  return dir;
}

}  // namespace

void record_app_data_dir(const fs::path& dir) {
  if (g_recorded_dir.load(std::memory_order_acquire) != nullptr) return;
  auto* candidate = new fs::path(dir);
  const fs::path* expected = nullptr;
  if (!g_recorded_dir.compare_exchange_strong(expected, candidate, std::memory_order_acq_rel)) {
    delete candidate;  // someone else recorded first; the first value wins
  }
}

std::optional<fs::path> recorded_app_data_dir() {
  const fs::path* p = g_recorded_dir.load(std::memory_order_acquire);
  if (p == nullptr) return std::nullopt;
  return *p;
}

namespace {

struct BaseFolder {
  fs::path dir;
  const char* create_error;  // the text a failed creation starts with
};

std::optional<BaseFolder> locate_base_folder() {
  if (auto local = env_dir("LOCALAPPDATA")) return BaseFolder{*local / kProductFolder, "Error creando carpeta base: "};
  if (auto shell = recorded_app_data_dir()) return BaseFolder{*shell, "Error creando carpeta base de la app: "};
  if (auto home = platform::data_home()) return BaseFolder{*home / kProductFolder, "Error creando carpeta base: "};
  return std::nullopt;
}

}  // namespace

Outcome<fs::path> app_base_dir() {
  auto base = locate_base_folder();
  if (!base) return fail("No se pudo localizar la carpeta de datos de la aplicación");
  return created(std::move(base->dir), base->create_error);
}

std::optional<fs::path> located_app_base_dir() {
  auto base = locate_base_folder();
  if (!base) return std::nullopt;
  return std::move(base->dir);
}

Outcome<fs::path> app_data_dir() {
  auto base = app_base_dir();
  if (!base) return fail(base.error());
  return created(*base / kDataFolder, "Error creando carpeta de datos: ");
}

}  // namespace carbunex
