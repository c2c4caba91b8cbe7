// Random identifiers from the operating system's secure source (libsodium).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace carbunex {

// A version-4 UUID, lower-case 8-4-4-4-12.
std::string new_uuid_v4();
// The same UUIDs for a loop that makes thousands (an import): the random
// bytes are drawn from the same source a few kilobytes at a time instead of
// one system call per UUID. One per loop, on one thread.
class UuidBatch {
 public:
  std::string next();

 private:
  std::array<unsigned char, 4096> pool_{};
  std::size_t used_ = pool_.size();
};

// 16 random bytes as 32 lower-case hex digits (session tokens, web token).
std::string random_hex_token();
// A uniform integer in [lo, hi].
std::uint32_t random_uniform(std::uint32_t lo, std::uint32_t hi);

}  // namespace carbunex
