#include "branches/backup_export.h"

#include <sodium.h>
#include <zip.h>

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "base/json_decode.h"
#include "base/text.h"
#include "base/time_text.h"
#include "db/audit_log.h"
#include "platform/folders.h"

namespace carbunex {
namespace fs = std::filesystem;
namespace {

constexpr int kPagesPerStep = 100;
constexpr std::chrono::milliseconds kStepPause{5};
constexpr int kMaxBusySteps = 2000;  // about ten seconds of pauses
constexpr const char* kMetadataNote = "Paquete portátil de datos de CARBUNEX POS (respaldo cifrado).";

struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipSourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

std::string zip_error_text(zip_error_t* err) {
  std::string text = zip_error_strerror(err);
  zip_error_fini(err);
  return text;
}

// Adds one entry from a buffer that outlives the archive's close.
Done add_entry(zip_t* archive, const char* name, std::string_view bytes) {
  zip_source_t* src = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
  if (src == nullptr) return fail(zip_strerror(archive));
  zip_int64_t index = zip_file_add(archive, name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(src);
    return fail(zip_strerror(archive));
  }
  const auto i = static_cast<zip_uint64_t>(index);
  // Fixed time and mode: two backups of the same data differ only by the
  // metadata's instant and the encryption.
  if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 6) != 0 ||
      zip_file_set_dostime(archive, i, 0, 0x0021, 0) != 0 ||
      zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0) {
    return fail(zip_strerror(archive));
  }
  return {};
}

}  // namespace

std::string backup_file_name(std::chrono::system_clock::time_point now) {
  return fmt::format("carbunex_respaldo_{:%Y%m%d_%H%M%S}.krva",
                     std::chrono::floor<std::chrono::seconds>(now));
}

Done online_copy(const Connection& from, const Connection& to, std::string_view failure_prefix) {
  sqlite3_backup* copy = sqlite3_backup_init(to.raw(), "main", from.raw(), "main");
  if (copy == nullptr) return fail(to.last_error());
  int busy_steps = 0;
  int rc = SQLITE_OK;
  for (;;) {
    rc = sqlite3_backup_step(copy, kPagesPerStep);
    if (rc == SQLITE_DONE) break;
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      if (++busy_steps > kMaxBusySteps) break;
    } else if (rc != SQLITE_OK) {
      break;
    }
    std::this_thread::sleep_for(kStepPause);
  }
  sqlite3_backup_finish(copy);
  if (rc != SQLITE_DONE) return fail(std::string(failure_prefix) + sqlite3_errstr(rc));
  return {};
}

Outcome<std::string> snapshot_database_image(const Connection& live) {
  auto memory = Connection::open(":memory:");
  if (!memory) return fail(memory.error());
  if (auto copied = online_copy(live, *memory, "Error respaldando SQLite: "); !copied) return fail(copied.error());
  sqlite3_int64 size = 0;
  std::unique_ptr<unsigned char, decltype(&sqlite3_free)> image(sqlite3_serialize(memory->raw(), "main", &size, 0),
                                                                &sqlite3_free);
  if (!image) return fail("Error respaldando SQLite: " + memory->last_error());
  std::string bytes(reinterpret_cast<const char*>(image.get()), static_cast<std::size_t>(size));
  sodium_memzero(image.get(), static_cast<std::size_t>(size));
  // Bytes 18 and 19 name the journal mode; a write-ahead-log image would
  // look for a -wal file wherever it is opened.
  if (bytes.size() >= 100) bytes[18] = bytes[19] = 1;
  return bytes;
}

std::string backup_metadata_json(std::chrono::system_clock::time_point now) {
  Json meta = Json::object();  // sorted keys: exported_at, note, product, schema
  meta["exported_at"] = format_rfc3339_utc(now);
  meta["note"] = kMetadataNote;
  meta["product"] = "CARBUNEX";
  meta["schema"] = 1;
  return meta.dump();
}

