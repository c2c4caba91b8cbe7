/*
 * Tests build_initial_events against a sales fixture whose clock is fixed in SetUp. The tests
 * check the order of event types, which events carry their own row's date, how snapshots that
 * cannot be built are left out, how damaged rows and settings fail with the database's text, and
 * that two builds differ only in event uuids. seed_store puts at least one row in each table the
 * build reads, including a category without a sync_uuid, a closed and an open register, a
 * completed and a voided sale, and a layaway whose variant does not exist.
 */
#include "sync/initial_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "db/sync_meta.h"
#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

using nlohmann::json;

// The text form of the clock fixed in SetUp; every event not dated by its own row must carry
// exactly this.
constexpr const char* kBuildTime = "2026-03-01T10:00:00+00:00";

class InitialEvents : public testing::SalesDbTest {
 protected:
  void SetUp() override {
    SalesDbTest::SetUp();
    if (HasFatalFailure()) return;
    fix_clock(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{10});
  }

  // On failure it records the error and returns an empty list, so the calling test goes on and
  // fails on its own checks.
  std::vector<SyncEventEnvelope> build() {
    auto events = build_initial_events(store());
    EXPECT_TRUE(events) << (events ? "" : events.error());
    return events ? *events : std::vector<SyncEventEnvelope>{};
  }
  static std::vector<std::string> types_of(const std::vector<SyncEventEnvelope>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.event_type);
    return out;
  }
  // Expects exactly one event of the type; when there is none it returns a static empty envelope,
  // so callers never dereference null.
  const SyncEventEnvelope& only(const std::vector<SyncEventEnvelope>& events, const std::string& type) {
    const SyncEventEnvelope* found = nullptr;
    for (const auto& e : events) {
      if (e.event_type != type) continue;
      EXPECT_EQ(found, nullptr) << "more than one " << type;
      found = &e;
    }
    EXPECT_NE(found, nullptr) << "no " << type;
    static const SyncEventEnvelope none;
    return found ? *found : none;
  }

  // A store with something in every table the build reads.
  void seed_store() {
    // Starts from no categories and only user 1, so the seeded rows alone decide the event list.
    exec("DELETE FROM categories");
    exec("DELETE FROM users WHERE id > 1");
    exec("INSERT INTO categories (sync_uuid, name, created_at) VALUES (NULL, 'Jeans', '2025-01-01T00:00:00Z')");
    std::int64_t variant = add_garment(10.0, 7);
    // reg-1 is closed and reg-2 is open, which gives register_opened, register_closed and then
    // register_opened.
    exec("INSERT INTO cash_registers (sync_uuid, origin_device_id, terminal_name, opened_by, opened_at, opening_usd, "
         "opening_bs, status, closed_by, closed_at) VALUES ('reg-1', 'dev-a', 'Caja #1', 1, 't', 5, 0, 'closed', 1, "
         "'t2')");
    exec("INSERT INTO cash_registers (sync_uuid, origin_device_id, terminal_name, opened_by, opened_at, opening_usd, "
         "opening_bs, status) VALUES ('reg-2', 'dev-a', 'Caja #1', 1, 't', 0, 0, 'open')");
    // Each sale gets one item; last_id reads the id of the sale just inserted.
    for (const char* status : {"completed", "voided"}) {
      exec("INSERT INTO sales (sync_uuid, origin_device_id, ticket_number, cash_register_id, terminal_name, "
           "cashier_id, customer_name, customer_doc, tariff_applied, bcv_rate_applied, subtotal_list1_usd, "
           "discount_usd, igtf_usd, total_usd, total_bs, change_given_usd, change_given_bs, change_method_bs, status, "
           "created_at) VALUES (?1, 'dev-a', ?2, 1, 'Caja #1', 1, '', '', 'list1_bcv', 40, 10, 0, 0, 10, 400, 0, 0, "
           "'', ?3, 't')",
           {std::string("sale-") + status, std::string("T-") + status, std::string(status)});
      exec("INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, "
           "line_total_usd) VALUES (?1, ?2, 'Franela', 'M', 'Negro', 1, 10, 10)",
           {last_id("sales"), variant});
    }
    // Foreign keys are turned off so the layaway can point at variant 999, which does not exist;
    // it must then travel with an empty variant_uuid.
    exec("PRAGMA foreign_keys = OFF");
    exec("INSERT INTO layaways (sync_uuid, customer_name, customer_phone, variant_id, qty, total_usd, paid_usd, "
         "status, created_at) VALUES (NULL, 'Luisa', '0414', 999, 1, 10, 4, 'cancelled', '2025-02-02T00:00:00Z')");
    exec("PRAGMA foreign_keys = ON");
    // deduct_from_register is stored as 2 and must read as true in the payload.
    exec("INSERT INTO business_expenses (sync_uuid, branch_code, category, description, currency, amount_original, "
         "amount_usd, amount_bs, bcv_rate_used, payment_method, deduct_from_register, expense_date, user_id, notes, "
         "created_at) VALUES ('exp-1', 'SUC-01', 'Servicios', 'Luz', 'USD', 12, 12, 480, 40, 'efectivo_usd', 2, "
         "'2025-02-03', 1, '', '2025-02-03T00:00:00Z')");
  }
};

