// Fixtures of the sync server's tests: a fresh folder under the system's
// temporary folder, removed with everything in it afterwards, and a
// sync event built in one line. Test-only; one thread per object.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "cloud_sync/wire_records.h"

namespace carbunex::cloud_sync::testing {

class TempDir {
 public:
  TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      auto p = std::filesystem::temp_directory_path() /
               ("carbunex-sync-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                std::to_string(rd()));
      std::error_code ec;
      if (std::filesystem::create_directory(p, ec) && !ec) path_ = p;
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline IncomingSyncEvent event(std::string uuid, std::string type, Json payload,
                               std::string created_at = "2026-01-02T03:04:05+00:00") {
  return IncomingSyncEvent{std::move(uuid), std::move(type), std::move(created_at), std::move(payload)};
}

}  // namespace carbunex::cloud_sync::testing
