// An exclusive claim on a lock file, held by one owner at a time across
// threads and processes (each claim is its own open file, so two claims in
// one process exclude each other too). The operating system drops the claim
// when its owner dies, so a killed process never leaves it held. The lock
// file itself stays in place; only the claim comes and goes.
#pragma once

#include <filesystem>
#include <optional>

#include "base/outcome.h"

namespace carbunex::platform {

class FileLock {
 public:
  // The claim, or none when someone else holds it; an error text when the
  // lock file cannot be opened at all. Never waits.
  static Outcome<std::optional<FileLock>> try_claim(const std::filesystem::path& lock_file);
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace carbunex::platform
