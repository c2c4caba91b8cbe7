/*
 * Tests of the package container. Each kind is sealed with write_package_envelope and read back
 * through parse_package_envelope and then open_package_payload, which checks which secrets,
 * portable keys, header edits and flipped bytes are refused. Hand-built files drive the parser's
 * checks one at a time. A store-backed fixture checks that open_package_with_store_keys takes its
 * secret by kind from the branches table or sync_meta. It also checks that the portable key is
 * resolved from the environment first, then the store, then the built-in default.
 */
#include "branches/package_container.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/sync_meta.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

// This is the one text for every authentication failure, whether the cause is a wrong secret, a
// wrong portable key, a changed or missing byte, or a header kind or code that changes the derived
// key.
constexpr const char* kDecryptText =
    "No se pudo descifrar el paquete .cbxsync (clave secreta de sucursal distinta o archivo dañado).";
constexpr const char* kBadHeaderText = "Encabezado de paquete .cbxsync inválido.";
// This is the text for a file that is too short or whose magic is wrong. An eleven-byte file gets
// it even when the magic is right.
constexpr const char* kInvalidFileText =
    "Archivo inválido: no corresponde a un paquete cifrado .cbxsync de CARBUNEX.";
// This is the text when the declared header length reaches or passes the end of the file, leaving
// no ciphertext byte.
constexpr const char* kCorruptText = "Archivo .cbxsync corrupto o incompleto.";

using Bytes = std::vector<std::uint8_t>;

// Builds a file by hand: the magic, the header length as four big-endian bytes, the header, then
// whatever follows as ciphertext. For example, a 300-byte header gives the length bytes 00 00 01
// 2C. This lets tests feed headers the writer never produces.
Bytes file_with_header(std::string_view header, std::string_view rest) {
  Bytes out = {'C', 'S', 'Y', 'N', '1'};
  const auto n = static_cast<std::uint32_t>(header.size());
  out.push_back(static_cast<std::uint8_t>(n >> 24));
  out.push_back(static_cast<std::uint8_t>(n >> 16));
  out.push_back(static_cast<std::uint8_t>(n >> 8));
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Reads the big-endian length back from bytes 5 to 8 and returns the header text that starts at
// offset 9. The file must hold at least 9 bytes plus that length.
std::string header_text_of(const Bytes& file) {
  const std::size_t n = (std::size_t{file[5]} << 24) | (std::size_t{file[6]} << 16) | (std::size_t{file[7]} << 8) |
                        std::size_t{file[8]};
  return std::string(file.begin() + 9, file.begin() + 9 + static_cast<std::ptrdiff_t>(n));
}

// Takes the two steps a receiver without a store takes. A parse error is passed on unchanged, so
// callers can compare its text directly.
Outcome<std::string> open_file(const Bytes& file, std::string_view secret, const SecretKey& portable) {
  auto parsed = parse_package_envelope(file);
  if (!parsed) return fail(parsed.error());
  return open_package_payload(parsed->header, parsed->ciphertext, secret, portable);
}

// Every kind seals and opens under its own key; any changed byte of the
// ciphertext or tag, another secret or another portable key is refused,
// and the display name in the clear header is not protected.
TEST(PackageContainerTest, EachKindOpensOnlyUnderItsOwnKey) {
  const SecretKey portable = default_portable_key();
  // This is any key other than the default one. Only branch_init should be refused under it.
  const SecretKey other_portable = sha256_key({});
  struct Case {
    std::string_view kind;
    const char* secret_written;
    const char* secret_right;  // what the receiving side looks up
    const char* secret_wrong;
    bool portable_matters;
  };
  // The right catalog_update secret differs from the written one only by blanks, which shows the
  // secret is trimmed. The branch_init secrets are arbitrary because its key ignores the secret.
  const Case cases[] = {
      {kKindBranchInit, "ignorado", "otro texto", "", true},
      {kKindCatalogUpdate, "8a4f-secreto", "  8a4f-secreto\n", "8a4f-secretO", false},
      {kKindBranchReport, "c0ffee", "c0ffee", "", false},
  };
  const std::string payload = R"({"hola":"Sucursal Ñ","n":1})";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind));
    auto file = write_package_envelope(c.kind, "SUC-02", "Centro", c.secret_written, payload, portable);
    ASSERT_TRUE(file) << file.error();
    // The writer emits the header keys in a fixed order, so the JSON starts with the kind.
    EXPECT_EQ(header_text_of(*file).substr(0, 9), R"({"kind":")");

    auto opened = open_file(*file, c.secret_right, portable);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, payload);

    // A wrong secret is only tried on the data kinds, because branch_init would still open under
    // it.
    if (c.kind != kKindBranchInit) {
      EXPECT_EQ(open_file(*file, c.secret_wrong, portable).error(), kDecryptText);
    }
    auto under_other_portable = open_file(*file, c.secret_right, other_portable);
    // Only the branch_init key includes the portable key, so the other kinds still open under a
    // different one.
    EXPECT_EQ(under_other_portable.has_value(), !c.portable_matters);

    // The first ciphertext byte comes after 5 magic bytes, 4 length bytes and the header text.
    const std::size_t body = 9 + header_text_of(*file).size();
    // Flips one bit in the first ciphertext byte, one in the middle of the payload, one in the
    // first byte of the 16-byte tag and one in the last byte. Each flip must fail authentication.
    for (std::size_t at : {body, body + payload.size() / 2, file->size() - 16, file->size() - 1}) {
      Bytes tampered = *file;
      tampered[at] ^= 0x01;
      EXPECT_EQ(open_file(tampered, c.secret_right, portable).error(), kDecryptText) << "byte " << at;
    }
    // A file one byte short still parses, so the loss only shows as a failed tag check.
    Bytes truncated(file->begin(), file->end() - 1);
    EXPECT_EQ(open_file(truncated, c.secret_right, portable).error(), kDecryptText);

    // Another display name still opens; another kind does not.
    auto parsed = parse_package_envelope(*file);
    ASSERT_TRUE(parsed);
    // The key is derived from kind, code and secret only, so a renamed header still opens.
    PackageEnvelopeHeader renamed = parsed->header;
    renamed.branch_name = "Otro nombre";
    EXPECT_TRUE(open_package_payload(renamed, parsed->ciphertext, c.secret_right, portable));
    PackageEnvelopeHeader rekinded = parsed->header;
    // A different kind switches between the init key and the data key, so decryption fails.
    rekinded.kind = c.kind == kKindBranchInit ? "catalog_update" : "branch_init";
    EXPECT_EQ(open_package_payload(rekinded, parsed->ciphertext, c.secret_right, portable).error(), kDecryptText);
  }
}

