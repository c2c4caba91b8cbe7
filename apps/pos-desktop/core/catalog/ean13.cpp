/*
 * Builds in-store EAN-13 codes from a running number and finds the first one that no variant
 * stores. code_for_number turns a number into "200", nine zero-padded digits and the digit from
 * ean13_check_digit. next_free_ean13 walks the numbers from one past the highest variant id,
 * skipping excluded codes and codes that a prepared lookup finds stored. generate_next_ean13 only
 * trims the page's codes into the exclusion set. assign_missing_barcodes writes one code per
 * variant on the same connection, inside its transaction, so each later lookup already sees the
 * codes written before it. It then queues one product event per touched product and writes an
 * audit row.
 */
#include "catalog/ean13.h"

#include <cstdio>
#include <set>

#include "catalog/catalog_text.h"
#include "db/audit_log.h"
#include "db/query_helpers.h"
#include "catalog/catalog_events.h"

namespace carbunex {

namespace {

// The 9-digit numbers repeat with this period, so every number from 1 to
// 999,999,998 is visited once before the search could come back.
constexpr std::int64_t kNumberPeriod = 999'999'999;

std::string code_for_number(std::int64_t n) {
  // Wraps numbers past the period, and a zero remainder becomes 1. For example, n = 999,999,999
  // gives m = 0, then 1, then the body "200000000001".
  std::int64_t m = n % kNumberPeriod;
  if (m == 0) m = 1;
  char body[16];
  // %09lld zero-pads, so the body is always exactly 12 digits. For example, n = 7 gives
  // "200000000007".
  std::snprintf(body, sizeof body, "200%09lld", static_cast<long long>(m));
  auto check = ean13_check_digit(body);
  // The body is always 12 digits, so the check digit is always present and value_or(0) is not used
  // in practice.
  return std::string(body) + static_cast<char>('0' + check.value_or(0));
}

}  // namespace

std::optional<int> ean13_check_digit(std::string_view body12) {
  if (body12.size() != 12) return std::nullopt;
  int sum = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    char c = body12[i];
    if (c < '0' || c > '9') return std::nullopt;
    // Even positions weigh 1 and odd positions weigh 3. For "200000000007", the '2' adds 2 and the
    // '7' at position 11 adds 21, for a sum of 23.
    sum += (c - '0') * (i % 2 == 0 ? 1 : 3);
  }
  // The outer % 10 maps a sum that is already a multiple of 10 to 0 rather than 10. A sum of 23
  // gives (10 - 3) % 10 = 7, so the code is "2000000000077".
  return (10 - sum % 10) % 10;
}

std::string next_free_ean13(const Connection& conn, const std::unordered_set<std::string>& excluded) {
  // An empty table gives 1 through COALESCE, and a failed query also falls back to 1.
  std::int64_t start = conn.query_int("SELECT COALESCE(MAX(id), 0) + 1 FROM product_variants").value_or(1);
  if (start < 1) start = 1;
  // Uses the barcode index: normally the first candidate is free and this
  // is the only lookup.
  auto count = conn.prepare("SELECT COUNT(*) FROM product_variants WHERE barcode = ?1");
  // Tries at most one full period of numbers, starting from the highest id.
  for (std::int64_t i = 0; i < kNumberPeriod; ++i) {
    std::string code = code_for_number(start + i);
    if (excluded.contains(code)) continue;
    std::int64_t used = 0;
    if (count) {
      // The prepared lookup is reset before each new code is bound, so one statement serves every
      // candidate.
      count->reset();
      if (count->bind(1, code)) {
        auto row = count->step();
        if (row && *row) used = count->get_int(0);
      }
    }
    if (used == 0) return code;
  }
  return code_for_number(start);  // every number taken: unreachable in practice
}

std::string generate_next_ean13(const Connection& conn, const std::vector<std::string>& exclude_codes) {
  std::unordered_set<std::string> excluded;
  // The page's codes are trimmed so that a code typed with spaces still blocks the same stored
  // form.
  for (const auto& c : exclude_codes) excluded.insert(trim_text(c));
  return next_free_ean13(conn, excluded);
}

Outcome<std::uint64_t> assign_missing_barcodes(const Store& store, const ActiveUser& user) {
  if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());

  // Ordered by variant id, so lower ids get the lower codes. Only variants of active products with
  // a null or blank barcode are picked.
  auto st = conn.prepare(
      "SELECT v.id, v.product_id\n"
      "                 FROM product_variants v\n"
      "                 JOIN products p ON p.id = v.product_id\n"
      "                 WHERE p.active = 1 AND (v.barcode IS NULL OR trim(v.barcode) = '')\n"
      "                 ORDER BY v.id ASC");
  if (!st) return fail(st.error());
  // Every pair is collected before the first code is written.
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  RowWalk walk(*st);
  while (auto pair = next_variant_product_pair(walk)) pairs.push_back(*pair);
  // When nothing is missing it returns 0 before any write, audit row or event.
  if (pairs.empty()) return 0;

  // No exclusions are needed here: each code written by the UPDATE below is visible to the next
  // lookup in the same transaction.
  const std::unordered_set<std::string> none;
  // A std::set, so a product with several variants is queued once, in ascending id order.
  std::set<std::int64_t> products;
  for (const auto& [variant_id, product_id] : pairs) {
    std::string code = next_free_ean13(conn, none);
    auto r = conn.execute("UPDATE product_variants SET barcode = ?1 WHERE id = ?2", {code, variant_id});
    if (!r) return fail(r.error());
    products.insert(product_id);
  }
  // Product events are queued only after every code is written.
  for (std::int64_t product_id : products) enqueue_product_upsert(store, product_id);
  write_audit_log(store, user.id, "BARCODES_AUTO_ASSIGN",
                  std::to_string(pairs.size()) + " códigos EAN-13 asignados automáticamente");
  if (auto c = tx->commit(); !c) return fail(c.error());
  // The count is variants, not products: two variants of one product count as 2.
  return static_cast<std::uint64_t>(pairs.size());
}

}  // namespace carbunex
