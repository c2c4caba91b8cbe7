// PIN hashes: Argon2id PHC strings ($argon2id$v=19$m=19456,t=2,p=1$salt$hash)
// with a fresh 16-byte salt each time. Verification reads the parameters
// from the stored string, so hashes made with other parameters still verify.
#pragma once

#include <string>
#include <string_view>

#include "base/outcome.h"

namespace carbunex {

Outcome<std::string> hash_pin(std::string_view pin);
// false for a mismatch or a stored text that is not a valid PHC string.
bool verify_pin_hash(std::string_view pin, std::string_view stored);

}  // namespace carbunex
