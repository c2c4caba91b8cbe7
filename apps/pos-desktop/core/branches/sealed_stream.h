// ChaCha20-Poly1305 (RFC 8439, empty associated data) computed piece by
// piece: the same bytes as libsodium's one-shot
// crypto_aead_chacha20poly1305_ietf_encrypt, without holding the whole
// message. Ciphertext goes to a sink as it is made; `finish` returns the
// last ciphertext bytes and the 16-byte tag that follows them.
//
// Not thread-safe; one message per object.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "branches/portable_key.h"

namespace carbunex {

class SealedStream {
 public:
  using Nonce = std::array<std::uint8_t, crypto_aead_chacha20poly1305_IETF_NPUBBYTES>;
  using Sink = std::function<Done(std::string_view)>;

  SealedStream(const SecretKey& key, const Nonce& nonce, Sink sink);
  ~SealedStream();
  SealedStream(const SealedStream&) = delete;
  SealedStream& operator=(const SealedStream&) = delete;

  Done write(std::string_view plain);
  // The rest of the ciphertext, then the tag, to the sink.
  Done finish();

 private:
  Done flush(bool last);

  SecretKey key_;
  Nonce nonce_;
  Sink sink_;
  crypto_onetimeauth_poly1305_state mac_;
  std::uint32_t block_ = 1;  // block 0 made the one-time MAC key
  std::uint64_t length_ = 0;
  std::string buffer_;  // plain text waiting for whole 64-byte blocks
};

}  // namespace carbunex
