#include "branches/backup_restore.h"

#include <sodium.h>
#include <zip.h>

#include <chrono>
#include <memory>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "app/open_database.h"
#include "app/restore_files.h"
#include "auth/user_lookups.h"
#include "base/file_errors.h"
#include "branches/backup_export.h"
#include "db/migrations.h"
#include "platform/folders.h"

namespace carbunex {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kNonceSize = crypto_aead_chacha20poly1305_IETF_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_chacha20poly1305_IETF_ABYTES;
constexpr const char* kInUseText =
    "La base de datos está en uso por otro programa de CARBUNEX (por ejemplo el servicio de Caja Principal); "
    "ciérrelo e intente de nuevo.";

constexpr const char* kNotAStoreText =
    "El respaldo no contiene los datos de una tienda CARBUNEX (faltan sus tablas); no se restauró nada.";
constexpr const char* kNoOwnerText =
    "El respaldo no tiene ningún usuario dueño activo; no se restauró nada.";

struct ZipClose {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Zeroes a plain copy of the store before its memory is given back.
struct WipedText {
  std::string text;
  ~WipedText() { sodium_memzero(text.data(), text.size()); }
};

Outcome<std::string> decrypt_archive(std::span<const std::uint8_t> file, const SecretKey& key) {
  const std::size_t head = kBackupMagic.size() + kNonceSize;
  if (file.size() < 18 || !std::equal(kBackupMagic.begin(), kBackupMagic.end(), file.begin())) {
    return fail("El archivo no es un respaldo válido de CARBUNEX (.krva).");
  }
  const std::uint8_t* nonce = file.data() + kBackupMagic.size();
  const auto cipher = file.subspan(head);
  constexpr const char* kDecryptText = "No se pudo descifrar el respaldo .krva (archivo dañado o alterado).";
  if (cipher.size() < kTagSize) return fail(kDecryptText);
  std::string plain(cipher.size() - kTagSize, '\0');
  unsigned long long plain_len = 0;
  if (crypto_aead_chacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &plain_len, nullptr,
                                                cipher.data(), cipher.size(), nullptr, 0, nonce, key.data()) != 0) {
    return fail(kDecryptText);
  }
  plain.resize(plain_len);
  return plain;
}

Outcome<std::string> read_database_entry(const std::string& archive_bytes) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(archive_bytes.data(), archive_bytes.size(), 0, &err);
  if (src == nullptr) {
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return fail("Archivo comprimido inválido: " + text);
  }
  std::unique_ptr<zip_t, ZipClose> archive(zip_open_from_source(src, ZIP_RDONLY, &err));
  if (!archive) {
    zip_source_free(src);  // not taken over by a failed open
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return fail("Archivo comprimido inválido: " + text);
  }
  zip_error_fini(&err);

  constexpr const char* kMissingText = "El paquete .krva no contiene la base de datos.";
  zip_int64_t index = zip_name_locate(archive.get(), kBackupDbEntry, ZIP_FL_ENC_RAW);
  if (index < 0) return fail(kMissingText);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0) return fail(kMissingText);
  std::unique_ptr<zip_file_t, ZipFileClose> entry(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
  if (!entry) return fail(kMissingText);

  // The size in the directory is only a hint: read to the end, so the
  // reader checks the CRC-32 of everything it inflated.
  std::string bytes;
  char chunk[1 << 16];
  for (;;) {
    zip_int64_t got = zip_fread(entry.get(), chunk, sizeof chunk);
    if (got < 0) {
      std::string text = zip_error_strerror(zip_file_get_error(entry.get()));
      sodium_memzero(bytes.data(), bytes.size());
      return fail(text);
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  sodium_memzero(chunk, sizeof chunk);
  return bytes;
}

// A sound file is not yet a store: an empty database (or another program's)
// would be migrated into a fresh store with the first-run owner and no
// products. The tables are those every release has had.
Done check_store_contents(const Connection& image) {
  static constexpr const char* kStoreTables[] = {"store_settings", "users",      "products", "product_variants",
                                                 "cash_registers", "sales",      "sale_items", "sale_payments"};
  for (const char* table : kStoreTables) {
    auto found = image.query_int("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", {table});
    if (!found || *found == 0) return fail(kNotAStoreText);
  }
  auto owners = count_active_owners(image);
  if (!owners || *owners == 0) return fail(kNoOwnerText);
  return {};
}

// The integrity check of an image, in memory, and the store's own checks.
Done check_image(const std::string& image) {
  auto memory = Connection::open(":memory:");
  if (!memory) return fail(memory.error());
  auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(image.size() == 0 ? 1 : image.size()));
  if (buffer == nullptr) return fail("out of memory");
  std::copy(image.begin(), image.end(), buffer);
  int rc = sqlite3_deserialize(memory->raw(), "main", buffer, static_cast<sqlite3_int64>(image.size()),
                               static_cast<sqlite3_int64>(image.size()),
                               SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
  if (rc != SQLITE_OK) return fail(memory->last_error());
  auto verdict = memory->query_text("PRAGMA integrity_check;");
  if (!verdict) return fail("La base de datos del respaldo está corrupta.");
  std::string lowered = *verdict;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered != "ok") return fail("Falló la verificación de integridad del respaldo.");
  return check_store_contents(*memory);
}

std::string nanos_since_epoch(std::chrono::system_clock::time_point now) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  return std::to_string(ns < 0 ? 0 : ns);
}

