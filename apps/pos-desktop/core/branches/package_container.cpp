/*
 * Packs a JSON payload into the .cbxsync file format and reads it back. A file is the magic
 * "CSYN1", a 4-byte big-endian header length, a JSON header (kind, branch_code, branch_name,
 * nonce_hex), then ChaCha20-Poly1305 IETF ciphertext with its 16-byte tag. derive_package_key
 * gives one key per kind: branch_init hashes a label, the portable key and the normalised branch
 * code, and every other kind hashes a label and the trimmed secret. To open a file, call
 * parse_package_envelope first, then package_opening_secret picks the secret by kind, and
 * open_package_payload decrypts with the key derived again from the header.
 */
#include "branches/package_container.h"

#include <sodium.h>

#include <set>

#include "base/hex.h"
#include "base/json_decode.h"
#include "base/sodium.h"
#include "base/text.h"
#include "db/sync_meta.h"

namespace carbunex {
namespace {

constexpr std::string_view kMagic = "CSYN1";
// For example, bytes 0 to 4 hold the magic, bytes 5 to 8 the header length, and the header starts
// at byte 9.
constexpr std::size_t kLengthEnd = 9;  // magic and the 4-byte header length
constexpr std::size_t kNonceSize = crypto_aead_chacha20poly1305_IETF_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_chacha20poly1305_IETF_ABYTES;
static_assert(kNonceSize == 12 && kTagSize == 16);

constexpr std::string_view kBranchInitKeyLabel = "CARBUNEX-BRANCH-INIT-K01";
constexpr std::string_view kBranchDataKeyLabel = "CARBUNEX-BRANCH-DATA-K01";
// Each label is 24 bytes and is hashed in front of the key material, so the two kinds never derive
// the same key from the same input.
static_assert(kBranchInitKeyLabel.size() == 24 && kBranchDataKeyLabel.size() == 24);

constexpr const char* kInvalidFileText = "Archivo inválido: no corresponde a un paquete cifrado .cbxsync de CARBUNEX.";
constexpr const char* kCorruptText = "Archivo .cbxsync corrupto o incompleto.";
constexpr const char* kBadHeaderText = "Encabezado de paquete .cbxsync inválido.";
constexpr const char* kNonceLengthText = "Nonce inválido en archivo .cbxsync.";
constexpr const char* kNonceHexText = "Nonce hexadecimal inválido";
constexpr const char* kDecryptText =
    "No se pudo descifrar el paquete .cbxsync (clave secreta de sucursal distinta o archivo dañado).";

// Reads the header text: one object, each of the four keys once and as a
// text; other keys are skipped, a key given twice spoils the header.
Outcome<PackageEnvelopeHeader> read_header(std::string_view text) {
  std::set<std::string> keys;
  bool repeated = false;
  // The parser calls watch for every event. Keys at depth 1 are the top-level object's own keys,
  // so a duplicate there sets repeated, while duplicates inside nested values are ignored.
  Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      if (!keys.insert(parsed.get<std::string>()).second) repeated = true;
    }
    return true;
  };
  // With allow_exceptions false, malformed text returns a discarded value instead of throwing.
  Json value = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  // A top-level array, string or number is refused as well, even if it parsed.
  if (value.is_discarded() || repeated || !value.is_object()) return fail(kBadHeaderText);
  PackageEnvelopeHeader header;
  const std::pair<const char*, std::string*> members[] = {{"kind", &header.kind},
                                                          {"branch_code", &header.branch_code},
                                                          {"branch_name", &header.branch_name},
                                                          {"nonce_hex", &header.nonce_hex}};
  for (auto [key, out] : members) {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return fail(kBadHeaderText);
    *out = it->get<std::string>();
  }
  return header;
}

Outcome<std::string> write_header(const PackageEnvelopeHeader& h) {
  // OrderedJson writes the keys in the order they are set here.
  OrderedJson j;
  j["kind"] = h.kind;
  j["branch_code"] = h.branch_code;
  j["branch_name"] = h.branch_name;
  j["nonce_hex"] = h.nonce_hex;
  try {
    return j.dump();
  } catch (const std::exception& e) {
    // dump throws when a string in the header is not valid UTF-8, for example a branch name in
    // another encoding.
    return fail(e.what());  // a text that is not UTF-8
  }
}

}  // namespace

bool is_known_package_kind(std::string_view kind) {
  return kind == kKindBranchInit || kind == kKindCatalogUpdate || kind == kKindBranchReport;
}

SecretKey derive_package_key(std::string_view kind, std::string_view branch_code, std::string_view secret,
                             const SecretKey& portable) {
  // The init key needs no secret, only the portable key and the branch code.
  // package_opening_secret returns no secret for this kind. A code given as " suc-02 " becomes
  // "SUC-02" before hashing.
  if (kind == kKindBranchInit) {
    const std::string code = upper_text(trim_text(branch_code));
    return sha256_key({bytes_of(kBranchInitKeyLabel), portable.bytes(), bytes_of(code)});
  }
  const std::string trimmed = trim_text(secret);
  return sha256_key({bytes_of(kBranchDataKeyLabel), bytes_of(trimmed)});
}

