// The declared payloads as an older or damaged peer's events read: a member
// missing or of another kind takes the default declared beside it, and what
// the builders encode reads back the same.
#include "db/sync_payloads.h"

#include <gtest/gtest.h>

namespace carbunex {
namespace {

// Each case reads one sale payload from JSON text and checks which members fell back to the
// defaults declared beside them; a first_qty of -1 means the items list must come back empty.
TEST(SyncPayloads, MissingOrMistypedMembersTakeTheirDeclaredDefaults) {
  struct Case {
    const char* name;
    const char* payload;
    double bcv_rate_applied;
    std::string ticket_number;
    bool has_terminal_name;
    std::int64_t first_qty;  // -1: no items
  };
  // Worked cases: the string "36.5" is not taken as a number, so the rate stays 45.0; an items
  // object instead of an array gives no items; 4294967298 is 2^32 + 2, so keeping the low 32 bits
  // leaves 2; a quantity written as 2.0 or too large for the reader falls back to 1.
  const Case cases[] = {
      {"an older peer's sale without the rate", R"({"sync_uuid":"s","items":[{"variant_uuid":"v"}]})", 45.0, "CBX-SYNC",
       false, 1},
      {"members of another kind", R"({"bcv_rate_applied":"36.5","ticket_number":7,"terminal_name":null,"items":{}})",
       45.0, "CBX-SYNC", false, -1},
      {"an integer rate is a number", R"({"bcv_rate_applied":36,"ticket_number":"T-1","terminal_name":"Caja"})", 36.0,
       "T-1", true, -1},
      {"a quantity as a float is missing", R"({"items":[{"qty":2.0}]})", 45.0, "CBX-SYNC", false, 1},
      {"a quantity keeps its low 32 bits", R"({"items":[{"qty":4294967298}]})", 45.0, "CBX-SYNC", false, 2},
      {"a quantity beyond 64 bits is missing", R"({"items":[{"qty":18446744073709551615}]})", 45.0, "CBX-SYNC", false,
       1},
      {"an item that is not an object reads as defaults", R"({"items":[5]})", 45.0, "CBX-SYNC", false, 1},
      {"a payload that is not an object", "[1,2]", 45.0, "CBX-SYNC", false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // read_sync_payload returns a payload rather than a fault, so even the array payload "[1,2]"
    // yields one made wholly of defaults.
    auto p = read_sync_payload<SaleCompletedPayload>(Json::parse(c.payload));
    EXPECT_EQ(p.bcv_rate_applied, c.bcv_rate_applied);
    EXPECT_EQ(p.ticket_number, c.ticket_number);
    EXPECT_EQ(p.terminal_name.has_value(), c.has_terminal_name);
    // No case sets customer_name or cashea, so every case must show their defaults.
    EXPECT_EQ(p.customer_name, "Cliente General");
    EXPECT_FALSE(p.cashea.has_value());
    if (c.first_qty < 0) {
      EXPECT_TRUE(p.items.empty());
    } else {
      // ASSERT rather than EXPECT, so a wrong size stops the case before items[0] is read.
      ASSERT_EQ(p.items.size(), 1u);
      EXPECT_EQ(p.items[0].qty, c.first_qty);
      // The item 5 is not an object, yet it still yields one item filled with defaults, such as
      // this name.
      EXPECT_EQ(p.items[0].product_name, "Producto");
    }
  }
}

// An empty object shows each type's own defaults, and a nested record given only an id shows that
// nested records fill their own defaults as well.
TEST(SyncPayloads, DefaultsOfTheOtherTypes) {
  auto settings = read_sync_payload<SettingsUpsertPayload>(Json::object());
  EXPECT_EQ(settings.store_name, "Mi Tienda CARBUNEX");
  EXPECT_EQ(settings.bcv_rate, 45.0);
  EXPECT_TRUE(settings.enable_dual_price);
  EXPECT_EQ(settings.igtf_percent, 3.0);
  EXPECT_FALSE(settings.updated_at.has_value());
  // The variant carries only sync_uuid, so min_stock and size come from its declared defaults.
  auto product = read_sync_payload<ProductUpsertPayload>(Json::parse(R"({"variants":[{"sync_uuid":"v"}]})"));
  EXPECT_EQ(product.price_list1_usd, 1.0);
  ASSERT_EQ(product.variants.size(), 1u);
  EXPECT_EQ(product.variants[0].min_stock, 2);
  EXPECT_EQ(product.variants[0].size, "Única");
  // A cashea object that is present makes the optional hold a value, and the members it lacks take
  // their defaults.
  auto cashea = read_sync_payload<SaleCompletedPayload>(Json::parse(R"({"cashea":{"sync_uuid":"c"}})"));
  ASSERT_TRUE(cashea.cashea.has_value());
  EXPECT_EQ(cashea.cashea->mdr_percent, 6.0);
  EXPECT_EQ(cashea.cashea->status, "pending");
  EXPECT_EQ(read_sync_payload<ExpenseUpsertPayload>(Json::object()).bcv_rate_used, 1.0);
  EXPECT_EQ(read_sync_payload<StockAdjustEvent>(Json::object()).note, "Sync");
  EXPECT_EQ(read_sync_payload<LayawayCreatedEvent>(Json::object()).qty, 1);
}

// The shift of a layaway payment came later: an event without it reads as
// none, and none is left out of what is written, so an older peer's event
// and one taken with no shift open look the same.
TEST(SyncPayloads, TheShiftOfALayawayPaymentIsOptional) {
  auto older = read_sync_payload<LayawayPaymentPayload>(Json::parse(R"({"layaway_uuid":"L","paid_usd":5.0})"));
  EXPECT_FALSE(older.register_uuid.has_value());
  // The dump has no register_uuid key, its keys come out sorted, and status takes the default
  // "active" although the input never had it.
  EXPECT_EQ(to_rpc_json(older).dump(), R"({"layaway_uuid":"L","paid_usd":5.0,"status":"active"})");
  auto named = read_sync_payload<LayawayPaymentPayload>(Json::parse(R"({"layaway_uuid":"L","register_uuid":"R"})"));
  EXPECT_EQ(named.register_uuid, "R");
  // paid_usd was missing on read and is written as its default 0.0, while a register_uuid that is
  // present is written.
  EXPECT_EQ(to_rpc_json(named).dump(), R"({"layaway_uuid":"L","paid_usd":0.0,"register_uuid":"R","status":"active"})");
  // A register_uuid of the wrong kind (the number 7) reads as none, the same as a missing one.
  EXPECT_FALSE(read_sync_payload<LayawayCreatedEvent>(Json::parse(R"({"register_uuid":7})")).register_uuid);
  EXPECT_FALSE(to_rpc_json(LayawayCreatedEvent{}).contains("register_uuid"));
  EXPECT_EQ(read_sync_payload<RegisterClosedPayload>(Json::object()).layaway_cash_usd, 0.0);
}

TEST(SyncPayloads, WhatIsEncodedReadsBackTheSame) {
  SaleCompletedPayload sale;
  sale.sync_uuid = "s";
  sale.origin_device_id = "d";
  sale.terminal_name = "Caja";
  sale.bcv_rate_applied = 36.5;
  sale.seller_uuid = std::nullopt;
  sale.created_at = "2026-03-01T10:00:00-04:00";
  // Aggregate initialisation fills the item's members in declared order.
  sale.items = {{"v", "Franela", "M", "Rojo", 3, 10.0, 30.0}};
  sale.payments = {{"pago_movil", "VES", 1095.0, 30.0, "123", "", "t"}};
  sale.cashea = CasheaPayload{"c", "ORD", 20.0, 5.0, 19.0, "pending", std::nullopt, "", "t"};
  const Json encoded = to_rpc_json(sale);
  // The first 32 characters show bcv_rate_applied written before cashea.
  EXPECT_EQ(encoded.dump().substr(0, 32), R"({"bcv_rate_applied":36.5,"cashea)");  // keys sorted
  // A seller_uuid set to nullopt is written as null, unlike the layaway shift, which is left out.
  EXPECT_TRUE(encoded["seller_uuid"].is_null());
  // Encoding, dumping, parsing, reading and encoding again must give equal JSON, so every member
  // survives the text round trip.
  EXPECT_EQ(to_rpc_json(read_sync_payload<SaleCompletedPayload>(Json::parse(encoded.dump()))), encoded);

  ProductUpsertPayload product;
  product.sync_uuid = "p";
  product.price_list2_usd = std::nullopt;
  product.wholesale_min_qty = 6;
  product.created_at = "t";
  product.variants = {{"v", "SKU-1", std::nullopt, "S", "Azul", 4, 1}};
  const Json product_json = to_rpc_json(product);
  // This reads straight from the encoded Json with no trip through text.
  EXPECT_EQ(to_rpc_json(read_sync_payload<ProductUpsertPayload>(product_json)), product_json);
}

}  // namespace
}  // namespace carbunex
