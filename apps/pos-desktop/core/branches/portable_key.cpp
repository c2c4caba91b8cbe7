#include "branches/portable_key.h"

#include <sodium.h>

#include <cstdlib>
#include <string>

#include "base/hex.h"
#include "base/sodium.h"
#include "base/text.h"
#include "db/sync_meta.h"
#include "platform/environment.h"

namespace carbunex {
namespace {

// Fixed labels that keep the three kinds of key apart; part of the file
// format, so they never change between releases.
constexpr std::string_view kBackupKeyLabel = "CARBUNEX-PORTABLE-BACKUP-K01";
static_assert(kBackupKeyLabel.size() == 28);

}  // namespace

SecretKey::SecretKey(std::span<const std::uint8_t, kSize> bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

SecretKey::~SecretKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

bool SecretKey::operator==(const SecretKey& other) const {
  return sodium_memcmp(bytes_.data(), other.bytes_.data(), kSize) == 0;
}

SecretKey sha256_key(std::initializer_list<std::span<const std::uint8_t>> parts) {
  ensure_sodium();  // hashing needs no randomness, so a failed start changes nothing here
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  for (auto part : parts) crypto_hash_sha256_update(&state, part.data(), part.size());
  SecretKey key;
  crypto_hash_sha256_final(&state, key.data());
  sodium_memzero(&state, sizeof state);
  return key;
}

SecretKey assemble_internal_secret() {
  // Two halves kept apart in the binary and joined only here, so the value
  // never sits whole in the program's data.
  constexpr std::string_view kFirst = "CBX/pos-desktop/portable";
  constexpr std::string_view kSecond = "7f3a91c2-respaldo-sucursal-e58d";
  return sha256_key({bytes_of(kSecond), bytes_of(kFirst)});
}

SecretKey default_portable_key() {
  SecretKey secret = assemble_internal_secret();
  return sha256_key({bytes_of(kBackupKeyLabel), secret.bytes()});
}

Outcome<SecretKey> portable_key_from_hex(std::string_view text) {
  const std::string trimmed = trim_text(text);
  SecretKey key;
  if (!hex_to_bytes(trimmed, std::span<std::uint8_t>(key.data(), SecretKey::kSize))) {
    return fail("La clave portátil configurada no es válida: debe tener 64 dígitos hexadecimales.");
  }
  return key;
}

Outcome<SecretKey> resolve_portable_key(const Connection& conn, std::optional<std::string_view> env_value) {
  if (env_value && !trim_text(*env_value).empty()) {
    auto key = portable_key_from_hex(*env_value);
    if (!key) return fail(key.error() + " (variable " + kPortableKeyEnvVar + ")");
    return key;
  }
  if (auto stored = sync_meta_get(conn, kPortableKeyMetaKey); stored && !trim_text(*stored).empty()) {
    auto key = portable_key_from_hex(*stored);
    if (!key) return fail(key.error() + " (ajuste de la tienda)");
    return key;
  }
  return default_portable_key();
}

Outcome<SecretKey> store_portable_key(const Connection& conn) {
  const auto env = platform::environment_value(kPortableKeyEnvVar);
  if (!env) return resolve_portable_key(conn, std::nullopt);
  return resolve_portable_key(conn, std::string_view(*env));
}

}  // namespace carbunex