// Two seals of the same input must differ in both nonce and ciphertext, while the header text
// keeps the exact key order.
TEST(PackageContainerTest, WritesTheHeaderAndAFreshNonceEachTime) {
  const SecretKey portable = default_portable_key();
  auto a = write_package_envelope(kKindCatalogUpdate, "SUC-03", "Norte", "s", "{}", portable);
  auto b = write_package_envelope(kKindCatalogUpdate, "SUC-03", "Norte", "s", "{}", portable);
  ASSERT_TRUE(a && b);
  auto pa = parse_package_envelope(*a);
  auto pb = parse_package_envelope(*b);
  ASSERT_TRUE(pa && pb);
  EXPECT_NE(pa->header.nonce_hex, pb->header.nonce_hex);
  EXPECT_NE(pa->ciphertext, pb->ciphertext);
  EXPECT_EQ(header_text_of(*a), R"({"kind":"catalog_update","branch_code":"SUC-03","branch_name":"Norte","nonce_hex":")" +
                                    pa->header.nonce_hex + R"("})");
  // The size is the 9-byte prefix, the header, the 2 bytes of "{}" and the 16-byte tag. The
  // ciphertext is exactly as long as the payload.
  EXPECT_EQ(a->size(), 9 + header_text_of(*a).size() + 2 + 16);
  // The writer emits the nonce in lowercase hex only.
  for (char c : pa->header.nonce_hex) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c));
  EXPECT_TRUE(open_file(*a, "s", portable));
  EXPECT_TRUE(open_file(*b, "s", portable));
}

