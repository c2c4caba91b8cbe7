// A ZIP archive written front to back into a sink, never held whole: each
// entry is a local header, its Deflate data (zlib, raw) and a data
// descriptor with the CRC-32 and sizes (general purpose bit 3), then the
// central directory. Entries carry DOS time 1980-01-01 00:00 and Unix mode
// 100644, as the backup file has always had; any ZIP reader opens it.
// Sizes are limited to the classic (non-ZIP64) 4 GiB.
//
// Not thread-safe; one archive per object.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"

namespace carbunex {

class ZipStreamWriter {
 public:
  using Sink = std::function<Done(std::string_view)>;

  ZipStreamWriter(Sink sink, int level);
  ~ZipStreamWriter();
  ZipStreamWriter(const ZipStreamWriter&) = delete;
  ZipStreamWriter& operator=(const ZipStreamWriter&) = delete;

  // One entry: begin, any number of data pieces, end.
  Done begin_entry(std::string name);
  Done entry_data(std::string_view bytes);
  Done end_entry();
  // The central directory; nothing may be added afterwards.
  Done finish();

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
  };
  Done emit(std::string_view bytes);
  Done deflate_some(std::string_view bytes, int flush);

  Sink sink_;
  int level_;
  z_stream z_{};
  bool in_entry_ = false;
  std::uint64_t written_ = 0;
  std::vector<Entry> entries_;
  std::string out_;  // deflate's output buffer
};

}  // namespace carbunex
