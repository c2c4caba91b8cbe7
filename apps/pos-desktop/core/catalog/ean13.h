// In-store EAN-13 codes: the check digit, the next free code ("200", a
// 9-digit number that follows the highest variant id, the check digit) and
// the two bodies built on them: proposing a code for the product form and
// giving a code to every variant of an active product that has none.
//
// next_free_ean13 runs on the caller's connection inside its transaction, so
// codes written earlier in that transaction count as used; the bodies lock
// the database themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/db_state.h"
#include "auth/roles.h"

namespace carbunex {

// The check digit of exactly 12 ASCII digits; none for any other text.
std::optional<int> ean13_check_digit(std::string_view body12);

// The first free code from the highest variant id on, skipping the excluded
// codes (already trimmed) and the stored barcodes. Never fails.
std::string next_free_ean13(const Connection& conn, const std::unordered_set<std::string>& excluded);
// The same with a list as the page sends it: entries are trimmed first.
std::string next_free_ean13(const Connection& conn, const std::vector<std::string>& exclude_codes);

Outcome<std::string> generate_next_ean13(DbState& db, const std::vector<std::string>& exclude_codes);
// The number of variants that received a code.
Outcome<std::uint64_t> assign_missing_barcodes(DbState& db, const ActiveUser& user);

}  // namespace carbunex