// The initialisation key depends on the branch code only up to case and
// surrounding blanks.
TEST(PackageContainerTest, BranchInitKeyIgnoresCaseAndBlanksOfTheCode) {
  const SecretKey portable = default_portable_key();
  auto file = write_package_envelope(kKindBranchInit, "SUC-07", "Este", "", "{\"x\":1}", portable);
  ASSERT_TRUE(file);
  auto parsed = parse_package_envelope(*file);
  ASSERT_TRUE(parsed);
  // Each spelling differs from "SUC-07" only by case or by surrounding blanks, one of them a
  // no-break space (U+00A0), and each derives the same init key.
  for (const char* code : {"SUC-07", "suc-07", "  Suc-07\t", "\u00a0SUC-07 "}) {
    PackageEnvelopeHeader h = parsed->header;
    h.branch_code = code;
    EXPECT_TRUE(open_package_payload(h, parsed->ciphertext, "", portable)) << code;
  }
  PackageEnvelopeHeader other = parsed->header;
  other.branch_code = "SUC-08";
  EXPECT_EQ(open_package_payload(other, parsed->ciphertext, "", portable).error(), kDecryptText);
  // For branch_init the secrets "a" and "b" make no difference. For the data kinds the kind and
  // code make no difference and the secret is trimmed, so " s " equals "s".
  EXPECT_EQ(derive_package_key(kKindBranchInit, "suc-07", "a", portable),
            derive_package_key(kKindBranchInit, " SUC-07 ", "b", portable));
  EXPECT_EQ(derive_package_key(kKindBranchReport, "SUC-01", " s ", portable),
            derive_package_key(kKindCatalogUpdate, "SUC-99", "s", portable));
  // With the same code and secret, the init and data keys still differ because of their separate
  // labels.
  EXPECT_FALSE(derive_package_key(kKindBranchInit, "SUC-07", "", portable) ==
               derive_package_key(kKindCatalogUpdate, "SUC-07", "", portable));
}

TEST(PackageContainerTest, ReadsTheHeaderWithTheChecksInOrder) {
  const std::string good = R"({"kind":"branch_report","branch_code":"SUC-02","branch_name":"B","nonce_hex":"00"})";
  struct Case {
    const char* name;
    Bytes file;
    std::optional<std::string> error;  // none: parses
  };
  // The cases fix the order of the checks. A file shorter than twelve bytes or with a wrong magic
  // fails first, then a length that leaves no ciphertext, then the JSON itself. The JSON check
  // refuses an unknown shape, a missing or repeated key, a non-text value, trailing text and
  // invalid UTF-8.
  const Case cases[] = {
      {"eleven bytes with the magic", Bytes{'C', 'S', 'Y', 'N', '1', 0, 0, 0, 2, '{', '}'}, kInvalidFileText},
      {"wrong magic", file_with_header(good, "x") /* fixed below */, kInvalidFileText},
      {"twelve bytes, N = 2", Bytes{'C', 'S', 'Y', 'N', '1', 0, 0, 0, 2, '{', '}', 'z'}, kBadHeaderText},
      {"header reaches the end", file_with_header(good, ""), kCorruptText},
      {"length beyond the end", [] {
         Bytes b = file_with_header("{}", "abc");
         // Setting the top length byte to 0x7F declares a header of 0x7F000002 bytes, far past the
         // end of this 14-byte file.
         b[5] = 0x7f;
         return b;
       }(), kCorruptText},
      {"extra key is skipped", file_with_header(R"( {"x":[1,{"kind":2}],)" + good.substr(1) + " \n", "c"),
       std::nullopt},
      {"missing nonce_hex", file_with_header(R"({"kind":"a","branch_code":"b","branch_name":"c"})", "c"),
       kBadHeaderText},
      {"kind twice", file_with_header(R"({"kind":"a",)" + good.substr(1), "c"), kBadHeaderText},
      {"number for a text", file_with_header(R"({"kind":1,"branch_code":"b","branch_name":"c","nonce_hex":"d"})",
                                             "c"),
       kBadHeaderText},
      {"trailing text", file_with_header(good + "x", "c"), kBadHeaderText},
      {"not UTF-8", file_with_header(R"({"kind":"\xff","branch_code":"b","branch_name":"c","nonce_hex":"d"})", "c"),
       kBadHeaderText},
      {"an array", file_with_header("[1,2,3,4]", "c"), kBadHeaderText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = c.file;
    // The wrong-magic file is made from a good one by turning the magic's last byte, '1', into
    // '2'.
    if (std::string_view(c.name) == "wrong magic") file[4] = '2';
    auto parsed = parse_package_envelope(file);
    if (c.error) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), *c.error);
    } else {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(parsed->header.kind, "branch_report");
      // Everything after the header becomes the ciphertext, here the single byte 'c'.
      EXPECT_EQ(parsed->ciphertext, Bytes{'c'});
    }
  }
}

