/*
 * Produces the encrypted portable backup: the live SQLite database is copied into an in-memory
 * image, packed with a metadata JSON into a ZIP, and sealed with ChaCha20-Poly1305 behind the
 * magic and a random nonce. write_encrypted_backup streams image, archive and cipher into an
 * atomic file writer, while build_backup_archive and seal_backup build the same layout whole in
 * memory. backup_target_path turns the user's destination into a path and refuses the live
 * database's files. DatabaseImage owns the in-memory connection whose serialized buffer is the
 * image, and zeroes that buffer when destroyed.
 */
#include "branches/backup_export.h"

#include <sodium.h>
#include <zip.h>

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "base/file_errors.h"
#include "base/json_decode.h"
#include "base/sodium.h"
#include "base/text.h"
#include "base/time_text.h"
#include "branches/sealed_stream.h"
#include "branches/zip_stream.h"
#include "db/audit_log.h"
#include "platform/folders.h"

namespace carbunex {
namespace fs = std::filesystem;
namespace {

constexpr int kDeflateLevel = 6;
constexpr std::chrono::milliseconds kStepPause{5};
constexpr int kMaxBusySteps = 2000;  // about ten seconds of pauses
constexpr const char* kMetadataNote = "Paquete portátil de datos de CARBUNEX POS (respaldo cifrado).";

// Deleters for unique_ptr: an archive still owned at an early return is discarded rather than
// written, and a source still owned is freed.
struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipSourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

// The text is copied out before zip_error_fini releases the error, so the returned string does not
// depend on it.
std::string zip_error_text(zip_error_t* err) {
  std::string text = zip_error_strerror(err);
  zip_error_fini(err);
  return text;
}

// Adds one entry from a buffer that outlives the archive's close.
Done add_entry(zip_t* archive, const char* name, std::string_view bytes) {
  // With the last argument 0, libzip only borrows the bytes and never frees them.
  zip_source_t* src = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
  if (src == nullptr) return fail(zip_strerror(archive));
  zip_int64_t index = zip_file_add(archive, name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    // zip_file_add failed, so the archive never took the source over and it has to be freed here.
    zip_source_free(src);
    return fail(zip_strerror(archive));
  }
  // The mode 0100644 is shifted into the high 16 bits of the external attributes, where Unix
  // archivers read the file mode.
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
  // Flooring to whole seconds keeps any fraction out of the name: 999 ms past a second still gives
  // that second.
  return fmt::format("carbunex_respaldo_{:%Y%m%d_%H%M%S}.krva",
                     std::chrono::floor<std::chrono::seconds>(now));
}

Outcome<DatabaseImage> DatabaseImage::take(const Connection& live) {
  auto memory = Connection::open(":memory:");
  if (!memory) return fail(memory.error());
  // An empty deserialized buffer turns "main" into one growable block of
  // memory, which serialize then hands out without a copy.
  int rc = sqlite3_deserialize(memory->raw(), "main", nullptr, 0, 0,
                               SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
  if (rc != SQLITE_OK) return fail(memory->last_error());
  // The in-memory copy must use the live file's page size; SQLite's online backup into an
  // in-memory database with a different page size fails.
  auto page_size = live.query_int("PRAGMA main.page_size");
  if (!page_size) return fail(page_size.error());
  if (auto r = memory->exec("PRAGMA page_size=" + std::to_string(*page_size)); !r) return fail(r.error());

  sqlite3_backup* copy = sqlite3_backup_init(memory->raw(), "main", live.raw(), "main");
  if (copy == nullptr) return fail(memory->last_error());
  // All pages in one step: one read transaction on the live file, so writes
  // by other connections (the main register's service selling) neither
  // restart the copy nor wait for it. Busy only means the read could not
  // start yet (a checkpoint or recovery); that is retried.
  int busy_steps = 0;
  for (;;) {
    rc = sqlite3_backup_step(copy, -1);
    // Any result other than busy or locked leaves the loop at once; after 2000 busy steps the busy
    // code itself leaves it, and the check below turns it into a failure.
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busy_steps <= kMaxBusySteps) {
      std::this_thread::sleep_for(kStepPause);
      continue;
    }
    break;
  }
  // The backup object is finished on every path, releasing the read on the live file, before the
  // result is judged.
  sqlite3_backup_finish(copy);
  if (rc != SQLITE_DONE) return fail(std::string("Error respaldando SQLite: ") + sqlite3_errstr(rc));
  return DatabaseImage(std::move(*memory));
}

std::string_view DatabaseImage::bytes() const {
  if (!memory_.is_open()) return {};
  sqlite3_int64 size = 0;
  // The view aliases the connection's own buffer, not a copy, so it is valid only while memory_
  // stays open; a null result gives an empty view.
  unsigned char* data = sqlite3_serialize(memory_.raw(), "main", &size, SQLITE_SERIALIZE_NOCOPY);
  if (data == nullptr) return {};
  return std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
}

DatabaseImage::~DatabaseImage() {
  const std::string_view all = bytes();
  // The destructor body runs before memory_ is destroyed, so the buffer still exists here; casting
  // away const lets it be zeroed in place.
  if (!all.empty()) sodium_memzero(const_cast<char*>(all.data()), all.size());
}

Outcome<std::string> snapshot_database_image(const Connection& live) {
  auto image = DatabaseImage::take(live);
  if (!image) return fail(image.error());
  // The bytes are copied out because the image is wiped when it leaves scope at the return.
  std::string bytes(image->bytes());
  // SQLite's header is 100 bytes; 1 in the write and read version bytes marks rollback-journal
  // mode, so the copy never looks for a -wal file. A shorter image is returned unchanged.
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
  // Without this extra reference, closing the archive would free the memory source and its bytes
  // before they could be read back.
  zip_source_keep(buffer.get());  // the archive's close must leave the bytes to us

  if (auto r = add_entry(archive.get(), kBackupDbEntry, db_image); !r) return fail(r.error());
  if (auto r = add_entry(archive.get(), kBackupMetadataEntry, metadata_json); !r) return fail(r.error());
  // On failure the archive is still owned, so ZipDiscard drops it when the function returns.
  if (zip_close(archive.get()) != 0) return fail(zip_strerror(archive.get()));
  // A successful zip_close already freed the archive, so the deleter must not run on it.
  archive.release();  // closed: nothing left to discard

  zip_stat_t st;
  zip_stat_init(&st);
  // Stat gives the finished archive's size; the source must be opened before it can be read back.
  if (zip_source_stat(buffer.get(), &st) != 0 || zip_source_open(buffer.get()) != 0) {
    return fail(zip_error_strerror(zip_source_error(buffer.get())));
  }
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  zip_int64_t got = zip_source_read(buffer.get(), bytes.data(), bytes.size());
  zip_source_close(buffer.get());
  // A short read counts as a failure, so a partial archive is never returned.
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
    return fail(zip_error_strerror(zip_source_error(buffer.get())));
  }
  return bytes;
}

Outcome<std::vector<std::uint8_t>> seal_backup(std::string_view archive, const SecretKey& key) {
  constexpr std::size_t kNonce = crypto_aead_chacha20poly1305_IETF_NPUBBYTES;
  constexpr std::size_t kTag = crypto_aead_chacha20poly1305_IETF_ABYTES;
  if (!ensure_sodium()) return fail(kSodiumUnavailableText);
  if (archive.size() > crypto_aead_chacha20poly1305_IETF_MESSAGEBYTES_MAX - kTag) {
    return fail("Error cifrando respaldo: el contenido excede el tamaño máximo del cifrado");
  }
  // The whole file is sized up front: for a 1000-byte archive, the 5-byte magic, 12-byte nonce and
  // 16-byte tag make 1033 bytes, the 33 the tests subtract.
  std::vector<std::uint8_t> file(kBackupMagic.size() + kNonce + archive.size() + kTag);
  std::copy(kBackupMagic.begin(), kBackupMagic.end(), file.begin());
  std::uint8_t* nonce = file.data() + kBackupMagic.size();
  // The nonce is written straight into its place in the file, and the ciphertext with its tag
  // fills the rest of the same buffer.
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
  // An absent destination counts as blank, and whitespace around a given one is dropped before any
  // check.
  const std::string trimmed = destination ? trim_text(*destination) : std::string();
  std::error_code ec;
  if (trimmed.empty()) {
    target = default_folder / backup_file_name(now);
  } else if (trimmed.back() == '/' || trimmed.back() == static_cast<char>(fs::path::preferred_separator) ||
             fs::is_directory(fs::path(trimmed), ec)) {
    // A folder, existing or to be made: the file gets its generated name.
    target = fs::path(trimmed) / backup_file_name(now);
  } else {
    // Anything else is a file path as it stands, whatever its extension.
    target = fs::path(trimmed);
  }
  // Compared by their resolved form, so a relative or symlinked spelling of
  // the store's own files is caught too.
  const fs::path resolved = fs::weakly_canonical(fs::absolute(target, ec), ec);
  const fs::path live = fs::weakly_canonical(fs::absolute(live_db_path, ec), ec);
  // The empty suffix tests the database file itself; the others its write-ahead log, shared memory
  // and rollback journal.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    fs::path companion = live;
    companion += suffix;
    // equivalent compares file identity, catching another path to the same file; it is asked only
    // when the target exists.
    if (resolved == companion || (fs::exists(target, ec) && fs::equivalent(target, companion, ec))) {
      return fail("El respaldo no puede guardarse sobre la base de datos en uso; elija otro archivo.");
    }
  }
  return target;
}

