// The store schema as a new database gets it: tables, column order,
// indexes and the constraints the rest of the program relies on.
#include "db/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/test_support.h"

namespace carbunex {
namespace {

using testing::query_column;
using testing::query_count;

// Joins with a comma and no spaces, so {"a","b"} gives "a,b" and an empty vector gives an empty
// string; the expected column and index lists below are written in that form.
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

std::string column_list(const Connection& conn, const std::string& table) {
  return joined(query_column(conn, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid"));
}

// Each test gets the store database from StoreDbTest with the initial batch and the migration
// steps already applied; rows refer to user 1, so that user must already exist for the foreign
// keys to pass.
class SchemaTest : public testing::StoreDbTest {
 protected:
  // A sale needs a register and a cashier; returns the sale id.
  std::int64_t insert_sale(const std::string& ticket, const std::string& tariff = "list1_bcv") {
    // Every call opens a fresh register, so each sale has a register of its own and no two calls
    // share one.
    EXPECT_TRUE(conn().execute("INSERT INTO cash_registers (opened_by, opened_at) VALUES (1, 'x')"));
    auto reg = conn().last_insert_rowid();
    // Only the columns without a default are given here; ?3 lets a caller try a tariff that the
    // CHECK on tariff_applied refuses.
    auto r = conn().execute(
        "INSERT INTO sales (ticket_number, cash_register_id, cashier_id, tariff_applied, bcv_rate_applied, "
        "subtotal_list1_usd, total_usd, total_bs, created_at) VALUES (?1, ?2, 1, ?3, 40, 10, 10, 400, 'x')",
        {ticket, reg, tariff});
    // A refused insert returns -1. The register inserted above is kept, so a failed call still
    // leaves one extra register.
    if (!r) return -1;
    return conn().last_insert_rowid();
  }
};

// One expected table: its name and its columns joined in cid order, comparable with column_list's
// output.
struct TableColumns {
  const char* table;
  const char* columns;
};

// Columns in the order a database created today has them; later steps only
// ever append, so an upgraded file ends with the same order.
const TableColumns kTables[] = {
    {"store_settings",
     "id,store_name,rif,phone,address,bcv_rate,bcv_updated_at,enable_cashea,enable_binance,enable_dual_price,"
     "dual_price_rule,binance_rate_factor,enable_igtf,igtf_percent,cashea_default_mdr_pct,printer_name,"
     "paper_width_mm,updated_at,auto_show_receipt"},
    {"users", "id,full_name,role,pin_hash,must_change_pin,commission_pct,active,created_at,sync_uuid"},
    {"products",
     "id,name,category,brand,cost_usd,price_list1_usd,price_list2_usd,active,created_at,wholesale_mode,"
     "wholesale_min_qty,wholesale_price1_usd,wholesale_price2_usd,sync_uuid"},
    {"product_variants", "id,product_id,sku,barcode,size,color,stock,min_stock,sync_uuid"},
    {"inventory_movements", "id,variant_id,movement_type,qty_delta,note,user_id,created_at"},
    {"cash_registers",
     "id,opened_by,opened_at,opening_usd,opening_bs,closed_by,closed_at,declared_cash_usd,declared_cash_bs,"
     "declared_pago_movil_bs,declared_punto_bs,declared_binance_usd,declared_cashea_usd,expected_cash_usd,"
     "expected_cash_bs,expected_pago_movil_bs,expected_punto_bs,expected_binance_usd,expected_cashea_usd,"
     "close_notes,status,terminal_name,sync_uuid,origin_device_id,branch_code,layaway_cash_usd,layaway_cash_bs,"
     "layaway_pago_movil_bs,layaway_punto_bs,layaway_binance_usd"},
    {"sales",
     "id,ticket_number,cash_register_id,cashier_id,seller_id,customer_name,customer_doc,tariff_applied,"
     "bcv_rate_applied,subtotal_list1_usd,discount_usd,igtf_usd,total_usd,total_bs,change_given_usd,"
     "change_given_bs,change_method_bs,status,created_at,terminal_name,sync_uuid,origin_device_id,branch_code,"
     "request_uuid"},
    {"sale_items", "id,sale_id,variant_id,product_name,size,color,qty,unit_price_usd,line_total_usd"},
    {"sale_payments",
     "id,sale_id,method,currency,amount_original,amount_usd_eq,reference_code,note_serial,created_at"},
    {"cashea_receivables",
     "id,sale_id,order_ref,financed_usd,mdr_percent,expected_net_usd,status,settled_at,settlement_note,"
     "created_at,sync_uuid"},
    {"layaways", "id,customer_name,customer_phone,variant_id,qty,total_usd,paid_usd,status,created_at,sync_uuid"},
    {"layaway_payments",
     "id,layaway_id,method,currency,amount_original,amount_usd_eq,reference_code,cashier_id,created_at,"
     "cash_register_id"},
    {"exchange_returns",
     "id,original_sale_id,returned_variant_id,new_variant_id,qty,price_diff_usd,note,processed_by,created_at"},
    {"app_audit_log", "id,user_id,action,details,created_at"},
    {"categories", "id,name,created_at,sync_uuid"},
    {"sync_outbox", "id,event_uuid,event_type,payload_json,created_at,synced_at"},
    {"sync_meta", "key,value"},
    {"branches", "id,branch_uuid,code,name,city,address,is_local,sync_secret,last_import_at,created_at"},
    {"branch_stocks",
     "branch_id,variant_uuid,product_name,category,sku,size,color,price_list1_usd,stock,updated_at"},
    {"business_expenses",
     "id,sync_uuid,branch_code,cash_register_id,category,description,currency,amount_original,amount_usd,"
     "amount_bs,bcv_rate_used,payment_method,deduct_from_register,expense_date,user_id,notes,created_at"},
    {"sync_apply_failures", "event_uuid,event_type,server_seq,event_json,failures,last_error,set_aside,updated_at"},
    {"sync_applied_adjustments", "event_uuid"},
};

// The table list is sorted to match the ORDER BY name query. Names starting with sqlite_ (such as
// sqlite_sequence, which AUTOINCREMENT creates) are left out, so exactly the 22 entries of kTables
// must be present, no more and no fewer.
TEST_F(SchemaTest, NewDatabaseHasTheTwentyTwoTablesWithColumnsInOrder) {
  std::vector<std::string> expected;
  for (const auto& t : kTables) expected.push_back(t.table);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(query_column(conn(),
                         "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                         "ORDER BY name"),
            expected);
  // The streamed table name tells which table's order differs when a column is inserted rather
  // than appended.
  for (const auto& t : kTables) EXPECT_EQ(column_list(conn(), t.table), t.columns) << t.table;
}

// Each index becomes name|table|unique flag|key columns. Automatic indexes that UNIQUE and PRIMARY
// KEY constraints create are named sqlite_autoindex_* and are filtered out, so only the indexes
// made by CREATE INDEX are compared.
TEST_F(SchemaTest, NewDatabaseHasTheNamedIndexes) {
  // name, table, unique, columns
  const std::vector<std::string> expected = {
      "idx_business_expenses_date|business_expenses|0|expense_date",
      "idx_business_expenses_reg|business_expenses|0|cash_register_id",
      "idx_cash_registers_terminal_status|cash_registers|0|terminal_name,status",
      "idx_cashea_sync_uuid|cashea_receivables|1|sync_uuid",
      "idx_categories_sync_uuid|categories|1|sync_uuid",
      "idx_layaway_payments_register|layaway_payments|0|cash_register_id",
      "idx_layaways_sync_uuid|layaways|1|sync_uuid",
      "idx_payments_ref|sale_payments|0|method,reference_code,created_at",
      "idx_products_sync_uuid|products|1|sync_uuid",
      "idx_registers_branch|cash_registers|0|branch_code,status",
      "idx_registers_sync_uuid|cash_registers|1|sync_uuid",
      "idx_sale_items_sale_cost|sale_items|0|sale_id,id,variant_id,qty",
      "idx_sale_payments_sale_amounts|sale_payments|0|sale_id,id,method,amount_original,amount_usd_eq",
      "idx_sales_branch|sales|0|branch_code,created_at",
      "idx_sales_created_at|sales|0|created_at",
      "idx_sales_period_totals|sales|0|created_at,status,seller_id,total_usd,total_bs",
      "idx_sales_register_status|sales|0|cash_register_id,status",
      "idx_sales_request_uuid|sales|1|request_uuid",
      "idx_sales_sync_uuid|sales|1|sync_uuid",
      "idx_sales_terminal|sales|0|terminal_name",
      "idx_sync_outbox_pending|sync_outbox|0|id",
      "idx_users_sync_uuid|users|1|sync_uuid",
      "idx_variants_barcode|product_variants|0|barcode",
      "idx_variants_product|product_variants|0|product_id",
      "idx_variants_sync_uuid|product_variants|1|sync_uuid",
  };
  auto names = query_column(conn(),
                            "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' "
                            "ORDER BY name");
  std::vector<std::string> described;
  for (const auto& name : names) {
    std::string table = query_column(conn(), "SELECT tbl_name FROM sqlite_master WHERE name = '" + name + "'")[0];
    // The unique column is quoted because UNIQUE is an SQL keyword; a partial unique index such as
    // idx_sales_request_uuid still reports 1.
    std::string unique = query_column(
        conn(), "SELECT \"unique\" FROM pragma_index_list('" + table + "') WHERE name = '" + name + "'")[0];
    // Ordering by seqno gives the key columns in declared order, which matters for the wide
    // covering indexes whose column order is what the reports rely on.
    std::string cols = joined(query_column(conn(), "SELECT name FROM pragma_index_info('" + name + "') ORDER BY seqno"));
    described.push_back(name + "|" + table + "|" + unique + "|" + cols);
  }
  EXPECT_EQ(described, expected);
}

// The concatenation shows how the defaults are stored: cost_usd is a REAL, so 0 prints as "0.0",
// and the two IS NULL tests print 1 each, giving "11" at the end.
TEST_F(SchemaTest, ColumnDefaultsFillAMinimalRow) {
  ASSERT_TRUE(conn().execute("INSERT INTO products (name, price_list1_usd, created_at) VALUES ('Franela', 10, 'x')"));
  auto pid = conn().last_insert_rowid();
  ASSERT_TRUE(conn().execute("INSERT INTO product_variants (product_id, sku) VALUES (?1, 'SKU-1')", {pid}));
  EXPECT_EQ(query_column(conn(),
                         "SELECT category || '|' || brand || '|' || cost_usd || '|' || active || '|' || "
                         "wholesale_mode || '|' || (price_list2_usd IS NULL) || (wholesale_min_qty IS NULL) FROM products"),
            std::vector<std::string>{"General||0.0|1|none|11"});
  EXPECT_EQ(query_column(conn(), "SELECT size || '|' || color || '|' || stock || '|' || min_stock FROM product_variants"),
            std::vector<std::string>{"Unica|Unico|0|2"});
  // The layaway_* columns and the terminal, branch and origin columns come from later ALTER steps;
  // their defaults must fill rows that are inserted without naming them.
  ASSERT_TRUE(conn().execute("INSERT INTO cash_registers (opened_by, opened_at) VALUES (1, 'x')"));
  EXPECT_EQ(query_column(conn(), "SELECT status || '|' || terminal_name || '|' || branch_code || '|' || "
                                 "origin_device_id || '|' || close_notes FROM cash_registers"),
            std::vector<std::string>{"open|Caja Principal|SUC-01||"});
  EXPECT_EQ(query_column(conn(), "SELECT layaway_cash_usd || '|' || layaway_cash_bs || '|' || layaway_pago_movil_bs "
                                 "|| '|' || layaway_punto_bs || '|' || layaway_binance_usd FROM cash_registers"),
            std::vector<std::string>{"0.0|0.0|0.0|0.0|0.0"});
}

// Each statement must fail through a constraint. The settings row fails CHECK (id = 1), the role
// and the statuses fail their IN lists, the variant fails its foreign key, and the user delete
// fails because app_audit_log refers to that user with no ON DELETE action.
TEST_F(SchemaTest, ConstraintsRefuseWhatTheProgramMustNeverStore) {
  struct Case {
    const char* name;
    const char* sql;
  };
  // The category case passes only while the database already holds that name in another case;
  // COLLATE NOCASE makes the UNIQUE check on name ignore case.
  const Case refused[] = {
      {"second settings row", "INSERT INTO store_settings (id, bcv_updated_at, updated_at) VALUES (2, 'x', 'x')"},
      {"category differing only in case", "INSERT INTO categories (name, created_at) VALUES ('ropa', 'x')"},
      {"unknown role", "INSERT INTO users (full_name, role, pin_hash, created_at) VALUES ('a', 'admin', 'h', 'x')"},
      {"unknown wholesale mode",
       "INSERT INTO products (name, price_list1_usd, created_at, wholesale_mode) VALUES ('a', 1, 'x', 'bulk')"},
      {"register status", "INSERT INTO cash_registers (opened_by, opened_at, status) VALUES (1, 'x', 'paused')"},
      {"variant of a missing product", "INSERT INTO product_variants (product_id, sku) VALUES (999, 'S-9')"},
      {"deleting a user referred to by the audit log", "DELETE FROM users WHERE id = 1"},
  };
  // This audit row is what makes the final DELETE of user 1 a foreign-key violation instead of a
  // plain delete.
  ASSERT_TRUE(conn().execute("INSERT INTO app_audit_log (user_id, action, details, created_at) VALUES (1, 'A', '', 'x')"));
  for (const auto& c : refused) EXPECT_FALSE(conn().execute(c.sql)) << c.name;
}

TEST_F(SchemaTest, BarcodesMayBothBeMissingButNeverRepeat) {
  ASSERT_TRUE(conn().execute("INSERT INTO products (name, price_list1_usd, created_at) VALUES ('a', 1, 'x')"));
  // Two rows without a barcode are accepted because a UNIQUE column treats each NULL as distinct,
  // so only repeated non-null barcodes collide.
  ASSERT_TRUE(conn().execute("INSERT INTO product_variants (product_id, sku) VALUES (1, 'A'), (1, 'B')"));
  ASSERT_TRUE(conn().execute("INSERT INTO product_variants (product_id, sku, barcode) VALUES (1, 'C', '779')"));
  auto dup = conn().execute("INSERT INTO product_variants (product_id, sku, barcode) VALUES (1, 'D', '779')");
  ASSERT_FALSE(dup);
  // The exact message is checked, so callers that match on this text depend on it.
  EXPECT_EQ(dup.error(), "UNIQUE constraint failed: product_variants.barcode");
}

TEST_F(SchemaTest, SalePaymentMethodsAreCheckedButExpenseMethodsAreFree) {
  auto sale = insert_sale("T-1");
  ASSERT_GT(sale, 0);
  // 'all_foreign' is a dual_price_rule value, not one of the two tariff_applied values, so the
  // CHECK refuses the sale.
  EXPECT_LT(insert_sale("T-2", "all_foreign"), 0);
  const char* payment =
      "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, created_at) "
      "VALUES (?1, ?2, 'USD', 1, 1, 'x')";
  EXPECT_TRUE(conn().execute(payment, {sale, std::string("cashea_financiado")}));
  EXPECT_FALSE(conn().execute(payment, {sale, std::string("zelle")}));
  // business_expenses.payment_method has no CHECK, so an expense may use a method that
  // sale_payments refuses.
  EXPECT_TRUE(conn().execute(
      "INSERT INTO business_expenses (sync_uuid, category, description, amount_original, amount_usd, amount_bs, "
      "bcv_rate_used, payment_method, expense_date, user_id, created_at) "
      "VALUES ('u1', 'c', 'd', 1, 1, 40, 40, 'zelle', '2025-01-01', 1, 'x')"));
}

TEST_F(SchemaTest, DeletingASaleRemovesItsLinesButNotAReferencedVariant) {
  ASSERT_TRUE(conn().execute("INSERT INTO products (name, price_list1_usd, created_at) VALUES ('a', 1, 'x')"));
  ASSERT_TRUE(conn().execute("INSERT INTO product_variants (product_id, sku) VALUES (1, 'A')"));
  auto sale = insert_sale("T-1");
  ASSERT_TRUE(conn().execute(
      "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, "
      "line_total_usd) VALUES (?1, 1, 'a', 'M', 'Rojo', 1, 1, 1)",
      {sale}));
  // Deleting the product would cascade to variant 1, but sale_items refers to that variant with no
  // cascade, so the whole delete fails.
  EXPECT_FALSE(conn().execute("DELETE FROM products WHERE id = 1"));
  // sale_items uses ON DELETE CASCADE on sale_id, so this removes the line, and after that the
  // product delete and its cascade to variants go through.
  EXPECT_TRUE(conn().execute("DELETE FROM sales WHERE id = ?1", {sale}));
  EXPECT_EQ(query_count(conn(), "SELECT COUNT(*) FROM sale_items"), 0);
  EXPECT_TRUE(conn().execute("DELETE FROM products WHERE id = 1"));
  EXPECT_EQ(query_count(conn(), "SELECT COUNT(*) FROM product_variants"), 0);
}

TEST(SchemaSteps, EveryProbedStepAddsItsProbeColumn) {
  // A probe that its own step never creates would re-run the step on every
  // start and fail with "duplicate column".
  for (const auto& step : schema::migration_steps()) {
    // Steps without a probe run on every start and are written as IF NOT EXISTS batches, so there
    // is nothing to check for them.
    if (step.probe_table.empty()) continue;
    // The trailing space stops a column name from matching the start of a longer one, so for
    // example probe "branch_code" cannot be satisfied by an added "branch_code_x".
    std::string add = "ALTER TABLE " + std::string(step.probe_table) + " ADD COLUMN " + std::string(step.probe_column) + " ";
    EXPECT_NE(step.sql.find(add), std::string_view::npos) << step.name;
  }
}

// A request id names one sale at most; sales without one are not limited.
TEST_F(SchemaTest, ASaleRequestIdIsUniqueWhenPresent) {
  auto first = insert_sale("T-1");
  auto second = insert_sale("T-2");
  auto third = insert_sale("T-3");
  // Checking only the last id is enough, since a failed earlier insert would also leave first or
  // second at -1 and the UPDATEs below would then not match the rows expected.
  ASSERT_GT(third, 0);
  const char* set = "UPDATE sales SET request_uuid = ?1 WHERE id = ?2";
  EXPECT_TRUE(conn().execute(set, {std::string("r-1"), first}));
  // The partial index WHERE request_uuid IS NOT NULL applies only to rows that carry an id, so
  // this second "r-1" collides while the null rows are not limited at all.
  auto dup = conn().execute(set, {std::string("r-1"), second});
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error(), "UNIQUE constraint failed: sales.request_uuid");
  EXPECT_TRUE(conn().execute(set, {std::string("r-2"), second}));
  // first holds r-1, second holds r-2 and third was never set, so exactly one row stays null.
  EXPECT_EQ(query_count(conn(), "SELECT COUNT(*) FROM sales WHERE request_uuid IS NULL"), 1);
}

}  // namespace
}  // namespace carbunex
