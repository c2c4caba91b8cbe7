// The operating system's own folders for this user (data home, Downloads,
// Documents) and the one file operation that needs the platform: replacing a
// file atomically. Everything here reads only the environment and the file
// system; it keeps no state, so any thread may call it. Implemented once per
// platform (folders_linux.cpp); the rest of the core never sees the OS.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/outcome.h"

namespace carbunex::platform {

// The per-user data folder: $XDG_DATA_HOME when it is set and absolute,
// else $HOME/.local/share. None when neither can be found (HOME unset,
// empty or relative); the password database is deliberately not consulted,
// so a process with a cleared environment never reaches a real home.
std::optional<std::filesystem::path> data_home();

// The application data folder the desktop shell reports: <data home>/CARBUNEX.
// The window process and the --server process resolve the same folder.
// Not created here.
std::optional<std::filesystem::path> shell_app_data_dir();

// The user's Downloads and Documents folders from the XDG user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs, default ~/.config), else ~/Downloads and
// ~/Documents. Given only when the folder exists.
std::optional<std::filesystem::path> downloads_dir();
std::optional<std::filesystem::path> documents_dir();

// Replaces `target` with `bytes` so that a reader sees either the old file
// or the whole new one, never a part: a temporary file in the same folder is
// written, flushed to disk and renamed over the target. On failure the
// target is untouched, the temporary file is removed and the operating
// system's error text is returned. Callers serialise their own writers.
Done write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// The same replacement written piece by piece, for files too large to hold
// in memory at once: `open` creates the hidden temporary file beside the
// target, `write` appends, `commit` flushes it and renames it over the
// target. Dropped without a commit, the temporary file is removed and the
// target stays as it was.
//
// A file that must never replace another (an exported document) is written
// the same way, then `flush`ed and put in place with `commit_if_absent`,
// which may be tried under one name after another in the same folder.
class AtomicFileWriter {
 public:
  static Outcome<AtomicFileWriter> open(const std::filesystem::path& target);
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();
  Done write(std::string_view bytes);
  Done commit();
  // Flushes the written bytes to disk and closes the file (commit does it too).
  Done flush();
  // Gives the flushed file the name `target` (in the same folder) unless a
  // file of that name exists: true when it was put in place, false when the
  // name is taken (the file is kept for another name), else the OS error.
  // Two writers racing for one name never overwrite each other.
  Outcome<bool> commit_if_absent(const std::filesystem::path& target);

 private:
  AtomicFileWriter(int fd, std::filesystem::path tmp, std::filesystem::path target);
  int fd_;
  std::filesystem::path tmp_;
  std::filesystem::path target_;
};

}  // namespace carbunex::platform
