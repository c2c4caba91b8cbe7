#include "sync/stock_reconcile.h"

#include <limits>
#include <optional>
#include <utility>

namespace carbunex {

namespace {

// 32-bit wrap-around sums, computed in unsigned arithmetic so they are defined.
std::int32_t plus(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t neg(std::int32_t q) { return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(q)); }

void add(StockDeltas& d, const std::string& uuid, std::int32_t q) {
  auto& slot = d[uuid];
  slot = plus(slot, q);
}

// A quantity as the payload gives it: an integer (cut to 32 bits), else 0.
std::int32_t quantity(std::int64_t v) { return static_cast<std::int32_t>(v); }
std::int32_t quantity(std::uint64_t u) {
  if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(u));
}

// The members of an outbox payload that move stock, read in one pass
// without building the value: a register catching up parses every unsent
// payload once per round, and the value's allocations were most of that.
// Read as the value would be: a member given twice counts by its last
// value, a text where a quantity belongs (or a fraction) counts 0, an
// element of "items" that is not an object or has no text uuid is passed
// over, and nothing counts unless the whole text reads as a JSON object.
struct EffectMembers {
  std::optional<std::string> variant_uuid, returned_variant_uuid, new_variant_uuid;
  std::int32_t qty = 0;
  std::int32_t qty_delta = 0;
  std::vector<std::pair<std::string, std::int32_t>> items;  // of "items" when it is an array
};

class EffectReader : public JsonSaxTypes {
 public:
  explicit EffectReader(EffectMembers& out) : out_(out) {}

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_float(number_float_t, const string_t&) { return scalar(); }
  bool binary(binary_t&) { return scalar(); }
  bool number_integer(number_integer_t v) { return count(quantity(static_cast<std::int64_t>(v))); }
  bool number_unsigned(number_unsigned_t u) { return count(quantity(static_cast<std::uint64_t>(u))); }
  bool string(string_t& v) {
    if (depth_ == 0) return false;  // not an object
    if (std::optional<std::string>* slot = text_slot()) *slot = std::move(v);
    return true;
  }

  bool start_object(std::size_t) {
    if (depth_ == 2 && in_items_) {
      in_item_ = true;
      item_uuid_.reset();
      item_qty_ = 0;
    }
    ++depth_;
    return true;
  }
  bool end_object() {
    --depth_;
    if (depth_ == 2 && in_item_) {
      if (item_uuid_) out_.items.emplace_back(std::move(*item_uuid_), item_qty_);
      in_item_ = false;
    }
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ == 0) return false;  // not an object
    if (depth_ == 1 && key_ == "items") in_items_ = true;
    ++depth_;
    return true;
  }
  bool end_array() {
    --depth_;
    if (depth_ == 1) in_items_ = false;
    return true;
  }
  bool key(string_t& k) {
    if (depth_ == 1) {
      key_ = std::move(k);
      // The member's last value counts: what an earlier one set is dropped.
      if (key_ == "items") out_.items.clear();
      else if (key_ == "qty") out_.qty = 0;
      else if (key_ == "qty_delta") out_.qty_delta = 0;
      else if (std::optional<std::string>* slot = text_slot()) slot->reset();
    } else if (depth_ == 3 && in_item_) {
      key_in_item_ = std::move(k);
      if (key_in_item_ == "variant_uuid") item_uuid_.reset();
      else if (key_in_item_ == "qty") item_qty_ = 0;
    }
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  bool scalar() { return depth_ != 0; }
  bool count(std::int32_t q) {
    if (depth_ == 0) return false;  // not an object
    if (depth_ == 1) {
      if (key_ == "qty") out_.qty = q;
      else if (key_ == "qty_delta") out_.qty_delta = q;
    } else if (depth_ == 3 && in_item_ && key_in_item_ == "qty") {
      item_qty_ = q;
    }
    return true;
  }
  // Where a text value at this place goes, if anywhere.
  std::optional<std::string>* text_slot() {
    if (depth_ == 1) {
      if (key_ == "variant_uuid") return &out_.variant_uuid;
      if (key_ == "returned_variant_uuid") return &out_.returned_variant_uuid;
      if (key_ == "new_variant_uuid") return &out_.new_variant_uuid;
    } else if (depth_ == 3 && in_item_ && key_in_item_ == "variant_uuid") {
      return &item_uuid_;
    }
    return nullptr;
  }

  EffectMembers& out_;
  int depth_ = 0;           // containers open around the next value
  std::string key_;         // the top object's member being read
  bool in_items_ = false;   // inside the top "items" array
  bool in_item_ = false;    // inside an object element of it
  std::string key_in_item_;
  std::optional<std::string> item_uuid_;
  std::int32_t item_qty_ = 0;
};

std::optional<EffectMembers> read_effect_members(std::string_view payload_json) {
  EffectMembers members;
  EffectReader reader(members);
  if (!Json::sax_parse(payload_json.begin(), payload_json.end(), &reader)) return std::nullopt;
  return members;
}

void add_items(StockDeltas& d, const EffectMembers& m, std::int32_t sign) {
  for (const auto& [uuid, q] : m.items) add(d, uuid, sign > 0 ? q : neg(q));
}

}  // namespace

