// The sale ticket: an internal, non-fiscal receipt as fixed-width text of 32
// (paper of 58 mm or less) or 42 characters per line, built from a recorded
// sale and the store settings, with bolivar amounts at the sale's own rate.
// The readers run under the caller's database lock; they write nothing and
// need no clock: the ticket shows the sale's own time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/outcome.h"
#include "base/record.h"
#include "db/sqlite.h"

namespace carbunex {

struct TicketBundleDto {
  std::string text;  // lines joined by "\n", none after the last
  std::uint32_t cols = 42;
  std::string ticket_number;

  bool operator==(const TicketBundleDto&) const = default;
};
constexpr auto fields(const TicketBundleDto*) {
  return record("TicketBundleDto", field("text", &TicketBundleDto::text), field("cols", &TicketBundleDto::cols),
                field("ticket_number", &TicketBundleDto::ticket_number));
}

struct TicketText {
  std::string text;
  std::uint32_t cols = 42;
};

// 42 columns from 59 mm up, else 32.
std::uint32_t ticket_columns(std::int64_t paper_width_mm);

// The ticket of one sale; the paper width given overrides the store's.
Outcome<TicketText> build_ticket_text(const Connection& conn, std::int64_t sale_id,
                                      std::optional<std::int64_t> paper_width_mm);

// The text, its width and the ticket number (the sale id when the number
// cannot be read). Also the body of the RPC method of the same name.
Outcome<TicketBundleDto> get_sale_ticket_bundle(const Connection& conn, std::int64_t sale_id,
                                                std::optional<std::int64_t> paper_width_mm);

}  // namespace carbunex