Outcome<std::string> build_backup_archive(std::string_view db_image, std::string_view metadata_json) {
  zip_error_t err;
  zip_error_init(&err);
  std::unique_ptr<zip_source_t, ZipSourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &err));
  if (!buffer) return fail(zip_error_text(&err));
  std::unique_ptr<zip_t, ZipDiscard> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &err));
  if (!archive) return fail(zip_error_text(&err));
  zip_error_fini(&err);
  zip_source_keep(buffer.get());  // the archive's close must leave the bytes to us

  if (auto r = add_entry(archive.get(), kBackupDbEntry, db_image); !r) return fail(r.error());
  if (auto r = add_entry(archive.get(), kBackupMetadataEntry, metadata_json); !r) return fail(r.error());
  if (zip_close(archive.get()) != 0) return fail(zip_strerror(archive.get()));
  archive.release();  // closed: nothing left to discard

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(buffer.get(), &st) != 0 || zip_source_open(buffer.get()) != 0) {
    return fail(zip_error_strerror(zip_source_error(buffer.get())));
  }
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  zip_int64_t got = zip_source_read(buffer.get(), bytes.data(), bytes.size());
  zip_source_close(buffer.get());
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
    return fail(zip_error_strerror(zip_source_error(buffer.get())));
  }
  return bytes;
}

Outcome<std::vector<std::uint8_t>> seal_backup(std::string_view archive, const SecretKey& key) {
  constexpr std::size_t kNonce = crypto_aead_chacha20poly1305_IETF_NPUBBYTES;
  constexpr std::size_t kTag = crypto_aead_chacha20poly1305_IETF_ABYTES;
  if (archive.size() > crypto_aead_chacha20poly1305_IETF_MESSAGEBYTES_MAX - kTag) {
    return fail("Error cifrando respaldo: el contenido excede el tamaño máximo del cifrado");
  }
  std::vector<std::uint8_t> file(kBackupMagic.size() + kNonce + archive.size() + kTag);
  std::copy(kBackupMagic.begin(), kBackupMagic.end(), file.begin());
  std::uint8_t* nonce = file.data() + kBackupMagic.size();
  randombytes_buf(nonce, kNonce);
  unsigned long long written = 0;
  if (crypto_aead_chacha20poly1305_ietf_encrypt(nonce + kNonce, &written,
                                                reinterpret_cast<const unsigned char*>(archive.data()),
                                                archive.size(), nullptr, 0, nullptr, nonce, key.data()) != 0) {
    return fail("Error cifrando respaldo: el cifrado rechazó el contenido");
  }
  return file;
}

Outcome<fs::path> backup_target_path(const std::optional<std::string>& destination, const fs::path& default_folder,
                                     const fs::path& live_db_path, std::chrono::system_clock::time_point now) {
  fs::path target;
  const std::string trimmed = destination ? trim_text(*destination) : std::string();
  if (!trimmed.empty()) {
    target = fs::path(trimmed);
  } else {
    target = default_folder / backup_file_name(now);
  }
  std::error_code ec;
  if (fs::is_directory(target, ec)) {
    return fail("El destino del respaldo es una carpeta; indique la ruta completa del archivo .krva.");
  }
  // Compared by their resolved form, so a relative or symlinked spelling of
  // the store's own files is caught too.
  const fs::path resolved = fs::weakly_canonical(fs::absolute(target, ec), ec);
  const fs::path live = fs::weakly_canonical(fs::absolute(live_db_path, ec), ec);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    fs::path companion = live;
    companion += suffix;
    if (resolved == companion || (fs::exists(target, ec) && fs::equivalent(target, companion, ec))) {
      return fail("El respaldo no puede guardarse sobre la base de datos en uso; elija otro archivo.");
    }
  }
  return target;
}

Outcome<WrittenBackup> write_encrypted_backup(const Store& store, const fs::path& target, std::int64_t user_id) {
  const auto now = store.clock.now();
  std::error_code ec;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  auto key = store_portable_key(store.conn);
  if (!key) return fail(key.error());

  std::vector<std::uint8_t> file;
  {
    auto image = snapshot_database_image(store.conn);
    if (!image) return fail(image.error());
    auto archive = build_backup_archive(*image, backup_metadata_json(now));
    sodium_memzero(image->data(), image->size());
    if (!archive) return fail(archive.error());
    auto sealed = seal_backup(*archive, *key);
    sodium_memzero(archive->data(), archive->size());
    if (!sealed) return fail(sealed.error());
    file = std::move(*sealed);
  }
  auto saved = platform::write_file_atomically(
      target, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  if (!saved) return fail("No se pudo guardar el respaldo: " + saved.error());

  write_audit_log(store, user_id, "BACKUP_EXPORT", "Respaldo cifrado: " + target.string());
  WrittenBackup out;
  out.filename = target.has_filename() ? target.filename().string() : backup_file_name(now);
  out.saved_path = target.string();
  out.bytes = std::move(file);
  return out;
}

}  // namespace carbunex
