// Every command that changes synchronised data, run once on a store with
// cloud sync on: each of the sixteen event types lands in the outbox with
// exactly its members (nested lists included), stored as compact text with
// sorted keys, and references travel as sync_uuids, never as local ids.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/users.h"
#include "cash/blind_close.h"
#include "cash/expenses.h"
#include "catalog/bulk_import.h"
#include "catalog/categories.h"
#include "catalog/ean13.h"
#include "catalog/products.h"
#include "catalog/stock_movements.h"
#include "db/sync_meta.h"
#include "sales/cashea.h"
#include "sales/layaways.h"
#include "sales/register_shifts.h"
#include "sales/sale_recording.h"
#include "sales/sales_test_fixture.h"
#include "sales/voids_exchanges.h"
#include "settings/bcv_rate.h"
#include "settings/store_settings.h"

namespace carbunex {
namespace {

using nlohmann::json;
using Keys = std::set<std::string>;

// One terminal name is given to every shift-bound command, so the sale and both layaway steps fall
// in the register opened before them.
constexpr const char* kTerminal = "Caja #1";

// An event type and the exact set of its top-level keys; as a set it ignores order, so only
// missing or extra keys fail.
struct PayloadShape {
  const char* event_type;
  Keys members;
};

// The members of each type as every device and the sync server read them.
const PayloadShape kShapes[] = {
    {"settings_upsert",
     {"store_name", "rif", "phone", "address", "bcv_rate", "bcv_updated_at", "enable_cashea", "enable_binance",
      "enable_dual_price", "dual_price_rule", "binance_rate_factor", "enable_igtf", "igtf_percent",
      "cashea_default_mdr_pct", "auto_show_receipt", "updated_at"}},
    {"category_upsert", {"sync_uuid", "name", "created_at"}},
    {"category_delete", {"sync_uuid", "name"}},
    {"user_upsert",
     {"sync_uuid", "full_name", "role", "pin_hash", "must_change_pin", "commission_pct", "active", "created_at"}},
    {"product_upsert",
     {"sync_uuid", "name", "category", "brand", "cost_usd", "price_list1_usd", "price_list2_usd", "wholesale_mode",
      "wholesale_min_qty", "wholesale_price1_usd", "wholesale_price2_usd", "active", "created_at", "variants"}},
    {"stock_adjust", {"variant_uuid", "movement_type", "qty_delta", "note", "user_uuid", "created_at"}},
    {"register_opened",
     {"sync_uuid", "origin_device_id", "terminal_name", "opened_by_uuid", "opened_at", "opening_usd", "opening_bs"}},
    {"register_closed",
     {"sync_uuid", "closed_by_uuid", "closed_at", "declared_cash_usd", "declared_cash_bs", "declared_pago_movil_bs",
      "declared_punto_bs", "declared_binance_usd", "declared_cashea_usd", "expected_cash_usd", "expected_cash_bs",
      "expected_pago_movil_bs", "expected_punto_bs", "expected_binance_usd", "expected_cashea_usd", "close_notes",
      "layaway_cash_usd", "layaway_cash_bs", "layaway_pago_movil_bs", "layaway_punto_bs", "layaway_binance_usd"}},
    {"sale_completed",
     {"sync_uuid", "origin_device_id", "ticket_number", "register_uuid", "terminal_name", "cashier_uuid",
      "seller_uuid", "customer_name", "customer_doc", "tariff_applied", "bcv_rate_applied", "subtotal_list1_usd",
      "discount_usd", "igtf_usd", "total_usd", "total_bs", "change_given_usd", "change_given_bs", "change_method_bs",
      "status", "created_at", "items", "payments", "cashea"}},
    {"sale_voided", {"sale_uuid", "ticket_number", "reason", "user_uuid", "created_at", "items"}},
    {"cashea_settled", {"cashea_uuid", "settled_at", "settlement_note"}},
    {"layaway_created",
     {"sync_uuid", "customer_name", "customer_phone", "variant_uuid", "qty", "total_usd", "paid_usd", "status",
      "created_at", "register_uuid"}},
    {"layaway_payment", {"layaway_uuid", "paid_usd", "status", "register_uuid"}},
    {"expense_upsert",
     {"sync_uuid", "branch_code", "category", "description", "currency", "amount_original", "amount_usd",
      "amount_bs", "bcv_rate_used", "payment_method", "deduct_from_register", "expense_date", "notes",
      "created_at"}},
    {"expense_delete", {"sync_uuid"}},
    {"exchange_processed", {"returned_variant_uuid", "new_variant_uuid", "qty", "note", "user_uuid", "created_at"}},
};

// Objects inside lists (and the one nested object) of a payload.
struct NestedShape {
  // The event type, the payload member holding a list (or, for sale_completed.cashea, a single
  // object) and the keys each element must have.
  const char* event_type;
  const char* member;
  Keys members;
};
const NestedShape kNested[] = {
    {"product_upsert", "variants", {"sync_uuid", "sku", "barcode", "size", "color", "stock", "min_stock"}},
    {"sale_completed",
     "items",
     {"variant_uuid", "product_name", "size", "color", "qty", "unit_price_usd", "line_total_usd"}},
    {"sale_completed",
     "payments",
     {"method", "currency", "amount_original", "amount_usd_eq", "reference_code", "note_serial", "created_at"}},
    {"sale_completed",
     "cashea",
     {"sync_uuid", "order_ref", "financed_usd", "mdr_percent", "expected_net_usd", "status", "settled_at",
      "settlement_note", "created_at"}},
    {"sale_voided", "items", {"variant_uuid", "qty"}},
};

// Reads top-level keys only; nested lists are checked against kNested separately.
Keys keys_of(const json& object) {
  Keys out;
  for (auto it = object.begin(); it != object.end(); ++it) out.insert(it.key());
  return out;
}

// The raw stored text is kept beside its parse so the test can compare the text with the compact,
// sorted dump.
struct StoredEvent {
  std::string text;
  json payload;
};

class EventPayloads : public testing::SalesDbTest {
 protected:
  // The BCV rate and the Cashea flag let the sale with a Cashea payment go through;
  // cloud_enabled=1 is what makes the commands queue events, as NothingIsQueuedWhileCloudSyncIsOff
  // shows.
  void SetUp() override {
    SalesDbTest::SetUp();
    if (HasFatalFailure()) return;
    set_setting("bcv_rate", 40.0);
    set_setting("enable_cashea", std::int64_t{1});
    ASSERT_TRUE(set_sync_meta(conn(), "cloud_enabled", "1"));
  }