TEST(PackageContainerTest, ChecksTheNonceBeforeDecrypting) {
  const SecretKey portable = default_portable_key();
  auto file = write_package_envelope(kKindBranchReport, "SUC-02", "B", "k", "{}", portable);
  ASSERT_TRUE(file);
  auto parsed = parse_package_envelope(*file);
  ASSERT_TRUE(parsed);
  const std::string nonce = parsed->header.nonce_hex;
  std::string upper = nonce;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    std::string nonce_hex;
    std::optional<std::string> error;
  };
  // A valid nonce has 24 hex digits, and uppercase is accepted. A wrong length fails first with
  // its own text. A 24-byte value with a non-hex character fails the hex check, where the
  // character can be a 'g', a trailing "0x" or the two UTF-8 bytes of "ñ".
  const Case cases[] = {
      {upper, std::nullopt},
      {nonce.substr(0, 23), "Nonce inválido en archivo .cbxsync."},
      {nonce + "0", "Nonce inválido en archivo .cbxsync."},
      {"g" + nonce.substr(1), "Nonce hexadecimal inválido"},
      {nonce.substr(0, 22) + "0x", "Nonce hexadecimal inválido"},
      {nonce.substr(0, 22) + "\xc3\xb1", "Nonce hexadecimal inválido"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nonce_hex);
    PackageEnvelopeHeader h = parsed->header;
    h.nonce_hex = c.nonce_hex;
    auto opened = open_package_payload(h, parsed->ciphertext, "k", portable);
    if (c.error) EXPECT_EQ(opened.error(), *c.error);
    else EXPECT_TRUE(opened) << opened.error();
  }
  PackageEnvelopeHeader h = parsed->header;
  // A 15-byte ciphertext is shorter than the tag alone, yet it gets the same decryption text
  // rather than a separate length error.
  EXPECT_EQ(open_package_payload(h, Bytes(15, 0), "k", portable).error(), kDecryptText);
}

class PackageStoreKeysTest : public testing::StoreDbTest {};

// The receiving side picks the secret by kind from its own database.
TEST_F(PackageStoreKeysTest, OpensWithTheSecretThisInstallationHolds) {
  // Unsetting the variable makes the store's portable key the default one, which is the key the
  // packages below are sealed with.
  testing::ScopedEnv no_env{kPortableKeyEnvVar, std::nullopt};
  const SecretKey portable = default_portable_key();
  ASSERT_TRUE(conn().execute(
      "INSERT INTO branches (branch_uuid, code, name, sync_secret, created_at) VALUES ('u-2', 'SUC-02', 'Centro', "
      "'secreto-02', '2025-01-01T00:00:00+00:00')"));

  auto report = write_package_envelope(kKindBranchReport, "SUC-02", "Centro", "secreto-02", "{\"r\":1}", portable);
  // The branch code is looked up exactly, so a package for "suc-02" finds no row even though
  // "SUC-02" exists.
  auto unknown = write_package_envelope(kKindBranchReport, "suc-02", "Centro", "secreto-02", "{}", portable);
  auto catalog = write_package_envelope(kKindCatalogUpdate, "SUC-02", "Centro", "cat-secret", "{\"c\":2}", portable);
  auto init = write_package_envelope(kKindBranchInit, "SUC-02", "Centro", "", "{\"i\":3}", portable);
  ASSERT_TRUE(report && unknown && catalog && init);

  auto open = [&](const Bytes& file) -> Outcome<std::string> {
    auto parsed = parse_package_envelope(file);
    if (!parsed) return fail(parsed.error());
    return open_package_with_store_keys(conn(), *parsed);
  };
  EXPECT_EQ(*open(*report), "{\"r\":1}");
  EXPECT_EQ(open(*unknown).error(), "Sucursal 'suc-02' no está registrada en esta PC Principal.");
  // The init package opens with no stored secret because its key ignores the secret.
  EXPECT_EQ(*open(*init), "{\"i\":3}");
  // No branch secret yet, then another one, then the right one.
  EXPECT_EQ(open(*catalog).error(), kDecryptText);
  // The catalog package is refused while sync_meta holds no branch secret or a different one. It
  // opens once the stored secret matches the sealing one.
  ASSERT_TRUE(set_sync_meta(conn(), "branch_sync_secret", "otro"));
  EXPECT_EQ(open(*catalog).error(), kDecryptText);
  ASSERT_TRUE(set_sync_meta(conn(), "branch_sync_secret", "cat-secret"));
  EXPECT_EQ(*open(*catalog), "{\"c\":2}");
}

