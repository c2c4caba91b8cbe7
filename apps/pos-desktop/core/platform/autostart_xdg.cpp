/*
 * Manages one XDG autostart entry that starts the program with --server. server_autostart_file
 * places it under the config folder taken from the environment. Install writes the entry text for
 * the running executable into that folder, creating the folder if needed; removal ignores every
 * failure, and the installed check only asks whether the file is a readable regular file.
 */
#include "platform/autostart.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/service.h"

namespace carbunex::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntryName = "CARBUNEXServer";

// An absolute $XDG_CONFIG_HOME, else $HOME/.config; like data_home(), the
// password database is never consulted.
std::optional<fs::path> config_home() {
  // environment_setting treats an empty variable as unset, so an empty or relative XDG_CONFIG_HOME
  // (such as "relative/dir") falls back to $HOME/.config.
  auto xdg = environment_setting("XDG_CONFIG_HOME");
  if (xdg && fs::path(*xdg).is_absolute()) return fs::path(*xdg);
  auto home = environment_setting("HOME");
  if (home && fs::path(*home).is_absolute()) return fs::path(*home) / ".config";
  return std::nullopt;
}

// Inside a quoted argument of an Exec key, `"`, `` ` ``, `$` and `\` take a
// backslash; the key's value then doubles every backslash, and `%` is a
// field code unless doubled.
std::string exec_quoted(const std::string& path) {
  // For /x/a"b$c the first pass gives "/x/a\"b\$c" inside quotes. The second pass doubles those
  // backslashes into "/x/a\\"b\\$c", leaving the enclosing quotes bare; a % in the path becomes
  // %%.
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += "\\\\";
    else if (c == '%') value += "%%";
    else value += c;
  }
  return value;
}

}  // namespace

std::optional<fs::path> server_autostart_file() {
  auto base = config_home();
  if (!base) return std::nullopt;
  // The name is fixed, so installing twice overwrites the same file instead of adding a second
  // entry.
  return *base / "autostart" / (std::string(kEntryName) + ".desktop");
}

std::string server_autostart_entry(const fs::path& exe) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + std::string(kEntryName) + "\n"
         "Exec=" + exec_quoted(exe.string()) + " --server\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Done install_server_autostart() {
  auto exe = running_executable();
  if (!exe) return fail(exe.error());
  auto file = server_autostart_file();
  if (!file) return fail("No se pudo configurar autoarranque de Windows: no hay carpeta de configuración del usuario");
  std::error_code ec;
  // An existing folder is no error here; only a real failure sets ec.
  fs::create_directories(file->parent_path(), ec);
  if (ec) return fail("No se pudo configurar autoarranque de Windows: " + ec.message());
  auto written = write_file_atomically(*file, server_autostart_entry(*exe));
  if (!written) return fail("Error registrando servicio de arranque: " + written.error());
  return {};
}

void remove_server_autostart() {
  auto file = server_autostart_file();
  if (!file) return;
  std::error_code ignored;
  // The error code swallows both a missing file and a failed delete.
  fs::remove(*file, ignored);
}

bool server_autostart_installed() {
  auto file = server_autostart_file();
  if (!file) return false;
  std::error_code ec;
  // A directory or other non-regular file at that path counts as not installed; opening the file
  // then checks that it can be read.
  if (!fs::is_regular_file(*file, ec)) return false;
  std::ifstream in(*file);
  return static_cast<bool>(in);
}

}  // namespace carbunex::platform
