/*
 * Formats 16 bytes from libsodium's random source as lower-case version-4 UUID text, drawn fresh
 * per call or sliced from a batch's 4096-byte pool; hex tokens and bounded integers come from the
 * same source.
 */
#include "base/uuid.h"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "base/hex.h"
#include "base/sodium.h"

namespace carbunex {

namespace {

// Version 4, variant 1, from 16 random bytes.
std::string uuid_v4_text(std::array<unsigned char, 16> b) {
  // Forces the high nibble of byte 6 to 4, the version, and the top two bits of byte 8 to 10, the
  // variant; every other bit stays random.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    append_hex(out, b[i]);
  }
  return out;
}

}  // namespace

std::string new_uuid_v4() {
  require_sodium();
  std::array<unsigned char, 16> b{};
  randombytes_buf(b.data(), b.size());
  return uuid_v4_text(b);
}

std::string UuidBatch::next() {
  std::array<unsigned char, 16> b{};
  // used_ starts at the pool size, so the first call refills; a 4096-byte pool then yields exactly
  // 256 UUIDs before the next refill.
  if (used_ + b.size() > pool_.size()) {
    require_sodium();
    randombytes_buf(pool_.data(), pool_.size());
    used_ = 0;
  }
  std::copy_n(pool_.begin() + static_cast<std::ptrdiff_t>(used_), b.size(), b.begin());
  used_ += b.size();
  return uuid_v4_text(b);
}

std::string random_hex_token() {
  require_sodium();
  std::array<unsigned char, 16> b{};
  randombytes_buf(b.data(), b.size());
  std::string out;
  out.reserve(32);
  for (unsigned char c : b) append_hex(out, c);
  return out;
}

std::uint32_t random_uniform(std::uint32_t lo, std::uint32_t hi) {
  require_sodium();
  if (lo > hi) std::swap(lo, hi);
  std::uint32_t span = hi - lo;
  // Here span + 1 would wrap to 0. Otherwise lo 1000 and hi 1003 give span 3, and the result is
  // 1000 plus a draw below 4.
  if (span == UINT32_MAX) return randombytes_random();
  return lo + randombytes_uniform(span + 1);
}

}  // namespace carbunex
