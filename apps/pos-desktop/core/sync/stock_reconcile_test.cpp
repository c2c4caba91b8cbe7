// The stock a device keeps after an exchange: the server's projection plus
// what its own unsent events will still do, never below 0.
#include "sync/stock_reconcile.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <random>

#include "db/test_support.h"

namespace carbunex {
namespace {

// Seeds one product with variants A, B and C, each at stock 50 with sync_uuid VA, VB and VC, so
// every case can be read back in sku order as "A,B,C".
class StockReconcileTest : public testing::StoreDbTest {
 protected:
  void SetUp() override {
    StoreDbTest::SetUp();
    ASSERT_TRUE(conn().exec(
        "INSERT INTO products (id, name, price_list1_usd, created_at) VALUES (1, 'Franela', 5, 't');"
        "INSERT INTO product_variants (product_id, sku, sync_uuid, stock) VALUES "
        "(1, 'A', 'VA', 50), (1, 'B', 'VB', 50), (1, 'C', 'VC', 50)"));
  }
  // Outbox rows get event_uuids e1, e2 and so on from n_; synced_at stays null unless `sent`, and
  // only a null synced_at makes a row pending.
  void pending(const std::string& type, const Json& payload, bool sent = false) {
    ASSERT_TRUE(conn().execute(
        "INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at, synced_at) VALUES (?1, ?2, ?3, 't', ?4)",
        {"e" + std::to_string(++n_), type, payload.dump(), sent ? SqlParam{std::string("t")} : SqlParam{nullptr}}));
  }
  std::string stocks() {
    auto rows = testing::query_column(conn(), "SELECT stock FROM product_variants ORDER BY sku");
    return rows[0] + "," + rows[1] + "," + rows[2];
  }
  int n_ = 0;
};

// The expected stock is the server's figure plus the pending effects, floored at 0. For example, a
// sale of 7 on a server stock of 5 gives -2, which is stored as 0.
TEST_F(StockReconcileTest, ServerStockPlusPendingEffects) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Json>> outbox;
    std::vector<CloudVariantStock> server;
    const char* expected;
  };
  // In the void case, the second item's variant_uuid is the number 9, so it is passed over: 5 + 2
  // = 7. In the exchange case, VA gets 5 + 2 and VB gets 5 - 2.
  const Case kCases[] = {
      {"a pending count of +3 on 5", {{"stock_adjust", {{"variant_uuid", "VA"}, {"qty_delta", 3}}}}, {{"VA", 5}},
       "8,50,50"},
      {"a pending sale of 7 on 5 stops at 0",
       {{"sale_completed", {{"items", {{{"variant_uuid", "VA"}, {"qty", 7}}}}}}}, {{"VA", 5}}, "0,50,50"},
      {"a pending void gives back",
       {{"sale_voided", {{"items", {{{"variant_uuid", "VA"}, {"qty", 2}}, {{"variant_uuid", 9}, {"qty", 2}}}}}}},
       {{"VA", 5}}, "7,50,50"},
      {"an exchange moves one in and one out",
       {{"exchange_processed", {{"returned_variant_uuid", "VA"}, {"new_variant_uuid", "VB"}, {"qty", 2}}}},
       {{"VA", 5}, {"VB", 5}}, "7,3,50"},
      {"a layaway takes its quantity", {{"layaway_created", {{"variant_uuid", "VB"}, {"qty", 1}}}}, {{"VB", 5}},
       "50,4,50"},
      {"a missing or fractional quantity counts 0",
       {{"stock_adjust", {{"variant_uuid", "VA"}}}, {"stock_adjust", {{"variant_uuid", "VA"}, {"qty_delta", 1.5}}}},
       {{"VA", 5}}, "5,50,50"},
      {"no server list touches nothing", {{"stock_adjust", {{"variant_uuid", "VA"}, {"qty_delta", 3}}}}, {},
       "50,50,50"},
      {"unknown variants and other event types are passed over",
       {{"product_upsert", {{"variants", {{{"sync_uuid", "VC"}, {"stock", 9}}}}}}}, {{"VC", 1}, {"NADA", 4}},
       "50,50,1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case runs inside a savepoint and is rolled back at the end, so every case starts at
    // 50,50,50 with an empty outbox.
    ASSERT_TRUE(conn().exec("SAVEPOINT caso"));
    for (const auto& [type, payload] : c.outbox) pending(type, payload);
    // This row is already synced, so it must not count; if it did, VA would come out 100 higher in
    // every case that lists VA.
    pending("stock_adjust", {{"variant_uuid", "VA"}, {"qty_delta", 100}}, /*sent=*/true);
    // This payload column is text but not JSON, so the reader rejects it and it adds nothing.
    ASSERT_TRUE(conn().execute("INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at) "
                               "VALUES ('roto', 'stock_adjust', 'no es json', 't')"));
    reconcile_stock(conn(), c.server);
    EXPECT_EQ(stocks(), c.expected);
    ASSERT_TRUE(conn().exec("ROLLBACK TO caso; RELEASE caso"));
  }
}

// The effect of a payload as its whole value says it, the way it was
// computed before the payload was read in one pass: the oracle for the
// one-pass reader.
StockDeltas effect_from_value(std::string_view type, std::string_view text, int sign) {
  StockDeltas d;
  const bool moves = type == "stock_adjust" || type == "sale_completed" || type == "sale_voided" ||
                     type == "exchange_processed" || type == "layaway_created";
  // With exceptions off, a text that does not parse comes back discarded instead of throwing. That
  // case and any non-object give an empty map.
  Json p = Json::parse(text, nullptr, false);
  if (!moves || p.is_discarded() || !p.is_object()) return d;
  // An unsigned value above the int64 maximum counts as 0; other integers are cut to 32 bits, so
  // 4294967297 counts 1. A fraction, text or null counts 0.
  auto qty = [](const Json& o, const char* key) -> std::int32_t {
    auto it = o.find(key);
    if (it == o.end()) return 0;
    if (it->is_number_unsigned()) {
      auto u = it->get<std::uint64_t>();
      return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? 0
                 : static_cast<std::int32_t>(static_cast<std::int64_t>(u));
    }
    return it->is_number_integer() ? static_cast<std::int32_t>(it->get<std::int64_t>()) : 0;
  };
  auto add = [&](const Json& o, const char* key, std::int64_t q) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return;
    auto& slot = d[it->get<std::string>()];
    // Uses the same 32-bit wrap-around as plus(), so an overflow wraps identically on both sides.
    slot = static_cast<std::int32_t>(static_cast<std::uint32_t>(slot) + static_cast<std::uint32_t>(q * sign));
  };
  if (type == "stock_adjust") add(p, "variant_uuid", qty(p, "qty_delta"));
  if (type == "exchange_processed") add(p, "returned_variant_uuid", qty(p, "qty"));
  if (type == "exchange_processed") add(p, "new_variant_uuid", -std::int64_t{qty(p, "qty")});
  if (type == "layaway_created") add(p, "variant_uuid", -std::int64_t{qty(p, "qty")});
  // A completed sale takes each item's qty away and a void gives it back. An element that is not
  // an object, or whose uuid is not text, adds nothing.
  if (type == "sale_completed" || type == "sale_voided") {
    auto items = p.find("items");
    if (items != p.end() && items->is_array()) {
      for (const Json& it : *items) {
        if (it.is_object()) add(it, "variant_uuid", type == "sale_completed" ? -std::int64_t{qty(it, "qty")} : qty(it, "qty"));
      }
    }
  }
  return d;
}

