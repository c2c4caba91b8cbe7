/*
 * Writes a ZIP archive in one pass. begin_entry emits a local header with zero CRC and sizes and
 * starts a raw Deflate stream. entry_data folds bytes into the CRC and size and deflates them.
 * end_entry finishes the stream and emits the data descriptor. finish builds the central directory
 * from entries_. emit counts every byte in written_, which gives each entry's offset and the
 * directory's start. Calls must run begin, data, end per entry, then finish once.
 */
#include "branches/zip_stream.h"

#include <limits>
#include <utility>

namespace carbunex {
namespace {

constexpr std::uint16_t kVersion = 20;          // 2.0: Deflate
constexpr std::uint16_t kMadeByUnix = 0x0314;   // Unix, 2.0
constexpr std::uint16_t kDataDescriptor = 0x0008;
constexpr std::uint16_t kDeflate = 8;
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kDosDate = 0x0021;      // 1980-01-01
// Regular-file mode 100644 in the high 16 bits of the external attributes, where ZIP keeps Unix
// modes for a Unix "made by" host.
constexpr std::uint32_t kUnixFileMode = 0100644u << 16;
constexpr std::size_t kOutChunk = 256 * 1024;
constexpr const char* kTooLarge = "El respaldo excede el tamaño máximo de un archivo ZIP (4 GB).";

void put16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}
// Writes only the low four bytes; callers check fits32 first for sizes and offsets.
void put32(std::string& s, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
bool fits32(std::uint64_t v) { return v <= std::numeric_limits<std::uint32_t>::max(); }

}  // namespace

ZipStreamWriter::ZipStreamWriter(Sink sink, int level) : sink_(std::move(sink)), level_(level) {}

ZipStreamWriter::~ZipStreamWriter() {
  if (in_entry_) deflateEnd(&z_);
}

Done ZipStreamWriter::emit(std::string_view bytes) {
  written_ += bytes.size();
  return sink_(bytes);
}

Done ZipStreamWriter::begin_entry(std::string name) {
  if (in_entry_) return fail("ZIP: entrada abierta");
  // Negative window bits give raw Deflate with no zlib header or checksum, which is what a ZIP
  // entry holds.
  if (deflateInit2(&z_, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return fail("ZIP: no se pudo iniciar la compresión");
  }
  in_entry_ = true;
  Entry e;
  e.name = std::move(name);
  // crc32 with no data returns the starting CRC value that later pieces are folded into.
  e.crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
  e.offset = written_;
  if (!fits32(e.offset)) return fail(kTooLarge);
  // Bit 3: CRC and sizes follow the data, so they are zero here.
  std::string head;
  put32(head, 0x04034b50);
  put16(head, kVersion);
  put16(head, kDataDescriptor);
  put16(head, kDeflate);
  put16(head, kDosTime);
  put16(head, kDosDate);
  put32(head, 0);
  put32(head, 0);
  put32(head, 0);
  put16(head, static_cast<std::uint16_t>(e.name.size()));
  put16(head, 0);
  head += e.name;
  entries_.push_back(std::move(e));
  out_.resize(kOutChunk);
  return emit(head);
}

Done ZipStreamWriter::deflate_some(std::string_view bytes, int flush) {
  Entry& e = entries_.back();
  z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z_.avail_in = static_cast<uInt>(bytes.size());
  int rc = Z_OK;
  do {
    z_.next_out = reinterpret_cast<Bytef*>(out_.data());
    z_.avail_out = static_cast<uInt>(out_.size());
    rc = deflate(&z_, flush);
    if (rc == Z_STREAM_ERROR) return fail("ZIP: error de compresión");
    const std::size_t made = out_.size() - z_.avail_out;
    e.compressed += made;
    if (made > 0) {
      if (auto r = emit(std::string_view(out_.data(), made)); !r) return r;
    }
  } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  return {};
}

Done ZipStreamWriter::entry_data(std::string_view bytes) {
  if (!in_entry_) return fail("ZIP: ninguna entrada abierta");
  Entry& e = entries_.back();
  // zlib takes at most 4 GiB per call; pieces keep each call small.
  constexpr std::size_t kPiece = 1 << 20;
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kPiece);
    // CRC and size are of the uncompressed bytes; for example 2.5 MiB goes in as 1 MiB, 1 MiB and
    // 0.5 MiB.
    e.crc = static_cast<std::uint32_t>(
        crc32(e.crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
    e.size += piece.size();
    if (auto r = deflate_some(piece, Z_NO_FLUSH); !r) return r;
    bytes.remove_prefix(piece.size());
  }
  return {};
}

Done ZipStreamWriter::end_entry() {
  if (!in_entry_) return fail("ZIP: ninguna entrada abierta");
  auto done = deflate_some({}, Z_FINISH);
  // The zlib stream is released and reset even when deflating failed, so the destructor will not
  // end it twice and begin_entry can start a fresh one.
  deflateEnd(&z_);
  z_ = z_stream{};
  in_entry_ = false;
  if (!done) return done;
  const Entry& e = entries_.back();
  if (!fits32(e.size) || !fits32(e.compressed)) return fail(kTooLarge);
  std::string tail;
  put32(tail, 0x08074b50);
  put32(tail, e.crc);
  put32(tail, e.compressed);
  put32(tail, e.size);
  return emit(tail);
}

Done ZipStreamWriter::finish() {
  if (in_entry_) return fail("ZIP: entrada abierta");
  // The directory begins where the last byte written so far ends; the end record points back to
  // it.
  const std::uint64_t start = written_;
  std::string dir;
  for (const Entry& e : entries_) {
    put32(dir, 0x02014b50);
    put16(dir, kMadeByUnix);
    put16(dir, kVersion);
    put16(dir, kDataDescriptor);
    put16(dir, kDeflate);
    put16(dir, kDosTime);
    put16(dir, kDosDate);
    put32(dir, e.crc);
    put32(dir, e.compressed);
    put32(dir, e.size);
    put16(dir, static_cast<std::uint16_t>(e.name.size()));
    put16(dir, 0);  // extra
    put16(dir, 0);  // comment
    put16(dir, 0);  // disk
    put16(dir, 0);  // internal attributes
    put32(dir, kUnixFileMode);
    put32(dir, e.offset);
    dir += e.name;
  }
  const std::uint64_t dir_size = dir.size();
  if (!fits32(start) || !fits32(dir_size)) return fail(kTooLarge);
  // End of central directory: disk numbers 0, the entry count for this disk and in total, the
  // directory size, its start offset and an empty comment.
  put32(dir, 0x06054b50);
  put16(dir, 0);
  put16(dir, 0);
  put16(dir, static_cast<std::uint16_t>(entries_.size()));
  put16(dir, static_cast<std::uint16_t>(entries_.size()));
  put32(dir, dir_size);
  put32(dir, start);
  put16(dir, 0);
  return emit(dir);
}

}  // namespace carbunex