void remove_with_journal(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  fs::path journal = path;
  journal += "-journal";
  fs::remove(journal, ec);
}

bool exists_beside(const fs::path& db_path, const char* suffix) {
  fs::path p = db_path;
  p += suffix;
  std::error_code ec;
  return fs::exists(p, ec);
}

// Links (else copies) the store file aside under a name no other file has:
// the second's name, then "_2", "_3", ... Neither way replaces an existing
// file, so an earlier restore's copy of older data is never lost.
Outcome<fs::path> keep_previous_copy(const fs::path& db_path, const fs::path& data_dir,
                                     std::chrono::system_clock::time_point now) {
  const std::string stem =
      fmt::format("{}{:%Y%m%d_%H%M%S}", kPreviousDbPrefix, std::chrono::floor<std::chrono::seconds>(now));
  for (int n = 1; n < 10000; ++n) {
    const fs::path candidate = data_dir / (n == 1 ? stem + ".db" : fmt::format("{}_{}.db", stem, n));
    std::error_code ec;
    fs::create_hard_link(db_path, candidate, ec);
    if (!ec) return candidate;
    std::error_code probe;
    if (fs::exists(candidate, probe)) continue;
    ec.clear();
    fs::copy_file(db_path, candidate, fs::copy_options::none, ec);
    if (!ec) return candidate;
    if (fs::exists(candidate, probe)) continue;
    return fail(file_error_reason(ec));
  }
  return fail("demasiadas copias anteriores con el mismo nombre");
}

// Whether the data folder's disk has room for `bytes` more; a disk whose
// room cannot be read is given the benefit of the doubt.
bool room_for(const fs::path& data_dir, std::uintmax_t bytes) {
  std::error_code ec;
  const fs::space_info space = fs::space(data_dir, ec);
  return ec || space.available >= bytes;
}

Outcome<Connection> open_store(const fs::path& data_dir, const Clock& clock) {
  auto state = open_database_in(data_dir, clock);
  if (!state) return fail(state.error());
  auto lock = (*state)->lock();
  if (!lock) return fail(lock.error());
  return std::move(lock->mutable_conn());
}

}  // namespace

std::string_view restore_stage_name(RestoreStage stage) {
  switch (stage) {
    case RestoreStage::staged: return "staged";
    case RestoreStage::live_closed: return "live_closed";
    case RestoreStage::previous_kept: return "previous_kept";
    case RestoreStage::replaced: return "replaced";
    case RestoreStage::reopened: return "reopened";
  }
  return "unknown";
}

Outcome<std::string> unpack_backup_database(std::span<const std::uint8_t> file, const SecretKey& key) {
  auto archive = decrypt_archive(file, key);
  if (!archive) return fail(archive.error());
  WipedText plain{std::move(*archive)};
  auto image = read_database_entry(plain.text);
  if (!image) return fail(image.error());
  // A write-ahead-log mark would make the staged file look for a -wal of
  // its own; the image is complete, so it is marked as a plain database.
  if (image->size() >= 100) (*image)[18] = (*image)[19] = 1;
  if (auto checked = check_image(*image); !checked) {
    sodium_memzero(image->data(), image->size());
    return fail(checked.error());
  }
  return image;
}