  // Groups rows by type in outbox id order, so at(0) is the first event of each type. A failed
  // prepare records a failure and yields an empty map, and a step error ends the read like the
  // last row.
  std::map<std::string, std::vector<StoredEvent>> outbox() {
    std::map<std::string, std::vector<StoredEvent>> out;
    auto st = conn().prepare("SELECT event_type, payload_json FROM sync_outbox ORDER BY id");
    EXPECT_TRUE(st);
    if (!st) return out;
    while (true) {
      auto row = st->step();
      if (!row || !*row) break;
      std::string text = st->get_text(1);
      out[st->get_text(0)].push_back({text, json::parse(text)});
    }
    return out;
  }

  // Runs every emitting command once (a few twice, for their second road).
  void run_every_command() {
    auto settings = read_store_settings(conn());
    ASSERT_TRUE(settings) << settings.error();
    // Saving the unchanged settings still emits settings_upsert; the rate update is a second road
    // to it.
    ASSERT_TRUE(update_store_settings(store(), owner_.id, owner_.role, *settings));
    ASSERT_TRUE(update_bcv_rate(store(), owner_.id, owner_.role, 41.5));

    auto category = create_category(store(), owner_, "Chaquetas");
    ASSERT_TRUE(category) << category.error();
    // Created then deleted, giving category_upsert and then category_delete.
    ASSERT_TRUE(delete_category(store(), owner_, category->id));

    // A null id makes a new user; the PIN change is the second road to user_upsert.
    auto ana = save_user(store(), owner_.id, owner_.role, SaveUserInput{std::nullopt, "Ana", "cashier", "1234", 2.5, true});
    ASSERT_TRUE(ana) << ana.error();
    ASSERT_TRUE(change_my_pin(store(), ActiveUser{*ana, "Ana", UserRole::cashier}, "1234", "5678"));
    // The fixture gives this user a sync_uuid of the form "uuid-" plus the name, which
    // ReferencesTravelAsSyncUuids expects as the sale's seller_uuid.
    ActiveUser seller = add_user("Vera Vendedora", "seller");

    ProductWithVariantsDto product;
    product.name = "Franela básica";
    product.category = "Franelas";
    product.price_list1_usd = 10.0;
    product.wholesale_mode = "none";
    // Null variant ids create two new variants, each with stock 5.
    product.variants = {{std::nullopt, "FR-S", std::nullopt, "S", "Negro", 5, 1},
                        {std::nullopt, "FR-M", std::nullopt, "M", "Negro", 5, 1}};
    auto product_id = save_product_with_variants(store(), owner_, false, product);
    ASSERT_TRUE(product_id) << product_id.error();
    small_ = count("SELECT id FROM product_variants WHERE sku = 'FR-S'");
    medium_ = count("SELECT id FROM product_variants WHERE sku = 'FR-M'");
    // Setting the ids turns the second save into an update; raising S from 5 to 8 must emit a
    // stock_adjust of 3 with the catalog-edit note.
    product.id = *product_id;
    product.variants[0].id = small_;
    product.variants[1].id = medium_;
    product.variants[0].stock = 8;  // a hand edit of one stock
    ASSERT_TRUE(save_product_with_variants(store(), owner_, false, product));

    // "Jean" is new and travels only in its snapshot. FR-M already exists, so its change from 5 to
    // 9 must travel as a delta of 4 with the import note.
    std::vector<BulkImportProductRow> rows(2);
    rows[0].name = "Jean";
    rows[0].price_list1_usd = 20.0;
    rows[0].stock = 3;
    rows[1].name = "Franela básica";
    rows[1].sku = "FR-M";
    rows[1].price_list1_usd = 10.0;
    rows[1].stock = 9;  // was 5
    auto imported = bulk_import_products(store(), owner_, rows, "update", false);
    ASSERT_TRUE(imported) << imported.error();

    RecordMerchandiseEntryRequest entry{"Proveedor", {{small_, 2, 4.5}}};
    // Two units of S at 4.50 must appear as a "purchase 2 Proveedor" delta.
    ASSERT_TRUE(record_merchandise_entry(store(), owner_, entry));
    ASSERT_TRUE(assign_missing_barcodes(store(), owner_));
    // The surrounding spaces of the note are trimmed, since the expected delta reads "adjustment
    // -1 Conteo".
    ASSERT_TRUE(adjust_variant_stock(store(), owner_, medium_, -1, "adjustment", " Conteo "));

    ASSERT_TRUE(open_register(store(), cashier_, kTerminal, 20.0, 0.0));
    CreateSaleRequest sale;
    sale.items = {{small_, 2}};
    // The two payments add to 20 USD, 15 of it financed by Cashea, so the sale creates the
    // receivable settled below.
    sale.payments = {{"efectivo_usd", "USD", 5.0, "", ""}, {"cashea_financiado", "USD", 15.0, "", ""}};
    sale.cashea_order_ref = "ORD-1";
    sale.seller_id = seller.id;
    sale.change_method_bs = "efectivo_bs";
    auto sold = create_sale(store(), cashier_, kTerminal, sale);
    ASSERT_TRUE(sold) << sold.error();
    // There is only one receivable, so count returns its id.
    ASSERT_TRUE(settle_cashea_receivable(store(), owner_, count("SELECT id FROM cashea_receivables"), "Pagado"));
    // One S from the sale is exchanged for one M before the sale is voided, giving
    // exchange_processed.
    auto diff = process_size_exchange(store(), cashier_, {sold->id, small_, medium_, 1, "Talla"});
    ASSERT_TRUE(diff) << diff.error();
    // The reason's spaces are trimmed in the payload, as ReferencesTravelAsSyncUuids checks.
    ASSERT_TRUE(void_sale(store(), owner_, sold->id, " Error de cobro "));

    // 2 USD down plus the 3 USD payment gives the 5.0 that register_closed reports as
    // layaway_cash_usd.
    auto layaway = create_layaway(store(), cashier_, kTerminal, {"Luisa", "0414", medium_, 1, "efectivo_usd", "USD", 2.0, ""});
    ASSERT_TRUE(layaway) << layaway.error();
    ASSERT_TRUE(add_layaway_payment(store(), cashier_, kTerminal, {*layaway, "efectivo_usd", "USD", 3.0, ""}));

    auto expense = create_expense(store(), owner_, kTerminal,
                                  {"Servicios", "Luz", "USD", 12.0, "efectivo_usd", true, std::nullopt, ""});
    ASSERT_TRUE(expense) << expense.error();
    // The delete must reuse the expense's sync_uuid.
    ASSERT_TRUE(delete_expense(store(), owner_.id, owner_.role, expense->id));

    // The blind close runs last, with default declared amounts, so register_closed covers
    // everything taken in the shift.
    ASSERT_TRUE(submit_blind_close(store(), cashier_, kTerminal, BlindCloseInput{}));
  }

