// A stretch of commits that may be lost to a power cut because they would
// be redone anyway: a sync exchange, whose events the sync server keeps
// once it has acknowledged them and sends again on the next round. Inside
// it the connection commits without waiting for the disk; the previous
// setting comes back at the end. The next fully synchronous commit (a sale)
// puts these commits on the disk along with its own, since both live in the
// one write-ahead log. A crash of the program alone loses nothing: the
// commits are in the system's cache.
//
// Only a connection in write-ahead-log mode is relaxed. Open and close it
// with the database lock held and no transaction open.
#pragma once

#include <cstdint>

#include "db/sqlite.h"

namespace carbunex {

class RelaxedDurability {
 public:
  explicit RelaxedDurability(const Connection& conn);
  ~RelaxedDurability();
  RelaxedDurability(const RelaxedDurability&) = delete;
  RelaxedDurability& operator=(const RelaxedDurability&) = delete;

 private:
  const Connection& conn_;
  std::int64_t previous_ = -1;  // -1: the setting could not be read, nothing was changed
};

}  // namespace carbunex