// Payload texts made from the members that count and their look-alikes:
// repeated members, wrong types, numbers at the edges of 32 and 64 bits,
// nesting, elements that are not objects, cut texts and non-objects.
class PayloadMaker {
 public:
  explicit PayloadMaker(unsigned seed) : rng_(seed) {}
  // About one text in 20 is a bare value instead of an object, and about one in 15 is cut in half
  // so it no longer parses.
  std::string payload() {
    std::string text = roll(20) == 0 ? value(2) : object(0, kTopKeys);
    if (roll(15) == 0) text.resize(text.size() / 2);
    return text;
  }

 private:
  // "items" and "variant_uuid" appear twice so they are drawn, and repeated within one object,
  // more often. "nota" is a member that never counts.
  static constexpr std::array<const char*, 9> kTopKeys = {"variant_uuid", "returned_variant_uuid", "new_variant_uuid",
                                                           "qty",          "qty_delta",             "items",
                                                           "items",        "nota",                  "variant_uuid"};
  static constexpr std::array<const char*, 4> kItemKeys = {"variant_uuid", "qty", "qty", "talla"};

  unsigned roll(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }

  // Builds zero to five members. Three times in four, "items" gets an array; otherwise it gets an
  // arbitrary value of the wrong shape.
  template <std::size_t N>
  std::string object(int depth, const std::array<const char*, N>& keys) {
    std::string out = "{";
    const unsigned members = roll(6);
    for (unsigned i = 0; i < members; ++i) {
      if (i > 0) out += ',';
      const std::string key = keys[roll(N)];
      out += '"' + key + "\":";
      if (key == "items" && roll(4) != 0) out += items(depth + 1);
      else out += value(depth + 1);
    }
    return out + "}";
  }
  // Builds up to three elements, about one in five of them a bare value instead of an object.
  std::string items(int depth) {
    std::string out = "[";
    const unsigned n = roll(4);
    for (unsigned i = 0; i < n; ++i) {
      if (i > 0) out += ',';
      out += roll(5) == 0 ? value(depth + 1) : object(depth + 1, kItemKeys);
    }
    return out + "]";
  }
  std::string value(int depth) {
    static constexpr std::array<const char*, 16> kScalars = {
        "\"VA\"", "\"VB\"", "\"V\\u00d1\"", "3", "-2", "0", "2147483648", "4294967297", "-4294967298",
        "9223372036854775807", "9223372036854775808", "18446744073709551615", "1.5", "1e3", "null", "\"7\""};
    // Past depth 3 only scalars are drawn, which bounds the nesting. Kind 6 nests an item-shaped
    // object, kind 7 an array holding a top-shaped object, and any other kind gives a scalar.
    const unsigned kind = depth > 3 ? 0 : roll(8);
    if (kind == 6) return object(depth, kItemKeys);
    if (kind == 7) return "[" + value(depth + 1) + "," + object(depth + 1, kTopKeys) + "]";
    return kScalars[roll(kScalars.size())];
  }

  std::mt19937 rng_;
};

TEST(StockEffect, OnePassReadingCountsWhatTheWholeValueSays) {
  const char* kTypes[] = {"stock_adjust",    "sale_completed",  "sale_voided",
                          "exchange_processed", "layaway_created", "product_upsert"};
  // A fixed seed makes every run draw the same 40000 texts, so a failure repeats.
  PayloadMaker maker(20261214);
  int objects = 0;
  for (int i = 0; i < 40000; ++i) {
    const std::string text = maker.payload();
    // product_upsert is included so the test also checks that a type which moves no stock yields
    // an empty map.
    const char* type = kTypes[i % 6];
    const int sign = i % 2 == 0 ? 1 : -1;
    StockDeltas got;
    add_stock_effect(got, type, text, sign);
    ASSERT_EQ(got, effect_from_value(type, text, sign)) << type << " " << sign << " " << text;
    // Counts only texts that are valid JSON and produced an effect. The check on the next line
    // requires enough of them to show that the generated texts reach the members that count.
    objects += Json::accept(text) && !got.empty();
  }
  EXPECT_GT(objects, 1000);  // the texts do reach the members that count
}

}  // namespace
}  // namespace carbunex