  std::int64_t small_ = 0;
  std::int64_t medium_ = 0;
};

// Every known type must have been emitted at least once, each instance must have exactly its
// members, and the stored text must equal nlohmann's compact dump, which sorts keys.
TEST_F(EventPayloads, EveryTypeCarriesExactlyItsMembers) {
  run_every_command();
  if (HasFatalFailure()) return;
  auto events = outbox();

  Keys known;
  for (const auto& shape : kShapes) {
    known.insert(shape.event_type);
    auto found = events.find(shape.event_type);
    ASSERT_NE(found, events.end()) << shape.event_type << " was never emitted";
    for (const auto& e : found->second) {
      EXPECT_EQ(keys_of(e.payload), shape.members) << shape.event_type << ": " << e.text;
      // Stored compact with sorted keys: the text is what the writer gives.
      EXPECT_EQ(e.text, e.payload.dump()) << shape.event_type;
    }
  }
  // Any type missing from kShapes fails, so a new event type must be added to the table.
  for (const auto& [type, list] : events) EXPECT_TRUE(known.contains(type)) << "unknown event type " << type;

  // at() throws when the member is missing, which fails the test. seen counts elements, so a list
  // that is always empty cannot pass by having nothing to check.
  for (const auto& nested : kNested) {
    int seen = 0;
    for (const auto& e : events[nested.event_type]) {
      const json& value = e.payload.at(nested.member);
      if (value.is_object()) {
        EXPECT_EQ(keys_of(value), nested.members) << nested.event_type << "." << nested.member;
        ++seen;
      }
      // The one nested object has been checked above; only arrays go on to the per-element check.
      if (!value.is_array()) continue;
      for (const auto& element : value) {
        EXPECT_EQ(keys_of(element), nested.members) << nested.event_type << "." << nested.member;
        ++seen;
      }
    }
    EXPECT_GT(seen, 0) << nested.event_type << "." << nested.member << " never held an element";
  }
}

TEST_F(EventPayloads, ReferencesTravelAsSyncUuids) {
  run_every_command();
  if (HasFatalFailure()) return;
  auto events = outbox();
  // The local ids are turned into the sync_uuids that the payloads must carry in their place.
  const std::string small_uuid = text("SELECT sync_uuid FROM product_variants WHERE id = ?1", {small_});
  const std::string cashier_uuid = text("SELECT sync_uuid FROM users WHERE id = ?1", {cashier_.id});

  const json& sale = events["sale_completed"].at(0).payload;
  EXPECT_EQ(sale["cashier_uuid"], cashier_uuid);
  EXPECT_EQ(sale["seller_uuid"], "uuid-Vera Vendedora");
  // With no parameters, text reads the single register row.
  EXPECT_EQ(sale["register_uuid"], text("SELECT sync_uuid FROM cash_registers"));
  EXPECT_EQ(sale["items"][0]["variant_uuid"], small_uuid);
  EXPECT_EQ(sale["cashea"]["order_ref"], "ORD-1");
  // Each follow-up event must point at its origin by the origin's sync_uuid: the settlement at the
  // sale's Cashea record, and the void at the sale.
  EXPECT_EQ(events["cashea_settled"].at(0).payload["cashea_uuid"], sale["cashea"]["sync_uuid"]);
  EXPECT_EQ(events["sale_voided"].at(0).payload["sale_uuid"], sale["sync_uuid"]);
  EXPECT_EQ(events["sale_voided"].at(0).payload["reason"], "Error de cobro");
  EXPECT_EQ(events["exchange_processed"].at(0).payload["returned_variant_uuid"], small_uuid);
  EXPECT_EQ(events["layaway_payment"].at(0).payload["layaway_uuid"], events["layaway_created"].at(0).payload["sync_uuid"]);
  // Both layaway payments were taken in the open shift.
  EXPECT_EQ(events["layaway_created"].at(0).payload["register_uuid"], sale["register_uuid"]);
  EXPECT_EQ(events["layaway_payment"].at(0).payload["register_uuid"], sale["register_uuid"]);
  EXPECT_EQ(events["register_closed"].at(0).payload["layaway_cash_usd"], 5.0);
  EXPECT_EQ(events["expense_delete"].at(0).payload["sync_uuid"], events["expense_upsert"].at(0).payload["sync_uuid"]);
  EXPECT_EQ(events["register_closed"].at(0).payload["sync_uuid"], events["register_opened"].at(0).payload["sync_uuid"]);
  EXPECT_EQ(events["register_opened"].at(0).payload["opened_by_uuid"], cashier_uuid);

  // No member anywhere names a local row id.
  for (const auto& [type, list] : events) {
    for (const auto& e : list) {
      for (auto it = e.payload.begin(); it != e.payload.end(); ++it) {
        EXPECT_FALSE(it.key() == "id" || (it.key().ends_with("_id") && it.key() != "origin_device_id"))
            << type << "." << it.key();
      }
    }
  }
}

// Stock changed by any road reaches the other registers as a delta: a
// product_upsert never moves the stock of a variant they already know.
TEST_F(EventPayloads, EveryStockChangeOfAKnownVariantIsADelta) {
  run_every_command();
  if (HasFatalFailure()) return;
  auto events = outbox();
  // A multiset, so a delta emitted twice counts twice and fails the comparison.
  std::multiset<std::string> deltas;
  for (const auto& e : events["stock_adjust"]) {
    deltas.insert(e.payload["movement_type"].get<std::string>() + " " + std::to_string(e.payload["qty_delta"].get<int>()) +
                  " " + e.payload["note"].get<std::string>());
  }
  // The sale, the exchange and the void send no stock_adjust; the four deltas are the catalog edit
  // (5 to 8), the import (5 to 9), the purchase and the count.
  EXPECT_EQ(deltas, (std::multiset<std::string>{"adjustment 3 Edición directa en catálogo",
                                                 "adjustment 4 Actualización masiva Excel/CSV",
                                                 "purchase 2 Proveedor", "adjustment -1 Conteo"}));
}

// A variant created and updated by one import travels once, with its final
// stock, in the product's snapshot; a delta on top would count twice.
TEST_F(EventPayloads, AVariantNewToTheImportTravelsOnlyInItsSnapshot) {
  // Both rows share sku JN-1: the first creates the variant with stock 3 and the second sets it to
  // 5. The result must be one snapshot with stock 5 and no delta.
  std::vector<BulkImportProductRow> rows(2);
  for (auto& row : rows) {
    row.name = "Jean";
    row.sku = "JN-1";
    row.price_list1_usd = 20.0;
  }
  rows[0].stock = 3;
  rows[1].stock = 5;
  auto imported = bulk_import_products(store(), owner_, rows, "update", false);
  ASSERT_TRUE(imported) << imported.error();
  auto events = outbox();
  EXPECT_EQ(events.count("stock_adjust"), 0u);
  ASSERT_EQ(events["product_upsert"].size(), 1u);
  EXPECT_EQ(events["product_upsert"][0].payload["variants"][0]["stock"], 5);
}

TEST_F(EventPayloads, NothingIsQueuedWhileCloudSyncIsOff) {
  // Turned off before any command runs, so not one of them may write to the outbox.
  ASSERT_TRUE(set_sync_meta(conn(), "cloud_enabled", "0"));
  run_every_command();
  if (HasFatalFailure()) return;
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), 0);
}

}  // namespace
}  // namespace carbunex
