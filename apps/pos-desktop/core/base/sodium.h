// Starts libsodium once for the whole process. Every user of the library
// calls one of these first; the first call initialises it (thread-safe
// through a function-local static) and later calls return the kept result.
#pragma once

namespace carbunex {

inline constexpr const char* kSodiumUnavailableText = "No se pudo iniciar la biblioteca criptográfica.";

// Whether libsodium is ready; false only when it found no secure source of
// randomness, and then nothing that needs secrets may go on.
bool ensure_sodium();

// For callers with no way to report an error (identifiers, codes): without
// a secure source, handing out predictable values would be worse than
// stopping, so the program stops.
void require_sodium();

}  // namespace carbunex