void add_stock_effect(StockDeltas& d, std::string_view type, std::string_view payload_json, int sign) {
  if (type != "stock_adjust" && type != "sale_completed" && type != "sale_voided" && type != "exchange_processed" &&
      type != "layaway_created") {
    return;
  }
  const auto m = read_effect_members(payload_json);
  if (!m) return;
  auto s = [sign](std::int32_t q) { return sign > 0 ? q : neg(q); };
  if (type == "stock_adjust") {
    if (m->variant_uuid) add(d, *m->variant_uuid, s(m->qty_delta));
  } else if (type == "sale_completed") {
    add_items(d, *m, sign > 0 ? -1 : +1);
  } else if (type == "sale_voided") {
    add_items(d, *m, sign > 0 ? +1 : -1);
  } else if (type == "exchange_processed") {
    if (m->returned_variant_uuid) add(d, *m->returned_variant_uuid, s(m->qty));
    if (m->new_variant_uuid) add(d, *m->new_variant_uuid, s(neg(m->qty)));
  } else if (type == "layaway_created") {
    if (m->variant_uuid) add(d, *m->variant_uuid, s(neg(m->qty)));
  }
}

namespace {

// Adds the pending rows with an id above `after`, and, when asked, keeps the
// effect of each row; returns the highest id of the outbox.
std::int64_t add_pending_after(const Connection& conn, std::int64_t after, StockDeltas& d,
                               std::unordered_map<std::int64_t, StockDeltas>* by_row) {
  auto st = conn.prepare(
      "SELECT id, event_type, payload_json FROM sync_outbox WHERE synced_at IS NULL AND id > ?1 ORDER BY id ASC");
  if (!st || !st->bind_all({after})) return after;
  while (true) {
    auto row = st->step();
    if (!row || !*row) break;
    if (st->column_type(1) != SQLITE_TEXT || st->column_type(2) != SQLITE_TEXT) continue;
    if (by_row == nullptr) {
      add_stock_effect(d, st->text_view(1), st->text_view(2), +1);
      continue;
    }
    StockDeltas row_effect;
    add_stock_effect(row_effect, st->text_view(1), st->text_view(2), +1);
    if (row_effect.empty()) continue;
    for (const auto& [variant, q] : row_effect) d[variant] = plus(d[variant], q);
    by_row->emplace(st->get_int(0), std::move(row_effect));
  }
  // Rows above `after` that are already accepted were never counted and
  // never will be: the mark moves past them too.
  return conn.query_int("SELECT COALESCE(MAX(id), 0) FROM sync_outbox").value_or(after);
}

}  // namespace

StockDeltas pending_stock_deltas(const Connection& conn) {
  StockDeltas d;
  (void)add_pending_after(conn, 0, d, nullptr);
  return d;
}

void PendingEffects::forget(std::int64_t outbox_id, std::string_view event_type, std::string_view payload_json) {
  if (!valid || outbox_id > counted_through_id) return;
  auto it = by_row.find(outbox_id);
  if (it == by_row.end()) {
    add_stock_effect(deltas, event_type, payload_json, -1);
    return;
  }
  for (const auto& [variant, q] : it->second) deltas[variant] = plus(deltas[variant], neg(q));
  by_row.erase(it);
}

void PendingEffects::catch_up(const Connection& conn) {
  if (!valid) {
    deltas.clear();
    by_row.clear();
    counted_through_id = 0;
  }
  counted_through_id = add_pending_after(conn, counted_through_id, deltas, &by_row);
  valid = true;
}

void reconcile_stock(const Connection& conn, const std::vector<CloudVariantStock>& server_stocks,
                     const StockDeltas& deltas) {
  if (server_stocks.empty()) return;
  auto st = conn.prepare("UPDATE product_variants SET stock = ?1 WHERE sync_uuid = ?2");
  if (!st) return;
  for (const auto& s : server_stocks) {
    std::int64_t value = s.stock;
    if (auto it = deltas.find(s.variant_uuid); it != deltas.end()) value += it->second;
    if (value < 0) value = 0;
    st->reset();
    if (!st->bind_all({value, s.variant_uuid})) continue;
    (void)st->step();
  }
}

void reconcile_stock(const Connection& conn, const std::vector<CloudVariantStock>& server_stocks) {
  if (server_stocks.empty()) return;
  reconcile_stock(conn, server_stocks, pending_stock_deltas(conn));
}

}  // namespace carbunex