TEST_F(InitialEvents, OneCategoryAndOneUserGiveThreeEvents) {
  // Keeps only the lowest-id category, so exactly one category event is expected.
  exec("DELETE FROM categories WHERE id > (SELECT MIN(id) FROM categories)");
  exec("DELETE FROM users WHERE id > 1");
  auto events = build();
  EXPECT_EQ(types_of(events), (std::vector<std::string>{"settings_upsert", "category_upsert", "user_upsert"}));
  // Nothing is written: the list goes straight into the request.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), 0);
}

TEST_F(InitialEvents, EveryTableInOrderWithItsOwnDatesAndMarkers) {
  seed_store();
  auto events = build();
  EXPECT_EQ(types_of(events),
            (std::vector<std::string>{"settings_upsert", "category_upsert", "user_upsert", "product_upsert",
                                      "register_opened", "register_closed", "register_opened", "sale_completed",
                                      "sale_completed", "sale_voided", "layaway_created", "expense_upsert"}));

  // Rows with a date of their own carry it; every other event the build time.
  for (const auto& e : events) {
    const std::string own = e.event_type == "category_upsert"   ? "2025-01-01T00:00:00Z"
                            : e.event_type == "layaway_created" ? "2025-02-02T00:00:00Z"
                            : e.event_type == "expense_upsert"  ? "2025-02-03T00:00:00Z"
                                                                : kBuildTime;
    EXPECT_EQ(e.created_at, own) << e.event_type;
    // 36 characters is the length of a uuid in its hyphenated text form.
    EXPECT_EQ(e.event_uuid.size(), 36u);
  }
  // A row without a sync_uuid travels with an empty one: the build gives none.
  EXPECT_EQ(only(events, "category_upsert").payload["sync_uuid"], "");
  // The category is still NULL in the table: the build assigns no uuid and writes nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE sync_uuid IS NULL"), 1);

  // Sorted keys and an empty items list: the void mark carries no stock of its own.
  EXPECT_EQ(only(events, "sale_voided").payload.dump(), R"({"items":[],"sale_uuid":"sale-voided"})");
  const json& layaway = only(events, "layaway_created").payload;
  EXPECT_EQ(layaway["variant_uuid"], "");  // its variant row is gone
  EXPECT_EQ(layaway["status"], "cancelled");
  EXPECT_EQ(layaway["paid_usd"], 4.0);
  EXPECT_EQ(only(events, "expense_upsert").payload["deduct_from_register"], true);
  EXPECT_EQ(only(events, "product_upsert").payload["variants"][0]["stock"], 7);
}

TEST_F(InitialEvents, SnapshotsThatCannotBeBuiltAreLeftOut) {
  seed_store();
  // The closed register's opening cannot be read; its close still travels.
  // (A blob: a number would be stored as text in these text columns.)
  exec("UPDATE cash_registers SET opened_at = X'35' WHERE sync_uuid = 'reg-1'");
  // The voided sale's ticket cannot be read, so its sale_completed and its sale_voided are both
  // left out. The closed register loses only its opening.
  exec("UPDATE sales SET ticket_number = X'37' WHERE sync_uuid = 'sale-voided'");
  auto events = build();
  EXPECT_EQ(types_of(events),
            (std::vector<std::string>{"settings_upsert", "category_upsert", "user_upsert", "product_upsert",
                                      "register_closed", "register_opened", "sale_completed", "layaway_created",
                                      "expense_upsert"}));
}

TEST_F(InitialEvents, DamagedRowsAndSettingsFailTheBuild) {
  struct Case {
    const char* name;
    const char* damage;
    const char* error;
  };
  // The indexes count columns from zero: 2 is created_at in the category query and 4 is qty in the
  // layaway query.
  const Case kCases[] = {
      {"category date", "UPDATE categories SET created_at = X'35'", "Invalid column type at index: 2"},
      {"settings row", "DELETE FROM store_settings", "Query returned no rows"},
      {"layaway qty", "INSERT INTO layaways (customer_name, customer_phone, variant_id, qty, total_usd, paid_usd, "
                      "status, created_at) VALUES ('A', '', 1, 5000000000, 1, 0, 'active', 't')",
       "Invalid column type at index: 4"},
  };
  exec("PRAGMA foreign_keys = OFF");  // not inside a savepoint: it would be ignored there
  for (const auto& c : kCases) {
    // Each damage is rolled back before the next case, so every case starts from the unharmed
    // store.
    exec("SAVEPOINT damage");
    exec(c.damage);
    auto events = build_initial_events(store());
    ASSERT_FALSE(events) << c.name;
    EXPECT_EQ(events.error(), c.error) << c.name;
    exec("ROLLBACK TO damage");
    exec("RELEASE damage");
  }
}

// The fixed clock makes even the build time equal, so only the fresh uuids may differ between the
// two builds.
TEST_F(InitialEvents, TwoBuildsDifferOnlyInTheirEventUuids) {
  seed_store();
  auto first = build();
  auto second = build();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_NE(first[i].event_uuid, second[i].event_uuid);
    EXPECT_EQ(first[i].event_type, second[i].event_type);
    EXPECT_EQ(first[i].payload, second[i].payload);
    EXPECT_EQ(first[i].created_at, second[i].created_at);
  }
  // The keys come out sorted, so created_at leads the dumped envelope.
  EXPECT_EQ(envelope_json(first[0]).dump().substr(0, 14), R"({"created_at":)");
}

}  // namespace
}  // namespace carbunex
