// The portable key: the 32-byte key that protects the encrypted backups
// and, with a branch code, the branch_init packages. Every installation
// that should read another's files must hold the same key, so it is a
// setting rather than a constant: the environment variable
// CARBUNEX_PORTABLE_KEY first, then the store's sync_meta "portable_key_hex",
// and when neither is set the built-in default, which is what every
// release derives, so files made before a store chose its own key stay
// readable. Both settings hold the key itself as 64 hexadecimal digits.
//
// SecretKey wipes its bytes when it goes away. Everything here is pure or
// reads only its arguments; safe from any thread (the connection is the
// caller's, under the store lock).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "base/outcome.h"
#include "db/sqlite.h"

namespace carbunex {

inline constexpr const char* kPortableKeyEnvVar = "CARBUNEX_PORTABLE_KEY";
inline constexpr const char* kPortableKeyMetaKey = "portable_key_hex";

// 32 key bytes that are overwritten with zeros on destruction.
class SecretKey {
 public:
  static constexpr std::size_t kSize = 32;
  SecretKey() = default;
  explicit SecretKey(std::span<const std::uint8_t, kSize> bytes);
  SecretKey(const SecretKey& other) = default;
  SecretKey& operator=(const SecretKey& other) = default;
  ~SecretKey();

  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* data() { return bytes_.data(); }
  std::span<const std::uint8_t, kSize> bytes() const { return bytes_; }
  // Constant time.
  bool operator==(const SecretKey& other) const;

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

// SHA-256 of the concatenated parts; the building block of every key here.
SecretKey sha256_key(std::initializer_list<std::span<const std::uint8_t>> parts);

// The 32-byte value the default key is made from; built in memory each
// time, never stored.
SecretKey assemble_internal_secret();
// SHA-256 of the backup label and the internal secret: the key every
// installation holds unless it was given another.
SecretKey default_portable_key();

// 64 hexadecimal digits (either case, blanks around ignored) as a key.
Outcome<SecretKey> portable_key_from_hex(std::string_view text);

// The portable key in force: `env_value` (the environment variable's text,
// or nothing when unset or empty), else sync_meta "portable_key_hex" when
// it holds a non-blank text, else the default. A setting that is present
// but malformed is refused rather than silently replaced by the default,
// since a backup written under the wrong key could not be read elsewhere.
Outcome<SecretKey> resolve_portable_key(const Connection& conn, std::optional<std::string_view> env_value);
// The same, reading CARBUNEX_PORTABLE_KEY from the process environment.
Outcome<SecretKey> store_portable_key(const Connection& conn);

}  // namespace carbunex
