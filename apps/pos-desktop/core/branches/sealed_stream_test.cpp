/*
 * Checks SealedStream against libsodium's one-shot encryption, and checks how it handles a sink
 * that fails.
 */
#include "branches/sealed_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carbunex {
namespace {

// The streamed form gives the very bytes of libsodium's one-shot
// encryption, however the message is cut into pieces.
TEST(SealedStream, MatchesTheOneShotCipherForAnySizeAndCut) {
  // Any fixed key and nonce serve; both sides use the same ones.
  const SecretKey key = sha256_key({});
  SealedStream::Nonce nonce;
  for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(i * 7 + 1);
  struct Case {
    std::size_t size;
    std::size_t piece;
  };
  // Sizes sit around the 16-byte padding, the 64-byte block and the 1 MiB chunk, and the pieces
  // cut them unevenly, so the tests cover buffering across write calls and chunk flushes in the
  // middle of a piece. Size 0 makes no write and tests finish alone.
  const Case cases[] = {
      {0, 1},       {1, 1},       {15, 4},         {16, 16},        {63, 10},         {64, 64},
      {65, 64},     {1000, 1},    {1000, 333},     {(1 << 20) - 1, 4096}, {(1 << 20) + 7, 1 << 20},
      {(3 << 20) + 100, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " in pieces of " + std::to_string(c.piece));
    std::string plain(c.size, '\0');
    for (std::size_t i = 0; i < c.size; ++i) plain[i] = static_cast<char>((i * 31 + 5) & 0xff);

    // The one-shot output is the ciphertext followed by the 16-byte tag.
    std::vector<unsigned char> expected(c.size + crypto_aead_chacha20poly1305_IETF_ABYTES);
    unsigned long long len = 0;
    ASSERT_EQ(crypto_aead_chacha20poly1305_ietf_encrypt(expected.data(), &len,
                                                        reinterpret_cast<const unsigned char*>(plain.data()),
                                                        plain.size(), nullptr, 0, nullptr, nonce.data(), key.data()),
              0);

    std::string got;
    SealedStream stream(key, nonce, [&](std::string_view bytes) -> Done {
      got.append(bytes);
      return {};
    });
    for (std::size_t at = 0; at < plain.size(); at += c.piece) {
      ASSERT_TRUE(stream.write(std::string_view(plain).substr(at, c.piece)));
    }
    ASSERT_TRUE(stream.finish());
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin(),
                           [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }));
  }
}

TEST(SealedStream, ASinkFailureStopsTheStream) {
  SealedStream::Nonce nonce{};
  SealedStream stream(sha256_key({}), nonce, [](std::string_view) -> Done { return fail("disco lleno"); });
  // 3 MiB fills the first 1 MiB chunk, whose flush calls the failing sink; write returns that
  // error at once, with its text unchanged, instead of taking the rest.
  auto r = stream.write(std::string(3 << 20, 'x'));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "disco lleno");
}

}  // namespace
}  // namespace carbunex
