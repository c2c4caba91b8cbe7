// The write-only audit log: one row per user action, written after the
// change it records. Never fails the command that writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/sqlite.h"
#include "db/store.h"

namespace carbunex {

// Stamped with the command's clock.
void write_audit_log(const Store& store, std::optional<std::int64_t> user_id, std::string_view action,
                     std::string_view details);

}  // namespace carbunex
