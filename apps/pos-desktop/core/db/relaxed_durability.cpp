#include "db/relaxed_durability.h"

#include <string>

namespace carbunex {

namespace {
constexpr std::int64_t kNormal = 1;
}

RelaxedDurability::RelaxedDurability(const Connection& conn) : conn_(conn) {
  // In a rollback journal a relaxed commit could damage the file on a power
  // cut; only the write-ahead log makes it merely lost.
  auto mode = conn_.query_text("PRAGMA journal_mode");
  if (!mode || *mode != "wal") return;
  auto level = conn_.query_int("PRAGMA synchronous");
  if (!level || *level <= kNormal) return;  // already as relaxed, or unknown: left alone
  if (conn_.exec("PRAGMA synchronous = NORMAL")) previous_ = *level;
}

RelaxedDurability::~RelaxedDurability() {
  if (previous_ < 0) return;
  (void)conn_.exec("PRAGMA synchronous = " + std::to_string(previous_));
}

}  // namespace carbunex
