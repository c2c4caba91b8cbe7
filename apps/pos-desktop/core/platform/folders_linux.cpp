// Linux folders: XDG base and user directories from the environment, and
// the atomic file replacement with POSIX calls.
#include "platform/folders.h"

#include "base/file_errors.h"
#include "platform/environment.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

namespace carbunex::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProductFolder = "CARBUNEX";

// An environment variable that names an absolute folder, or none. XDG says
// relative values are to be ignored; the same keeps a relative HOME from
// putting the store's files somewhere under the current directory.
std::optional<fs::path> absolute_env_dir(const char* name) {
  auto value = environment_setting(name);
  if (!value) return std::nullopt;
  fs::path p(*value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<fs::path> home_dir() { return absolute_env_dir("HOME"); }

std::optional<fs::path> config_home() {
  if (auto x = absolute_env_dir("XDG_CONFIG_HOME")) return x;
  if (auto h = home_dir()) return *h / ".config";
  return std::nullopt;
}

// Reads one entry of user-dirs.dirs. Lines are `NAME="value"` where the value
// is "$HOME/..." or an absolute path, with backslash escapes; anything else
// is ignored, as xdg-user-dirs itself does.
std::optional<fs::path> user_dir_entry(const char* name, const fs::path& home) {
  auto cfg = config_home();
  if (!cfg) return std::nullopt;
  std::ifstream in(*cfg / "user-dirs.dirs");
  if (!in) return std::nullopt;

  const std::string prefix = std::string(name) + "=";
  std::optional<fs::path> found;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    if (line.compare(i, prefix.size(), prefix) != 0) continue;
    i += prefix.size();
    if (i >= line.size() || line[i] != '"') continue;
    ++i;
    std::string value;
    bool closed = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (c == '\\' && i + 1 < line.size()) {
        value.push_back(line[++i]);
      } else if (c == '"') {
        closed = true;
        break;
      } else {
        value.push_back(c);
      }
    }
    if (!closed) continue;
    constexpr std::string_view kHome = "$HOME";
    if (value.starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
      std::string rest = value.substr(kHome.size());
      while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
      found = rest.empty() ? home : home / rest;
    } else if (!value.empty() && value.front() == '/') {
      found = fs::path(value);
    }
    // The last valid line wins, as when the file is sourced by a shell.
  }
  return found;
}

std::optional<fs::path> user_dir(const char* xdg_name, const char* fallback) {
  auto home = home_dir();
  if (!home) return std::nullopt;
  fs::path dir = user_dir_entry(xdg_name, *home).value_or(*home / fallback);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

std::string os_error_text(int err) { return file_error_reason(err); }

// A file descriptor closed on every path.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the close error, which for a written file can be
  // the first sign of a failed write.
  int close_now() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Makes a rename in the folder of `file` durable; the file is already
// complete, so a failure here is not reported.
void sync_folder_of(const fs::path& file) {
  fs::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

std::optional<fs::path> data_home() {
  if (auto x = absolute_env_dir("XDG_DATA_HOME")) return x;
  if (auto h = home_dir()) return *h / ".local" / "share";
  return std::nullopt;
}

std::optional<fs::path> shell_app_data_dir() {
  auto base = data_home();
  if (!base) return std::nullopt;
  return *base / kProductFolder;
}

std::optional<fs::path> downloads_dir() { return user_dir("XDG_DOWNLOAD_DIR", "Downloads"); }
std::optional<fs::path> documents_dir() { return user_dir("XDG_DOCUMENTS_DIR", "Documents"); }

AtomicFileWriter::AtomicFileWriter(int fd, fs::path tmp, fs::path target)
    : fd_(fd), tmp_(std::move(tmp)), target_(std::move(target)) {}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), tmp_(std::exchange(other.tmp_, {})), target_(std::move(other.target_)) {}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!tmp_.empty()) {
    std::error_code ignored;
    fs::remove(tmp_, ignored);
  }
}

Outcome<AtomicFileWriter> AtomicFileWriter::open(const fs::path& target) {
  // Unique per process (counter) and across processes (pid); O_EXCL refuses
  // to reuse a leftover of a crashed writer.
  static std::atomic<unsigned long> counter{0};
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  fs::path tmp = folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                           std::to_string(counter.fetch_add(1)) + ".tmp");
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(os_error_text(errno));
  return AtomicFileWriter(fd, std::move(tmp), target);
}

Done AtomicFileWriter::write(std::string_view bytes) {
  if (fd_ < 0) return fail(os_error_text(EBADF));
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

Done AtomicFileWriter::flush() {
  if (fd_ < 0) return fail(os_error_text(EBADF));
  if (::fsync(fd_) != 0) return fail(os_error_text(errno));
  const int rc = ::close(std::exchange(fd_, -1));
  if (rc != 0) return fail(os_error_text(errno));
  return {};
}

Done AtomicFileWriter::commit() {
  if (auto flushed = flush(); !flushed) return flushed;
  if (::rename(tmp_.c_str(), target_.c_str()) != 0) return fail(os_error_text(errno));
  tmp_.clear();
  sync_folder_of(target_);
  return {};
}

Outcome<bool> AtomicFileWriter::commit_if_absent(const fs::path& target) {
  if (fd_ >= 0) {
    if (auto flushed = flush(); !flushed) return fail(flushed.error());
  }
  if (tmp_.empty()) return fail(os_error_text(EBADF));
  if (::renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    tmp_.clear();
  } else if (errno == EEXIST) {
    return false;
  } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return fail(os_error_text(errno));
  } else {
    // A file system without no-replace renames: a hard link fails the same
    // way on an existing name, and the temporary name is then dropped.
    if (::link(tmp_.c_str(), target.c_str()) != 0) {
      if (errno == EEXIST) return false;
      return fail(os_error_text(errno));
    }
    std::error_code ignored;
    fs::remove(std::exchange(tmp_, {}), ignored);
  }
  sync_folder_of(target);
  return true;
}

Done write_file_atomically(const fs::path& target, std::string_view bytes) {
  auto writer = AtomicFileWriter::open(target);
  if (!writer) return fail(writer.error());
  if (auto r = writer->write(bytes); !r) return r;
  return writer->commit();
}

}  // namespace carbunex::platform
