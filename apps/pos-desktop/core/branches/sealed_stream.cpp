/*
 * Encrypts one message as ChaCha20-Poly1305 without holding it whole. The constructor turns
 * keystream block 0 into the Poly1305 key. write gathers plain text into a 1 MiB buffer, and each
 * flush encrypts it from block counter block_ onward, feeds the ciphertext to the MAC and passes
 * it to the sink. block_ and length_ carry across flushes, and finish must come once, after the
 * last write, to encrypt the tail and append the tag.
 */
#include "branches/sealed_stream.h"

#include <utility>

namespace carbunex {
namespace {

// Every non-final flush must end on a block edge, since the next one resumes the keystream at
// block_; a partial block would shift it.
constexpr std::size_t kChunk = 1 << 20;  // a whole number of 64-byte blocks
static_assert(kChunk % 64 == 0);

}  // namespace

SealedStream::SealedStream(const SecretKey& key, const Nonce& nonce, Sink sink)
    : key_(key), nonce_(nonce), sink_(std::move(sink)) {
  unsigned char block0[64] = {};
  crypto_stream_chacha20_ietf(block0, sizeof block0, nonce_.data(), key_.data());
  crypto_onetimeauth_poly1305_init(&mac_, block0);  // the first 32 bytes are the MAC key
  sodium_memzero(block0, sizeof block0);
  buffer_.reserve(kChunk);
}

SealedStream::~SealedStream() {
  sodium_memzero(buffer_.data(), buffer_.size());
  sodium_memzero(&mac_, sizeof mac_);
}

Done SealedStream::flush(bool last) {
  std::size_t n = last ? buffer_.size() : buffer_.size() / 64 * 64;
  if (n == 0) return {};
  auto* bytes = reinterpret_cast<unsigned char*>(buffer_.data());
  crypto_stream_chacha20_ietf_xor_ic(bytes, bytes, n, nonce_.data(), block_, key_.data());
  crypto_onetimeauth_poly1305_update(&mac_, bytes, n);
  block_ += static_cast<std::uint32_t>(n / 64);
  length_ += n;
  auto sent = sink_(std::string_view(buffer_.data(), n));
  buffer_.erase(0, n);
  return sent;
}

Done SealedStream::write(std::string_view plain) {
  while (!plain.empty()) {
    const std::size_t take = std::min(plain.size(), kChunk - buffer_.size());
    buffer_.append(plain.substr(0, take));
    plain.remove_prefix(take);
    if (buffer_.size() == kChunk) {
      if (auto r = flush(false); !r) return r;
    }
  }
  return {};
}

Done SealedStream::finish() {
  if (auto r = flush(true); !r) return r;
  // Poly1305 over: ciphertext, zero padding to 16, then the associated
  // data's length (0) and the ciphertext's, little-endian 64-bit.
  static const unsigned char kZeros[16] = {};
  // Example: 100 bytes of ciphertext get 12 zero bytes; a multiple of 16, including 0, gets none.
  crypto_onetimeauth_poly1305_update(&mac_, kZeros, (16 - length_ % 16) % 16);
  unsigned char lengths[16] = {};
  for (int i = 0; i < 8; ++i) lengths[8 + i] = static_cast<unsigned char>(length_ >> (8 * i));
  crypto_onetimeauth_poly1305_update(&mac_, lengths, sizeof lengths);
  unsigned char tag[crypto_onetimeauth_poly1305_BYTES];
  crypto_onetimeauth_poly1305_final(&mac_, tag);
  return sink_(std::string_view(reinterpret_cast<const char*>(tag), sizeof tag));
}

}  // namespace carbunex
