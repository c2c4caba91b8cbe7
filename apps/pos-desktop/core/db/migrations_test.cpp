// Migrations and first-run seeding on real files: a new store, a store of
// this version, and hand-made older stores.
#include "db/migrations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/pin_hash.h"
#include "db/schema.h"
#include "db/sync_meta.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

using testing::query_column;
using testing::query_count;
using testing::ScopedEnv;
using testing::TempDir;

// Lowercase version-4 UUID text: the third group starts with 4 and the fourth with 8, 9, a or b.
// Uppercase letters or a missing hyphen fail the match.
const std::regex kUuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
// A UTC stamp with a +00:00 offset and either no fraction or exactly 3, 6 or 9 fractional digits.
// A trailing Z or a 2-digit fraction does not match.
const std::regex kUtcStamp(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$)");

// Every row of every table as text, NULL kept apart from 'NULL'.
std::string dump_database(const Connection& conn) {
  // Tests compare two dumps as whole strings, so one changed cell in any table, or one added or
  // removed row, makes them differ.
  std::string out;
  // Ordering tables by name makes two dumps of the same content come out byte-for-byte equal.
  for (const auto& table : query_column(conn, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    out += "## " + table + "\n";
    // A table without rowid is read in key order.
    const bool without_rowid =
        query_count(conn, "SELECT COUNT(*) FROM pragma_table_list WHERE name = '" + table + "' AND wr = 1") > 0;
    // The double quotes let a table whose name is an SQL keyword still be selected.
    auto st = conn.prepare("SELECT * FROM \"" + table + "\" ORDER BY " + (without_rowid ? "1" : "rowid"));
    EXPECT_TRUE(st) << table;
    // A statement that fails to prepare is recorded as a failure, and the dump goes on with the
    // next table.
    if (!st) continue;
    while (true) {
      auto row = st->step();
      EXPECT_TRUE(row) << table;
      // A falsy row is a step error, which the EXPECT records. A row that holds false means no
      // more rows. Either one ends this table.
      if (!row || !*row) break;
      // Each cell ends in a bar. The row (1, NULL) prints as '1'|<null>| and the text 'NULL'
      // prints as 'NULL'|, so the two can never compare equal.
      for (int c = 0; c < st->column_count(); ++c) out += (st->is_null(c) ? "<null>" : "'" + st->get_text(c) + "'") + "|";
      out += "\n";
    }
  }
  return out;
}

// Each test gets a fresh temporary directory, and LOCALAPPDATA points at it while the test runs.
class MigrationsTest : public ::testing::Test {
 protected:
  // raw() and open() must both reach this one file: the tests edit it by hand through raw() and
  // then reopen it through open_database_in.
  std::filesystem::path db_file() const { return dir_.path() / kStoreDbFileName; }

  // A direct connection to the store file, for building older stores by
  // hand and for looking at the result.
  Connection raw() {
    // Every call opens a separate connection. The tests close it by ending a block before open()
    // runs migrations on the same file.
    auto c = Connection::open(db_file().string());
    EXPECT_TRUE(c) << c.error();
    return std::move(*c);
  }

  // A store as the first version left it: only the initial tables.
  void make_initial_only_store(const std::string& rows_sql) {
    Connection c = raw();
    // The initial tables go in first, so the rows that follow can target them. An empty rows_sql
    // leaves just the bare tables.
    ASSERT_TRUE(c.exec(schema::kInitialBatch));
    if (!rows_sql.empty()) {
      ASSERT_TRUE(c.exec(rows_sql)) << c.last_error();
    }
  }

  std::unique_ptr<DbState> open() {
    // Opening runs the migrations and first-run seeding with the real clock.
    auto db = open_database_in(dir_.path(), system_clock());
    EXPECT_TRUE(db) << db.error();
    // nullptr on failure: the EXPECT above has already recorded the error, and callers then stop
    // with ASSERT_NE.
    return db ? std::move(*db) : nullptr;
  }

  TempDir dir_;
  // home_ is built from dir_'s path, which works because dir_ is declared above it and so is
  // constructed first.
  ScopedEnv home_{"LOCALAPPDATA", dir_.path().string()};
};

TEST_F(MigrationsTest, NewStoreIsSeeded) {
  // An empty directory, so this open creates the store file and seeds it.
  auto db = open();
  ASSERT_NE(db, nullptr);
  auto lock = db->lock();
  const Connection& c = lock->conn();

  // (bcv_updated_at = updated_at) yields 1 when both stamps are equal, which the 1 in the expected
  // text checks.
  auto settings = query_column(c, "SELECT store_name || '|' || bcv_rate || '|' || (bcv_updated_at = updated_at) "
                                  "|| '|' || auto_show_receipt FROM store_settings WHERE id = 1");
  EXPECT_EQ(settings, std::vector<std::string>{"Mi Tienda CARBUNEX|45.0|1|0"});
  // The owner's created_at below must equal this stamp, showing that the settings row and the
  // owner share one clock reading.
  std::string seeded_at = query_column(c, "SELECT updated_at FROM store_settings")[0];
  EXPECT_TRUE(std::regex_match(seeded_at, kUtcStamp)) << seeded_at;

  EXPECT_EQ(query_column(c, "SELECT full_name || '|' || role || '|' || must_change_pin || '|' || commission_pct || "
                            "'|' || active || '|' || (created_at = '" + seeded_at + "') FROM users"),
            std::vector<std::string>{"Dueño / Administrador|owner|1|0.0|1|1"});
  // The default PIN is stored hashed, never as its own text, and the hash still verifies against
  // it.
  std::string hash = query_column(c, "SELECT pin_hash FROM users")[0];
  EXPECT_NE(hash, "6318");
  EXPECT_TRUE(verify_pin_hash("6318", hash));

  EXPECT_EQ(query_column(c, "SELECT name FROM categories ORDER BY id"),
            (std::vector<std::string>{"General", "Ropa", "Calzado", "Accesorios"}));

  auto device = sync_meta_get(c, "device_id");
  ASSERT_TRUE(device);
  EXPECT_TRUE(std::regex_match(*device, kUuid));

  EXPECT_EQ(query_column(c, "SELECT code || '|' || name || '|' || is_local FROM branches"),
            std::vector<std::string>{"SUC-01|Mi Tienda CARBUNEX|1"});

  // After seeding, every row of every synchronised table has a non-empty sync_uuid.
  for (auto table : schema::synchronised_tables()) {
    EXPECT_EQ(query_count(c, "SELECT COUNT(*) FROM " + std::string(table) + " WHERE sync_uuid IS NULL OR sync_uuid = ''"), 0)
        << table;
  }
  // Both values are connection settings that opening the database must apply.
  EXPECT_EQ(query_count(c, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(query_column(c, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

TEST_F(MigrationsTest, FirstRunRowsCarryTheCallersTime) {
  // A fixed whole-hour instant has no sub-second part, so the stamps render with no fraction, as t
  // below does.
  FixedClock clock(std::chrono::sys_days{std::chrono::year{2027} / 3 / 4} + std::chrono::hours{5});
  auto db = open_database_in(dir_.path(), clock);
  ASSERT_TRUE(db) << db.error();
  auto lock = (*db)->lock();
  const Connection& c = lock->conn();
  const std::string t = "2027-03-04T05:00:00+00:00";
  EXPECT_EQ(query_column(c, "SELECT bcv_updated_at || '|' || updated_at FROM store_settings"),
            std::vector<std::string>{t + "|" + t});
  EXPECT_EQ(query_column(c, "SELECT created_at FROM users"), std::vector<std::string>{t});
  // DISTINCT folds the four seeded categories into one value, proving they all carry the same
  // stamp.
  EXPECT_EQ(query_column(c, "SELECT DISTINCT created_at FROM categories"), std::vector<std::string>{t});
  EXPECT_EQ(query_column(c, "SELECT created_at FROM branches"), std::vector<std::string>{t});
}

TEST_F(MigrationsTest, RunningAgainChangesNothing) {
  auto db = open();
  ASSERT_NE(db, nullptr);
  std::string before;
  {
    auto lock = db->lock();
    before = dump_database(lock->conn());
    // Migrating an up-to-date store must be a no-op: no new rows, and no fresh stamps or UUIDs.
    ASSERT_TRUE(migrate_database(lock->conn(), system_clock()));
    EXPECT_EQ(dump_database(lock->conn()), before);
  }
  // The block above has already released the lock. Resetting closes the store, so the next open
  // goes through the whole startup path on the same file.
  db.reset();
  auto again = open();
  ASSERT_NE(again, nullptr);
  auto lock = again->lock();
  EXPECT_EQ(dump_database(lock->conn()), before);
}

// A store from the first builds has its lines and payments indexed by sale
// alone; the next start replaces those indexes with the wider ones.
TEST_F(MigrationsTest, NarrowSaleIndexesGiveWayToTheWiderOnes) {
  // A current store is built first; the block below then reshapes it into the older form.
  ASSERT_NE(open(), nullptr);
  {
    Connection c = raw();
    ASSERT_TRUE(c.exec("DROP INDEX idx_sale_items_sale_cost; DROP INDEX idx_sale_payments_sale_amounts;"
                       "CREATE INDEX idx_sale_items_sale ON sale_items(sale_id);"
                       "CREATE INDEX idx_sale_payments_sale ON sale_payments(sale_id);"));
  }
  auto db = open();
  ASSERT_NE(db, nullptr);
  auto lock = db->lock();
  // The narrow indexes are gone, and only the wider ones plus idx_payments_ref remain.
  EXPECT_EQ(query_column(lock->conn(), "SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                       "tbl_name IN ('sale_items', 'sale_payments') ORDER BY name"),
            (std::vector<std::string>{"idx_payments_ref", "idx_sale_items_sale_cost", "idx_sale_payments_sale_amounts"}));
}

TEST_F(MigrationsTest, CategoriesComeFromProductsBeforeDefaults) {
  // 'Ropa' and '  rOPA ' are one category once trimmed and compared without regard to case. The
  // blank category gives none.
  make_initial_only_store(
      "INSERT INTO products (name, category, price_list1_usd, created_at) VALUES ('a', 'Ropa', 1, 't1');"
      "INSERT INTO products (name, category, price_list1_usd, created_at) VALUES ('b', '  rOPA ', 1, 't2');"
      "INSERT INTO products (name, category, price_list1_usd, created_at) VALUES ('c', '   ', 1, 't3');");
  auto db = open();
  ASSERT_NE(db, nullptr);
  auto lock = db->lock();
  auto names = query_column(lock->conn(), "SELECT name FROM categories");
  // Exactly one row: one name comes from products, and because a category was found the four
  // default categories are not added.
  ASSERT_EQ(names.size(), 1u);
  // Which spelling survives is not fixed, so either is accepted.
  EXPECT_TRUE(names[0] == "Ropa" || names[0] == "rOPA") << names[0];
}

TEST_F(MigrationsTest, OldProductsGainWholesaleColumnsAndKeepTheirValues) {
  make_initial_only_store(
      "INSERT INTO products (name, category, brand, cost_usd, price_list1_usd, price_list2_usd, active, created_at) "
      "VALUES ('Jean', 'Pantalones', 'Marca', 7.5, 20, 18, 0, '2023-05-01T10:00:00+00:00');");
  auto db = open();
  ASSERT_NE(db, nullptr);
  auto lock = db->lock();
  // The REAL price columns read back as 20.0 and 18.0. New rows default to wholesale_mode 'none',
  // and the three wholesale figures stay NULL.
  EXPECT_EQ(query_column(lock->conn(),
                         "SELECT name || '|' || category || '|' || brand || '|' || cost_usd || '|' || price_list1_usd "
                         "|| '|' || price_list2_usd || '|' || active || '|' || created_at || '|' || wholesale_mode || "
                         "'|' || (wholesale_min_qty IS NULL AND wholesale_price1_usd IS NULL AND "
                         "wholesale_price2_usd IS NULL) FROM products"),
            std::vector<std::string>{"Jean|Pantalones|Marca|7.5|20.0|18.0|0|2023-05-01T10:00:00+00:00|none|1"});
}

TEST_F(MigrationsTest, SettingsRowWithoutUsersKeepsItsValuesAndGetsTheOwner) {
  make_initial_only_store(
      "INSERT INTO store_settings (id, store_name, bcv_rate, bcv_updated_at, updated_at) "
      "VALUES (1, 'Boutique Ana', 52.5, '2024-01-01T00:00:00+00:00', '2024-01-02T00:00:00+00:00');");
  auto db = open();
  ASSERT_NE(db, nullptr);
  auto lock = db->lock();
  // The existing settings row keeps every value, including both of its stamps.
  EXPECT_EQ(query_column(lock->conn(), "SELECT store_name || '|' || bcv_rate || '|' || bcv_updated_at || '|' || "
                                       "updated_at FROM store_settings"),
            std::vector<std::string>{"Boutique Ana|52.5|2024-01-01T00:00:00+00:00|2024-01-02T00:00:00+00:00"});
  EXPECT_EQ(query_column(lock->conn(), "SELECT role FROM users"), std::vector<std::string>{"owner"});
  // The local branch takes the store's own name.
  EXPECT_EQ(query_column(lock->conn(), "SELECT name FROM branches"), std::vector<std::string>{"Boutique Ana"});
}

TEST_F(MigrationsTest, StoreWithOnlySellersGetsNoOwner) {
  // Even a single inactive seller is enough to stop the owner from being added.
  make_initial_only_store(
      "INSERT INTO users (full_name, role, pin_hash, active, created_at) VALUES ('Vendedora', 'seller', 'x', 0, 't');");
  auto db = open();
  ASSERT_NE(db, nullptr);
  auto lock = db->lock();
  EXPECT_EQ(query_column(lock->conn(), "SELECT role FROM users"), std::vector<std::string>{"seller"});
}

TEST_F(MigrationsTest, BackfillGivesEveryRowItsOwnUuidAndKeepsExistingOnes) {
  auto db = open();
  ASSERT_NE(db, nullptr);
  auto lock = db->lock();
  const Connection& c = lock->conn();
  // The owner's UUID from first-run seeding must survive the backfill unchanged.
  std::string owner_uuid = query_column(c, "SELECT sync_uuid FROM users WHERE id = 1")[0];
  // The unique index lets only one row hold the empty text; the rest are NULL.
  ASSERT_TRUE(c.exec("INSERT INTO users (full_name, role, pin_hash, created_at, sync_uuid) VALUES "
                     "('a', 'cashier', 'h', 't', ''), ('b', 'cashier', 'h', 't', NULL), ('c', 'seller', 'h', 't', NULL)"));
  // migrate_database runs directly on the locked connection, with the added rows in place.
  ASSERT_TRUE(migrate_database(c, system_clock()));
  auto uuids = query_column(c, "SELECT sync_uuid FROM users ORDER BY id");
  ASSERT_EQ(uuids.size(), 4u);
  EXPECT_EQ(uuids[0], owner_uuid);
  // Four distinct values out of four rows: both the '' row and the NULL rows got their own new
  // UUIDs.
  EXPECT_EQ(std::set<std::string>(uuids.begin(), uuids.end()).size(), 4u);
  for (const auto& u : uuids) EXPECT_TRUE(std::regex_match(u, kUuid)) << u;
}

TEST_F(MigrationsTest, InitialBatchFailureLeavesNothingBehind) {
  {
    Connection c = raw();
    // An odd older table that the initial batch cannot index.
    ASSERT_TRUE(c.exec("CREATE TABLE product_variants (id INTEGER PRIMARY KEY, sku TEXT)"));
  }
  auto db = open_database_in(dir_.path(), system_clock());
  ASSERT_FALSE(db);
  // The message is a fixed prefix followed by the SQLite error text.
  EXPECT_EQ(db.error(), "Error ejecutando migración inicial: no such column: barcode");
  Connection c = raw();
  // None of the batch's own tables remain: the initial batch is undone as a whole.
  EXPECT_EQ(query_count(c, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('store_settings', 'users', 'products')"),
            0);
}

TEST_F(MigrationsTest, StepThatFailsHalfWayIsUndoneAndRunsWholeOnTheNextStart) {
  // An interrupted upgrade left one of the cloud-sync columns behind.
  make_initial_only_store("ALTER TABLE layaways ADD COLUMN sync_uuid TEXT;");
  {
    auto db = open_database_in(dir_.path(), system_clock());
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "Error ejecutando migración cloud sync: duplicate column name: sync_uuid");
  }
  Connection c = raw();
  // Steps before it stay applied; none of its own columns do.
  EXPECT_EQ(query_count(c, "SELECT COUNT(*) FROM pragma_table_info('products') WHERE name = 'wholesale_mode'"), 1);
  EXPECT_EQ(query_count(c, "SELECT COUNT(*) FROM pragma_table_info('users') WHERE name = 'sync_uuid'"), 0);
  EXPECT_EQ(query_count(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sync_meta'"), 0);

  // With the stray column removed the step can run whole, and the next open must succeed.
  ASSERT_TRUE(c.exec("ALTER TABLE layaways DROP COLUMN sync_uuid"));
  auto db = open();
  ASSERT_NE(db, nullptr);
  auto lock = db->lock();
  // 22 user tables are the complete current schema; a step left out or only half run would change
  // this count.
  EXPECT_EQ(query_count(lock->conn(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
            22);
}

TEST_F(MigrationsTest, RunsInsideTheCallersTransaction) {
  Connection c = raw();
  // migrate_database must succeed while a caller's transaction is already open. Its seeds land
  // only when the caller commits.
  ASSERT_TRUE(c.exec("BEGIN"));
  ASSERT_TRUE(migrate_database(c, system_clock()));
  ASSERT_TRUE(c.exec("COMMIT"));
  EXPECT_EQ(query_count(c, "SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(query_count(c, "SELECT COUNT(*) FROM branches WHERE is_local = 1"), 1);
}

// A store of the version before sale request ids: its sales gain the column,
// empty, and the index that keeps a request id to one sale.
TEST_F(MigrationsTest, OlderSalesGainAnEmptyRequestId) {
  ASSERT_NE(open(), nullptr);
  {
    Connection c = raw();
    // The column and its index are removed, and then one register and one sale are inserted, so
    // the sale exists before the column does.
    ASSERT_TRUE(c.exec("DROP INDEX idx_sales_request_uuid; ALTER TABLE sales DROP COLUMN request_uuid;"
                       "INSERT INTO cash_registers (opened_by, opened_at) VALUES (1, 't');"
                       "INSERT INTO sales (ticket_number, cash_register_id, cashier_id, tariff_applied, "
                       "bcv_rate_applied, subtotal_list1_usd, total_usd, total_bs, created_at) "
                       "VALUES ('CBX-1', 1, 1, 'list1_bcv', 40, 10, 10, 400, 't')"))
        << c.last_error();
  }
  auto db = open();
  ASSERT_NE(db, nullptr);
  auto lock = db->lock();
  EXPECT_EQ(query_column(lock->conn(), "SELECT ticket_number || '|' || (request_uuid IS NULL) FROM sales"),
            std::vector<std::string>{"CBX-1|1"});
  // The index is unique only over non-NULL request ids, so the many older sales with NULL never
  // clash.
  EXPECT_EQ(query_column(lock->conn(), "SELECT sql FROM sqlite_master WHERE name = 'idx_sales_request_uuid'"),
            std::vector<std::string>{"CREATE UNIQUE INDEX idx_sales_request_uuid ON sales(request_uuid) WHERE "
                                     "request_uuid IS NOT NULL"});
}

// Earlier builds made the sync engine's tables and the outbox's pending
// index at the first sync round: a store that never synced gains them on
// the next start, and one that already has them keeps them with their rows.
TEST_F(MigrationsTest, SyncEngineTablesComeWithTheStoreAndKeepTheirRows) {
  const std::string listed =
      "SELECT name FROM sqlite_master WHERE name IN ('sync_apply_failures', 'sync_applied_adjustments', "
      "'idx_sync_outbox_pending') ORDER BY name";
  const std::vector<std::string> all = {"idx_sync_outbox_pending", "sync_applied_adjustments", "sync_apply_failures"};
  ASSERT_NE(open(), nullptr);
  {
    Connection c = raw();
    // The three objects are removed to copy a store that never ran a sync round.
    ASSERT_TRUE(c.exec("DROP INDEX idx_sync_outbox_pending; DROP TABLE sync_apply_failures;"
                       "DROP TABLE sync_applied_adjustments;"));
    EXPECT_TRUE(query_column(c, listed).empty());
  }
  {
    auto db = open();
    ASSERT_NE(db, nullptr);
    auto lock = db->lock();
    const Connection& c = lock->conn();
    EXPECT_EQ(query_column(c, listed), all);
    // Rows are added so the next open can show that the existing tables are kept, not rebuilt.
    ASSERT_TRUE(c.exec("INSERT INTO sync_applied_adjustments (event_uuid) VALUES ('ajuste-1');"
                       "INSERT INTO sync_apply_failures (event_uuid, event_type, server_seq, event_json, failures, "
                       "last_error, set_aside, updated_at) VALUES ('e-1', 'sale_completed', 7, '{}', 3, 'falla', 1, 't')"))
        << c.last_error();
  }
  auto db = open();
  ASSERT_NE(db, nullptr);
  auto lock = db->lock();
  EXPECT_EQ(query_column(lock->conn(), listed), all);
  EXPECT_EQ(query_column(lock->conn(), "SELECT event_uuid FROM sync_applied_adjustments"),
            std::vector<std::string>{"ajuste-1"});
  EXPECT_EQ(query_column(lock->conn(), "SELECT event_uuid || '|' || failures || '|' || set_aside FROM sync_apply_failures"),
            std::vector<std::string>{"e-1|3|1"});
}

// A store of the version before layaway payments counted in the close: its
// payments stay unassigned, so no shift's figures change, and its closed
// shifts read zero layaway money in every channel.
TEST_F(MigrationsTest, OlderLayawayPaymentsBelongToNoShift) {
  {
    Connection c = raw();
    ASSERT_TRUE(c.exec(schema::kInitialBatch));
    // Every step runs except the one whose probe column is cash_register_id, which leaves the
    // store one step behind.
    for (const auto& step : schema::migration_steps()) {
      if (step.probe_column == "cash_register_id") continue;
      ASSERT_TRUE(c.exec(step.sql)) << step.name << ": " << c.last_error();
    }
    // A closed register that expects 70 cash, plus one 20-dollar layaway payment taken before
    // payments were tied to a shift.
    ASSERT_TRUE(c.exec(
        "INSERT INTO users (id, full_name, role, pin_hash, created_at) VALUES (1, 'Dueña', 'owner', 'h', 't');"
        "INSERT INTO products (id, name, price_list1_usd, created_at) VALUES (1, 'Blusa', 30, 't');"
        "INSERT INTO product_variants (id, product_id, sku) VALUES (1, 1, 'B-1');"
        "INSERT INTO cash_registers (id, opened_by, opened_at, status, expected_cash_usd) "
        "VALUES (1, 1, 't', 'closed', 70);"
        "INSERT INTO layaways (id, customer_name, variant_id, total_usd, paid_usd, created_at) "
        "VALUES (1, 'Ana', 1, 30, 20, 't');"
        "INSERT INTO layaway_payments (layaway_id, method, currency, amount_original, amount_usd_eq, cashier_id, "
        "created_at) VALUES (1, 'efectivo_usd', 'USD', 20, 20, 1, 't')"))
        << c.last_error();
  }
  auto db = open();
  ASSERT_NE(db, nullptr);
  auto lock = db->lock();
  const Connection& c = lock->conn();
  // The old payment gets no register, so the closed shift's expected 70 stays as it was.
  EXPECT_EQ(query_column(c, "SELECT amount_original || '|' || (cash_register_id IS NULL) FROM layaway_payments"),
            std::vector<std::string>{"20.0|1"});
  EXPECT_EQ(query_column(c, "SELECT expected_cash_usd || '|' || layaway_cash_usd || '|' || layaway_cash_bs || '|' || "
                            "layaway_pago_movil_bs || '|' || layaway_punto_bs || '|' || layaway_binance_usd "
                            "FROM cash_registers"),
            std::vector<std::string>{"70.0|0.0|0.0|0.0|0.0|0.0"});
  // The register index arrives with the skipped step.
  EXPECT_EQ(query_count(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_layaway_payments_register'"), 1);
}

}  // namespace
}  // namespace carbunex
