// In-store EAN-13 codes: the check digit, the next free code ("200", a
// 9-digit number that follows the highest variant id, the check digit) and
// the two bodies built on them: proposing a code for the product form and
// giving a code to every variant of an active product that has none.
//
// Everything runs on the caller's connection (inside its transaction when it
// has one, so codes written earlier in it count as used) under the lock the
// caller holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/store.h"
#include "auth/roles.h"

namespace carbunex {

// The check digit of exactly 12 ASCII digits; none for any other text.
std::optional<int> ean13_check_digit(std::string_view body12);

// The first free code from the highest variant id on, skipping the excluded
// codes (already trimmed) and the stored barcodes. Never fails.
std::string next_free_ean13(const Connection& conn, const std::unordered_set<std::string>& excluded);

// The code the product form proposes, with the codes the form holds but has
// not saved as the page sends them (each trimmed first). Writes nothing.
std::string generate_next_ean13(const Connection& conn, const std::vector<std::string>& exclude_codes);
// Gives a code to every variant of an active product that has none, in one
// transaction; the number of variants that received a code.
Outcome<std::uint64_t> assign_missing_barcodes(const Store& store, const ActiveUser& user);

}  // namespace carbunex