Outcome<WrittenBackup> write_encrypted_backup(const Store& store, const fs::path& target, std::int64_t user_id,
                                              bool keep_bytes) {
  const auto now = store.clock.now();
  std::error_code ec;
  // A bare file name has no parent path, so no folder is created for it.
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail("No se pudo crear la carpeta de destino: " + file_error_reason(ec) + ".");
  }
  // The key is fetched before the image, so a key failure ends the export before any copy of the
  // database is made.
  auto key = store_portable_key(store.conn);
  if (!key) return fail(key.error());
  auto image = DatabaseImage::take(store.conn);
  if (!image) return fail(image.error());

  // Image -> ZIP (Deflate) -> ChaCha20-Poly1305 -> hidden file beside the
  // target, a megabyte at a time; only the image itself is held whole.
  auto file = platform::AtomicFileWriter::open(target);
  if (!file) return fail("No se pudo guardar el respaldo: " + file.error());
  WrittenBackup out;
  std::string write_error;  // the file's own failure, told apart from the archive's
  // Every sealed piece passes through here: appended to out.bytes when keep_bytes, then written;
  // the file's error is recorded so the final message can name the write rather than the archive
  // step that carried it.
  auto to_file = [&](std::string_view piece) -> Done {
    if (keep_bytes) out.bytes.insert(out.bytes.end(), piece.begin(), piece.end());
    auto r = file->write(piece);
    if (!r) write_error = r.error();
    return r;
  };
  if (!ensure_sodium()) return fail(kSodiumUnavailableText);
  SealedStream::Nonce nonce;
  randombytes_buf(nonce.data(), nonce.size());
  // Magic and nonce go out in the clear ahead of the sealed stream, the same layout seal_backup
  // builds in one buffer.
  if (auto r = to_file(kBackupMagic); !r) return fail("No se pudo guardar el respaldo: " + r.error());
  if (auto r = to_file(std::string_view(reinterpret_cast<const char*>(nonce.data()), nonce.size())); !r) {
    return fail("No se pudo guardar el respaldo: " + r.error());
  }
  // The chain runs backwards from its construction: the ZIP writer hands compressed pieces to the
  // sealed stream, which hands sealed pieces to to_file.
  SealedStream sealed(*key, nonce, to_file);
  ZipStreamWriter archive([&](std::string_view piece) { return sealed.write(piece); }, kDeflateLevel);

  const std::string_view db = image->bytes();
  // Bytes 18 and 19 name the journal mode; a write-ahead-log image would
  // look for a -wal file wherever it is opened.
  std::string head(db.substr(0, 100));
  // The edited header is a copy, so the image is never changed; the rest of the image goes
  // straight from its buffer.
  if (head.size() == 100) head[18] = head[19] = 1;
  const std::string metadata = backup_metadata_json(now);
  // Each step runs only while every earlier one succeeded, so the first failure is the one kept.
  Done packed = archive.begin_entry(kBackupDbEntry);
  if (packed) packed = archive.entry_data(head);
  if (packed) packed = archive.entry_data(db.substr(head.size()));
  if (packed) packed = archive.end_entry();
  if (packed) packed = archive.begin_entry(kBackupMetadataEntry);
  if (packed) packed = archive.entry_data(metadata);
  if (packed) packed = archive.end_entry();
  // The archive finishes first, since its closing bytes still pass through the cipher; only then
  // does the cipher finish its stream.
  if (packed) packed = archive.finish();
  if (packed) packed = sealed.finish();
  if (!packed) {
    if (!write_error.empty()) return fail("No se pudo guardar el respaldo: " + write_error);
    return fail(packed.error());
  }
  // The audit row is written only after commit succeeds, so a failed save leaves no BACKUP_EXPORT
  // record.
  if (auto r = file->commit(); !r) return fail("No se pudo guardar el respaldo: " + r.error());

  write_audit_log(store, user_id, "BACKUP_EXPORT", "Respaldo cifrado: " + target.string());
  // A target with no file name part reports the generated name instead.
  out.filename = target.has_filename() ? target.filename().string() : backup_file_name(now);
  out.saved_path = target.string();
  return out;
}

}  // namespace carbunex