StagedRestore::~StagedRestore() {
  if (!path_.empty()) remove_with_journal(path_);
}

Outcome<StagedRestore> stage_backup_file(std::span<const std::uint8_t> file, const Connection& live,
                                         const RestoreTarget& target, const Clock& clock) {
  auto key = store_portable_key(live);
  if (!key) return fail(key.error());
  auto unpacked = unpack_backup_database(file, *key);
  if (!unpacked) return fail(unpacked.error());
  WipedText image{std::move(*unpacked)};

  // Staging beside the store file: same file system, so the final rename is
  // atomic, and not a shared temporary folder.
  remove_restore_staging_files(target.data_dir);
  StagedRestore staged(target.data_dir /
                       (std::string(kRestoreStagingPrefix) + nanos_since_epoch(clock.now()) + ".db"));
  // A disk without room for the copy says so in the store's own words,
  // before anything is written (and when the room runs out meanwhile).
  if (!room_for(target.data_dir, image.text.size())) return fail(kDiskFullText);
  if (auto written = platform::write_file_atomically(staged.path(), image.text); !written) {
    if (is_disk_full_reason(written.error())) return fail(kDiskFullText);
    return fail(written.error());
  }
  auto conn = Connection::open(staged.path().string());
  if (!conn) return fail(conn.error());
  if (auto migrated = migrate_database(*conn, clock); !migrated) return fail(migrated.error());
  return staged;  // the connection closes first: one complete rollback-journal file
}

Outcome<RestoreResult> replace_with_staged(StagedRestore staged, Connection& live, const RestoreTarget& target,
                                           const Clock& clock, const std::function<void(RestoreStage)>& on_stage) {
  auto report = [&](RestoreStage s) {
    if (on_stage) on_stage(s);
  };
  const fs::path db_path = target.data_dir / kStoreDbFileName;
  const auto now = clock.now();

  auto abandon = [&](std::string message) -> Outcome<RestoreResult> {
    if (!live.is_open()) {
      auto reopened = open_store(target.data_dir, clock);
      if (reopened) live = std::move(*reopened);
      else message += " (" + reopened.error() + ")";
    }
    return fail(std::move(message));
  };

  // Everything of the old database into its main file; a reader elsewhere
  // keeps the log busy, and that reader would still hold the old file.
  {
    auto stmt = live.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!stmt) return abandon(stmt.error());
    auto row = stmt->step();
    if (!row) return abandon(row.error());
    if (*row && stmt->get_int(0) != 0) return abandon(kInUseText);
  }
  live = Connection();
  report(RestoreStage::live_closed);
  // The last connection to close removes -wal and -shm; either left means
  // another process still has the file open, and its log must never meet
  // the new file.
  if (exists_beside(db_path, "-wal") || exists_beside(db_path, "-shm") || exists_beside(db_path, "-journal")) {
    return abandon(kInUseText);
  }

  auto previous = keep_previous_copy(db_path, target.data_dir, now);
  if (!previous) return abandon("No se pudo guardar una copia de la base de datos anterior: " + previous.error());
  report(RestoreStage::previous_kept);
  std::error_code ec;

  fs::rename(staged.path(), db_path, ec);
  if (ec) return abandon("No se pudo reemplazar la base de datos: " + file_error_reason(ec));
  staged.consumed();
  report(RestoreStage::replaced);

  auto reopened = open_store(target.data_dir, clock);
  if (!reopened) {
    return fail("La base de datos fue restaurada pero no se pudo abrir: " + reopened.error() +
                ". La copia anterior quedó en " + previous->string());
  }
  live = std::move(*reopened);
  report(RestoreStage::reopened);
  return RestoreResult{*previous};
}

Outcome<RestoreResult> restore_backup_file(std::span<const std::uint8_t> file, Connection& live,
                                           const RestoreTarget& target, const Clock& clock,
                                           const std::function<void(RestoreStage)>& on_stage) {
  auto claim = claim_restore(target.data_dir);
  if (!claim) return fail(claim.error());
  auto staged = stage_backup_file(file, live, target, clock);
  if (!staged) return fail(staged.error());
  if (on_stage) on_stage(RestoreStage::staged);
  return replace_with_staged(std::move(*staged), live, target, clock, on_stage);
}

}  // namespace carbunex
