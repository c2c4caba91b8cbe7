#include "base/pin_hash.h"

#include <sodium.h>

#include "base/sodium.h"

namespace carbunex {

namespace {

// Argon2id, 2 passes over 19 MiB: the cost every PIN hash of the store pays.
constexpr unsigned long long kOpsLimit = 2;
constexpr std::size_t kMemLimit = 19456u * 1024u;

}  // namespace

Outcome<std::string> hash_pin(std::string_view pin) {
  if (!ensure_sodium()) return fail(kSodiumUnavailableText);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, pin.data(), pin.size(), kOpsLimit, kMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return fail("No se pudo calcular el hash del PIN (memoria insuficiente).");
  }
  return std::string(out);
}

bool verify_pin_hash(std::string_view pin, std::string_view stored) {
  if (!ensure_sodium()) return false;
  // The library reads a C string of bounded size: anything longer, or with an
  // embedded NUL, is not a hash this program could have written.
  if (stored.empty() || stored.size() >= crypto_pwhash_STRBYTES) return false;
  if (stored.find('\0') != std::string_view::npos) return false;
  std::string text(stored);
  return crypto_pwhash_str_verify(text.c_str(), pin.data(), pin.size()) == 0;
}

}  // namespace carbunex