// The portable key is a setting: environment, then the store, then the
// built-in value; a malformed setting is an error, never a silent default.
TEST_F(PackageStoreKeysTest, PortableKeyComesFromTheEnvironmentThenTheStoreThenTheDefault) {
  const std::string env_hex(64, 'a');
  // The store value mixes upper and lower case, so case is accepted in hex keys.
  const std::string meta_hex = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
  struct Case {
    const char* name;
    std::optional<std::string> env;
    std::optional<std::string> meta;
    std::optional<std::string> expected_hex;  // none: the default key
    bool fails = false;
  };
  // Blank values count as unset, the environment wins over the store, and blanks around a value
  // are trimmed. A value of the wrong length or with a non-hex digit fails instead of falling
  // back.
  const Case cases[] = {
      {"nothing set", std::nullopt, std::nullopt, std::nullopt},
      {"blank settings", std::string("  "), std::string(""), std::nullopt},
      {"store setting", std::nullopt, meta_hex, meta_hex},
      {"environment first", env_hex, meta_hex, env_hex},
      {"environment with blanks", " " + env_hex + "\n", std::nullopt, env_hex},
      {"short environment value", std::string("abcd"), meta_hex, std::nullopt, true},
      {"store value not hex", std::nullopt, std::string(63, 'f') + "g", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the stored setting before each case so that no case sees the previous one's value.
    ASSERT_TRUE(conn().execute("DELETE FROM sync_meta WHERE key = ?1", {std::string(kPortableKeyMetaKey)}));
    if (c.meta) {
      ASSERT_TRUE(set_sync_meta(conn(), kPortableKeyMetaKey, *c.meta));
    }
    std::optional<std::string_view> env;
    if (c.env) env = *c.env;
    auto key = resolve_portable_key(conn(), env);
    if (c.fails) {
      ASSERT_FALSE(key);
      EXPECT_NE(key.error().find("64 dígitos hexadecimales"), std::string::npos) << key.error();
      continue;
    }
    ASSERT_TRUE(key) << key.error();
    const SecretKey expected = c.expected_hex ? *portable_key_from_hex(*c.expected_hex) : default_portable_key();
    EXPECT_TRUE(*key == expected);
  }
  // store_portable_key reads the process environment itself, so the variable set here takes
  // precedence over anything stored.
  testing::ScopedEnv env{kPortableKeyEnvVar, env_hex};
  auto from_process = store_portable_key(conn());
  ASSERT_TRUE(from_process);
  EXPECT_TRUE(*from_process == *portable_key_from_hex(env_hex));
}

TEST(PortableKeyTest, DefaultIsStableAndDerivedFromTheInternalSecret) {
  // The default key is the same on every call and differs both from the internal secret and from a
  // default-constructed key.
  EXPECT_TRUE(default_portable_key() == default_portable_key());
  EXPECT_FALSE(default_portable_key() == assemble_internal_secret());
  EXPECT_FALSE(default_portable_key() == SecretKey());
}

}  // namespace
}  // namespace carbunex
