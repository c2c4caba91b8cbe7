// PIN hashes: the exact PHC form, fresh salts, verification of the PIN as
// typed, and a false answer (never a crash) for anything that is not a hash.

#include "base/pin_hash.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <regex>
#include <string>

namespace carbunex {
namespace {

TEST(PinHash, WritesArgon2idPhcStringWithFreshSalt) {
  auto a = hash_pin("6318");
  auto b = hash_pin("6318");
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  const std::regex phc(R"(^\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43}$)");
  EXPECT_TRUE(std::regex_match(*a, phc)) << *a;
  EXPECT_NE(*a, *b);  // a new salt every time
  EXPECT_TRUE(verify_pin_hash("6318", *a));
  EXPECT_TRUE(verify_pin_hash("6318", *b));
}

TEST(PinHash, VerifiesOnlyThePinAsTyped) {
  auto h = hash_pin("1234");
  ASSERT_TRUE(h);
  for (const char* wrong : {"", "123", "12345", " 1234", "1234 ", "4321"}) {
    EXPECT_FALSE(verify_pin_hash(wrong, *h)) << "'" << wrong << "'";
  }
  EXPECT_TRUE(verify_pin_hash("1234", *h));
}

TEST(PinHash, EmptyPinHashesAndVerifies) {
  // Sellers may be saved with an empty PIN.
  auto h = hash_pin("");
  ASSERT_TRUE(h);
  EXPECT_TRUE(verify_pin_hash("", *h));
  EXPECT_FALSE(verify_pin_hash("0", *h));
}

TEST(PinHash, MalformedStoredTextIsFalse) {
  auto good = hash_pin("6318");
  ASSERT_TRUE(good);
  std::string flipped = *good;
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
  std::string with_nul = *good;
  with_nul.insert(10, 1, '\0');
  const std::string cases[] = {
      "",
      "6318",
      "$argon2id$",
      "$argon2id$v=19$m=19456,t=2,p=1$",
      good->substr(0, good->size() - 10),
      flipped,
      with_nul,
      "$bcrypt$v=19$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g",
      std::string(300, 'x'),
  };
  for (const auto& stored : cases) EXPECT_FALSE(verify_pin_hash("6318", stored)) << stored;
}

TEST(PinHash, HashWithOtherParametersStillVerifies) {
  ASSERT_GE(sodium_init(), 0);
  char out[crypto_pwhash_STRBYTES];
  const std::string pin = "2580";
  ASSERT_EQ(crypto_pwhash_str_alg(out, pin.data(), pin.size(), 3, 8u * 1024u * 1024u, crypto_pwhash_ALG_ARGON2ID13), 0);
  std::string stored(out);
  ASSERT_NE(stored.find("m=8192,t=3"), std::string::npos) << stored;
  EXPECT_TRUE(verify_pin_hash("2580", stored));
  EXPECT_FALSE(verify_pin_hash("2581", stored));
}

}  // namespace
}  // namespace carbunex
