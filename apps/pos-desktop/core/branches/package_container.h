// The encrypted container of a branch package file (".cbxsync"): the magic
// "CSYN1", a 4-byte big-endian header length, the clear JSON header
// `PackageEnvelopeHeader` and the ChaCha20-Poly1305 ciphertext of the
// payload with its tag, under a key derived per package kind:
//   branch_init      SHA-256(init label | portable key | UPPER(TRIM(code)))
//   catalog_update,  SHA-256(data label | TRIM(branch sync secret))
//   branch_report
// Sealing and opening are pure (no database, no clock) and safe from any
// thread; the package key is wiped as soon as it has been used. The one
// database-reading helper, `package_opening_secret`, runs under the store
// lock its caller holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "branches/portable_key.h"
#include "db/sqlite.h"

namespace carbunex {

inline constexpr std::string_view kKindBranchInit = "branch_init";
inline constexpr std::string_view kKindCatalogUpdate = "catalog_update";
inline constexpr std::string_view kKindBranchReport = "branch_report";

// For the importer, after a successful open of a kind it does not know.
inline constexpr const char* kUnknownPackageKindText = "Tipo de paquete .cbxsync no reconocido.";
bool is_known_package_kind(std::string_view kind);

// The clear header of a package file; written with exactly these keys in
// this order.
struct PackageEnvelopeHeader {
  std::string kind;
  std::string branch_code;
  std::string branch_name;
  std::string nonce_hex;

  bool operator==(const PackageEnvelopeHeader&) const = default;
};

struct ParsedPackage {
  PackageEnvelopeHeader header;
  std::vector<std::uint8_t> ciphertext;  // payload ciphertext + 16-byte tag
};

// The key of one package: the initialisation key for exactly "branch_init"
// (the secret plays no part), otherwise the data key of the secret (the
// branch code plays no part). `portable` is the installation's portable key.
SecretKey derive_package_key(std::string_view kind, std::string_view branch_code, std::string_view secret,
                             const SecretKey& portable);

// Seals `payload` (the JSON text of the payload record) into a complete
// package file with a fresh random nonce. The secret is ignored for
// "branch_init". Fails only with "Error cifrando paquete: {}".
Outcome<std::vector<std::uint8_t>> write_package_envelope(std::string_view kind, std::string_view branch_code,
                                                          std::string_view branch_name, std::string_view secret,
                                                          std::string_view payload, const SecretKey& portable);

// Reads the magic, length and header of a file without any key, so a caller
// can see kind and branch before deciding how to open it.
Outcome<ParsedPackage> parse_package_envelope(std::span<const std::uint8_t> file);

// Checks the nonce, derives the key and decrypts; returns the payload text.
Outcome<std::string> open_package_payload(const PackageEnvelopeHeader& header,
                                          std::span<const std::uint8_t> ciphertext, std::string_view secret,
                                          const SecretKey& portable);

// The secret this installation opens a package with, by its header's kind:
// none for branch_init, sync_meta "branch_sync_secret" (empty when missing)
// for catalog_update, otherwise the sync_secret of the branch row whose
// code equals the header's branch_code ("Sucursal '{}' no está registrada
// en esta PC Principal." when there is none).
Outcome<std::string> package_opening_secret(const Connection& conn, const PackageEnvelopeHeader& header);

// Opening as the importer does it, under the store lock: the secret of
// `package_opening_secret`, the store's portable key, then
// `open_package_payload`. The kind is not judged here.
Outcome<std::string> open_package_with_store_keys(const Connection& conn, const ParsedPackage& package);

}  // namespace carbunex
