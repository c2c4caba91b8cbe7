#include "sales/sale_window.h"

#include <algorithm>

#include "base/local_dates.h"

namespace carbunex {

namespace {

std::string shifted_text(std::string_view date, int delta_days) {
  auto d = parse_local_date(date);
  if (!d) return std::string(date);
  return shift_local_date(*d, delta_days).to_text();
}

}  // namespace

SaleWindow sale_window_for(std::string_view from, std::string_view to) {
  return SaleWindow{shifted_text(from, -3), shifted_text(to, 3)};
}

void SaleIdSpan::widen(const SaleIdSpan& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  first = std::min(first, other.first);
  last = std::max(last, other.last);
}

Outcome<SaleIdSpan> sale_id_span(const Connection& conn, const SaleWindow& window) {
  // The ids come from the created_at index alone, without visiting rows;
  // taking the ends here costs SQLite less than its MIN and MAX do.
  auto st = conn.prepare("SELECT id FROM sales WHERE created_at >= ?1 AND created_at < ?2");
  if (!st) return fail(st.error());
  if (auto b = st->bind_all({window.lower, window.upper}); !b) return fail(b.error());
  SaleIdSpan span;
  bool any = false;
  while (true) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    const std::int64_t id = st->get_int(0);
    span.first = any ? std::min(span.first, id) : id;
    span.last = any ? std::max(span.last, id) : id;
    any = true;
  }
  return span;
}

}  // namespace carbunex