Outcome<std::vector<std::uint8_t>> write_package_envelope(std::string_view kind, std::string_view branch_code,
                                                          std::string_view branch_name, std::string_view secret,
                                                          std::string_view payload, const SecretKey& portable) {
  if (!ensure_sodium()) return fail(kSodiumUnavailableText);
  const SecretKey key = derive_package_key(kind, branch_code, secret, portable);
  std::uint8_t nonce[kNonceSize];
  // A fresh random nonce for each package is written in hex in the header, because the receiver
  // needs it to decrypt.
  randombytes_buf(nonce, sizeof nonce);

  PackageEnvelopeHeader header{std::string(kind), std::string(branch_code), std::string(branch_name),
                               to_hex(nonce)};
  auto header_text = write_header(header);
  if (!header_text) return fail(header_text.error());
  // The header length must fit in the 4 length bytes.
  if (header_text->size() > 0xFFFFFFFFu) return fail(kBadHeaderText);
  if (payload.size() > crypto_aead_chacha20poly1305_IETF_MESSAGEBYTES_MAX - kTagSize) {
    return fail("Error cifrando paquete: el contenido excede el tamaño máximo del cifrado");
  }

  const std::size_t n = header_text->size();
  // The total size is prefix, header, payload and tag. A 100-byte header and a 1000-byte payload
  // give 9 + 100 + 1000 + 16 = 1125 bytes.
  std::vector<std::uint8_t> file(kLengthEnd + n + payload.size() + kTagSize);
  std::copy(kMagic.begin(), kMagic.end(), file.begin());
  // The length is stored big-endian: n = 300 gives bytes 0, 0, 1, 44.
  file[5] = static_cast<std::uint8_t>(n >> 24);
  file[6] = static_cast<std::uint8_t>(n >> 16);
  file[7] = static_cast<std::uint8_t>(n >> 8);
  file[8] = static_cast<std::uint8_t>(n);
  std::copy(header_text->begin(), header_text->end(), file.begin() + kLengthEnd);
  unsigned long long written = 0;
  // The ciphertext and tag are written in place right after the header, with no additional data.
  if (crypto_aead_chacha20poly1305_ietf_encrypt(file.data() + kLengthEnd + n, &written,
                                                reinterpret_cast<const unsigned char*>(payload.data()),
                                                payload.size(), nullptr, 0, nullptr, nonce, key.data()) != 0) {
    return fail("Error cifrando paquete: el cifrado rechazó el contenido");
  }
  return file;
}

Outcome<ParsedPackage> parse_package_envelope(std::span<const std::uint8_t> file) {
  // A file shorter than 12 bytes, or one that does not start with the magic, is refused before any
  // length is read.
  if (file.size() < 12 || !std::equal(kMagic.begin(), kMagic.end(), file.begin())) return fail(kInvalidFileText);
  const std::uint64_t n = (std::uint64_t{file[5]} << 24) | (std::uint64_t{file[6]} << 16) |
                          (std::uint64_t{file[7]} << 8) | std::uint64_t{file[8]};
  // >= demands at least one byte after the header. With n = 100, a file of 109 bytes is reported
  // as corrupt.
  if (kLengthEnd + n >= file.size()) return fail(kCorruptText);
  const auto header_bytes = file.subspan(kLengthEnd, n);
  auto header = read_header(std::string_view(reinterpret_cast<const char*>(header_bytes.data()), header_bytes.size()));
  if (!header) return fail(header.error());
  // Everything after the header is the ciphertext with its tag. Its length is checked only when
  // the payload is opened.
  const auto rest = file.subspan(kLengthEnd + n);
  return ParsedPackage{std::move(*header), std::vector<std::uint8_t>(rest.begin(), rest.end())};
}

Outcome<std::string> open_package_payload(const PackageEnvelopeHeader& header,
                                          std::span<const std::uint8_t> ciphertext, std::string_view secret,
                                          const SecretKey& portable) {
  // 12 nonce bytes must arrive as exactly 24 hex characters.
  if (header.nonce_hex.size() != 2 * kNonceSize) return fail(kNonceLengthText);
  std::uint8_t nonce[kNonceSize];
  if (!hex_to_bytes(header.nonce_hex, nonce)) return fail(kNonceHexText);
  const SecretKey key = derive_package_key(header.kind, header.branch_code, secret, portable);
  // A ciphertext shorter than the 16-byte tag cannot be authenticated, so it is refused before
  // decrypting.
  if (ciphertext.size() < kTagSize) return fail(kDecryptText);
  std::string plain(ciphertext.size() - kTagSize, '\0');
  unsigned long long plain_len = 0;
  // Any wrong key, changed byte or wrong nonce makes the tag check fail, and every such case gives
  // the same kDecryptText.
  if (crypto_aead_chacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &plain_len, nullptr,
                                                ciphertext.data(), ciphertext.size(), nullptr, 0, nonce,
                                                key.data()) != 0) {
    return fail(kDecryptText);
  }
  plain.resize(plain_len);
  return plain;
}

Outcome<std::string> package_opening_secret(const Connection& conn, const PackageEnvelopeHeader& header) {
  if (header.kind == kKindBranchInit) return std::string();
  // A catalog_update file is opened with this installation's own stored branch secret, or with
  // empty text if none is stored.
  if (header.kind == kKindCatalogUpdate) return sync_meta_get(conn, "branch_sync_secret").value_or(std::string());
  // Any other kind is opened with the secret registered for the header's branch code. Any failure
  // of this lookup reports the branch as not registered.
  auto secret = conn.query_text("SELECT sync_secret FROM branches WHERE code = ?1", {header.branch_code});
  if (!secret) return fail("Sucursal '" + header.branch_code + "' no está registrada en esta PC Principal.");
  return secret;
}

// The secret is chosen first, then the portable key is loaded, and the first failure stops with
// its text.
Outcome<std::string> open_package_with_store_keys(const Connection& conn, const ParsedPackage& package) {
  auto secret = package_opening_secret(conn, package.header);
  if (!secret) return fail(secret.error());
  auto portable = store_portable_key(conn);
  if (!portable) return fail(portable.error());
  return open_package_payload(package.header, package.ciphertext, *secret, *portable);
}

}  // namespace carbunex
