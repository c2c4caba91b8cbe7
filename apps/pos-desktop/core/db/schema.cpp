#include "db/schema.h"

#include <array>

namespace carbunex::schema {

// Column order matters: backups and sync payloads name columns, and a file
// created today must look exactly like an old file after its migrations, so
// later columns are only ever appended by the steps below.
const std::string_view kInitialBatch = R"SQL(
PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS store_settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  store_name TEXT NOT NULL DEFAULT 'Mi Tienda CARBUNEX',
  rif TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT 'Barinas, Venezuela',
  bcv_rate REAL NOT NULL DEFAULT 45.0,
  bcv_updated_at TEXT NOT NULL,
  enable_cashea INTEGER NOT NULL DEFAULT 1,
  enable_binance INTEGER NOT NULL DEFAULT 1,
  enable_dual_price INTEGER NOT NULL DEFAULT 1,
  dual_price_rule TEXT NOT NULL DEFAULT 'all_foreign',
  binance_rate_factor REAL NOT NULL DEFAULT 1.0,
  enable_igtf INTEGER NOT NULL DEFAULT 0,
  igtf_percent REAL NOT NULL DEFAULT 3.0,
  cashea_default_mdr_pct REAL NOT NULL DEFAULT 6.0,
  printer_name TEXT NOT NULL DEFAULT '',
  paper_width_mm INTEGER NOT NULL DEFAULT 80,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  full_name TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('owner', 'supervisor', 'cashier', 'seller')),
  pin_hash TEXT NOT NULL,
  must_change_pin INTEGER NOT NULL DEFAULT 0,
  commission_pct REAL NOT NULL DEFAULT 0.0,
  active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS products (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  category TEXT NOT NULL DEFAULT 'General',
  brand TEXT NOT NULL DEFAULT '',
  cost_usd REAL NOT NULL DEFAULT 0.0,
  price_list1_usd REAL NOT NULL,
  price_list2_usd REAL,
  active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS product_variants (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE CASCADE,
  sku TEXT NOT NULL UNIQUE,
  barcode TEXT UNIQUE,
  size TEXT NOT NULL DEFAULT 'Unica',
  color TEXT NOT NULL DEFAULT 'Unico',
  stock INTEGER NOT NULL DEFAULT 0,
  min_stock INTEGER NOT NULL DEFAULT 2
);

CREATE INDEX IF NOT EXISTS idx_variants_barcode ON product_variants(barcode);
CREATE INDEX IF NOT EXISTS idx_variants_product ON product_variants(product_id);

CREATE TABLE IF NOT EXISTS inventory_movements (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  variant_id INTEGER NOT NULL REFERENCES product_variants(id),
  movement_type TEXT NOT NULL,
  qty_delta INTEGER NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  user_id INTEGER NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS cash_registers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  opened_by INTEGER NOT NULL REFERENCES users(id),
  opened_at TEXT NOT NULL,
  opening_usd REAL NOT NULL DEFAULT 0.0,
  opening_bs REAL NOT NULL DEFAULT 0.0,
  closed_by INTEGER REFERENCES users(id),
  closed_at TEXT,
  declared_cash_usd REAL,
  declared_cash_bs REAL,
  declared_pago_movil_bs REAL,
  declared_punto_bs REAL,
  declared_binance_usd REAL,
  declared_cashea_usd REAL,
  expected_cash_usd REAL,
  expected_cash_bs REAL,
  expected_pago_movil_bs REAL,
  expected_punto_bs REAL,
  expected_binance_usd REAL,
  expected_cashea_usd REAL,
  close_notes TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'closed'))
);

CREATE TABLE IF NOT EXISTS sales (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ticket_number TEXT NOT NULL UNIQUE,
  cash_register_id INTEGER NOT NULL REFERENCES cash_registers(id),
  cashier_id INTEGER NOT NULL REFERENCES users(id),
  seller_id INTEGER REFERENCES users(id),
  customer_name TEXT NOT NULL DEFAULT 'Cliente General',
  customer_doc TEXT NOT NULL DEFAULT '',
  tariff_applied TEXT NOT NULL CHECK (tariff_applied IN ('list1_bcv', 'list2_foreign')),
  bcv_rate_applied REAL NOT NULL,
  subtotal_list1_usd REAL NOT NULL,
  discount_usd REAL NOT NULL DEFAULT 0.0,
  igtf_usd REAL NOT NULL DEFAULT 0.0,
  total_usd REAL NOT NULL,
  total_bs REAL NOT NULL,
  change_given_usd REAL NOT NULL DEFAULT 0.0,
  change_given_bs REAL NOT NULL DEFAULT 0.0,
  change_method_bs TEXT NOT NULL DEFAULT '' CHECK (change_method_bs IN ('', 'efectivo_bs', 'pago_movil')),
  status TEXT NOT NULL DEFAULT 'completed' CHECK (status IN ('completed', 'voided')),
  created_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_sales_created_at ON sales(created_at);

CREATE TABLE IF NOT EXISTS sale_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sale_id INTEGER NOT NULL REFERENCES sales(id) ON DELETE CASCADE,
  variant_id INTEGER NOT NULL REFERENCES product_variants(id),
  product_name TEXT NOT NULL,
  size TEXT NOT NULL,
  color TEXT NOT NULL,
  qty INTEGER NOT NULL,
  unit_price_usd REAL NOT NULL,
  line_total_usd REAL NOT NULL
);

CREATE TABLE IF NOT EXISTS sale_payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sale_id INTEGER NOT NULL REFERENCES sales(id) ON DELETE CASCADE,
  method TEXT NOT NULL CHECK (method IN ('efectivo_usd', 'efectivo_bs', 'pago_movil', 'punto_venta', 'binance', 'cashea_financiado')),
  currency TEXT NOT NULL CHECK (currency IN ('USD', 'VES')),
  amount_original REAL NOT NULL,
  amount_usd_eq REAL NOT NULL,
  reference_code TEXT NOT NULL DEFAULT '',
  note_serial TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_payments_ref ON sale_payments(method, reference_code, created_at);

CREATE TABLE IF NOT EXISTS cashea_receivables (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sale_id INTEGER NOT NULL REFERENCES sales(id),
  order_ref TEXT NOT NULL,
  financed_usd REAL NOT NULL,
  mdr_percent REAL NOT NULL DEFAULT 6.0,
  expected_net_usd REAL NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'settled')),
  settled_at TEXT,
  settlement_note TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS layaways (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  customer_name TEXT NOT NULL,
  customer_phone TEXT NOT NULL DEFAULT '',
  variant_id INTEGER NOT NULL REFERENCES product_variants(id),
  qty INTEGER NOT NULL DEFAULT 1,
  total_usd REAL NOT NULL,
  paid_usd REAL NOT NULL DEFAULT 0.0,
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'completed', 'cancelled')),
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS layaway_payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  layaway_id INTEGER NOT NULL REFERENCES layaways(id) ON DELETE CASCADE,
  method TEXT NOT NULL,
  currency TEXT NOT NULL CHECK (currency IN ('USD', 'VES')),
  amount_original REAL NOT NULL,
  amount_usd_eq REAL NOT NULL,
  reference_code TEXT NOT NULL DEFAULT '',
  cashier_id INTEGER NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS exchange_returns (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  original_sale_id INTEGER NOT NULL REFERENCES sales(id),
  returned_variant_id INTEGER NOT NULL REFERENCES product_variants(id),
  new_variant_id INTEGER NOT NULL REFERENCES product_variants(id),
  qty INTEGER NOT NULL,
  price_diff_usd REAL NOT NULL DEFAULT 0.0,
  note TEXT NOT NULL DEFAULT '',
  processed_by INTEGER NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS app_audit_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER REFERENCES users(id),
  action TEXT NOT NULL,
  details TEXT NOT NULL,
  created_at TEXT NOT NULL
);
)SQL";

namespace {

constexpr std::string_view kWholesaleSql = R"SQL(
ALTER TABLE products ADD COLUMN wholesale_mode TEXT NOT NULL DEFAULT 'none' CHECK (wholesale_mode IN ('none', 'pack', 'unit'));
ALTER TABLE products ADD COLUMN wholesale_min_qty INTEGER;
ALTER TABLE products ADD COLUMN wholesale_price1_usd REAL;
ALTER TABLE products ADD COLUMN wholesale_price2_usd REAL;
)SQL";

constexpr std::string_view kCategoriesSql = R"SQL(
CREATE TABLE IF NOT EXISTS categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  created_at TEXT NOT NULL
);
)SQL";

constexpr std::string_view kMultiRegisterSql = R"SQL(
ALTER TABLE cash_registers ADD COLUMN terminal_name TEXT NOT NULL DEFAULT 'Caja Principal';
ALTER TABLE sales ADD COLUMN terminal_name TEXT NOT NULL DEFAULT 'Caja Principal';
CREATE INDEX IF NOT EXISTS idx_cash_registers_terminal_status ON cash_registers(terminal_name, status);
CREATE INDEX IF NOT EXISTS idx_sales_terminal ON sales(terminal_name);
)SQL";

constexpr std::string_view kCloudSyncSql = R"SQL(
ALTER TABLE users ADD COLUMN sync_uuid TEXT;
ALTER TABLE categories ADD COLUMN sync_uuid TEXT;
ALTER TABLE products ADD COLUMN sync_uuid TEXT;
ALTER TABLE product_variants ADD COLUMN sync_uuid TEXT;
ALTER TABLE cash_registers ADD COLUMN sync_uuid TEXT;
ALTER TABLE cash_registers ADD COLUMN origin_device_id TEXT NOT NULL DEFAULT '';
ALTER TABLE sales ADD COLUMN sync_uuid TEXT;
ALTER TABLE sales ADD COLUMN origin_device_id TEXT NOT NULL DEFAULT '';
ALTER TABLE cashea_receivables ADD COLUMN sync_uuid TEXT;
ALTER TABLE layaways ADD COLUMN sync_uuid TEXT;
CREATE UNIQUE INDEX IF NOT EXISTS idx_users_sync_uuid ON users(sync_uuid);
CREATE UNIQUE INDEX IF NOT EXISTS idx_categories_sync_uuid ON categories(sync_uuid);
CREATE UNIQUE INDEX IF NOT EXISTS idx_products_sync_uuid ON products(sync_uuid);
CREATE UNIQUE INDEX IF NOT EXISTS idx_variants_sync_uuid ON product_variants(sync_uuid);
CREATE UNIQUE INDEX IF NOT EXISTS idx_registers_sync_uuid ON cash_registers(sync_uuid);
CREATE UNIQUE INDEX IF NOT EXISTS idx_sales_sync_uuid ON sales(sync_uuid);
CREATE UNIQUE INDEX IF NOT EXISTS idx_cashea_sync_uuid ON cashea_receivables(sync_uuid);
CREATE UNIQUE INDEX IF NOT EXISTS idx_layaways_sync_uuid ON layaways(sync_uuid);
CREATE TABLE IF NOT EXISTS sync_outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  event_uuid TEXT NOT NULL UNIQUE,
  event_type TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  created_at TEXT NOT NULL,
  synced_at TEXT
);
CREATE TABLE IF NOT EXISTS sync_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)SQL";

constexpr std::string_view kReceiptSql = R"SQL(
ALTER TABLE store_settings ADD COLUMN auto_show_receipt INTEGER NOT NULL DEFAULT 0;
)SQL";

constexpr std::string_view kBranchesSql = R"SQL(
CREATE TABLE IF NOT EXISTS branches (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  branch_uuid TEXT NOT NULL UNIQUE,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  city TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  is_local INTEGER NOT NULL DEFAULT 0,
  sync_secret TEXT NOT NULL,
  last_import_at TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS branch_stocks (
  branch_id INTEGER NOT NULL REFERENCES branches(id) ON DELETE CASCADE,
  variant_uuid TEXT NOT NULL,
  product_name TEXT NOT NULL,
  category TEXT NOT NULL DEFAULT 'General',
  sku TEXT NOT NULL,
  size TEXT NOT NULL,
  color TEXT NOT NULL,
  price_list1_usd REAL NOT NULL DEFAULT 0.0,
  stock INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (branch_id, variant_uuid)
);
ALTER TABLE cash_registers ADD COLUMN branch_code TEXT NOT NULL DEFAULT 'SUC-01';
ALTER TABLE sales ADD COLUMN branch_code TEXT NOT NULL DEFAULT 'SUC-01';
CREATE INDEX IF NOT EXISTS idx_registers_branch ON cash_registers(branch_code, status);
CREATE INDEX IF NOT EXISTS idx_sales_branch ON sales(branch_code, created_at);
)SQL";

constexpr std::string_view kExpensesSql = R"SQL(
CREATE TABLE IF NOT EXISTS business_expenses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sync_uuid TEXT NOT NULL UNIQUE,
  branch_code TEXT NOT NULL DEFAULT 'SUC-01',
  cash_register_id INTEGER,
  category TEXT NOT NULL,
  description TEXT NOT NULL,
  currency TEXT NOT NULL DEFAULT 'USD',
  amount_original REAL NOT NULL,
  amount_usd REAL NOT NULL,
  amount_bs REAL NOT NULL,
  bcv_rate_used REAL NOT NULL,
  payment_method TEXT NOT NULL DEFAULT 'efectivo_usd',
  deduct_from_register INTEGER NOT NULL DEFAULT 0,
  expense_date TEXT NOT NULL,
  user_id INTEGER NOT NULL,
  notes TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_business_expenses_date ON business_expenses(expense_date);
CREATE INDEX IF NOT EXISTS idx_business_expenses_reg ON business_expenses(cash_register_id);
)SQL";

// Indexes of our own beyond the shared schema: sale lines, payments and a
// register's sales are read by sale and by register on every close, audit,
// analytics report and cost-of-goods sum, which would otherwise scan the
// whole table for each sale. The line and payment indexes also hold the
// columns the reports read, in id order within a sale, and the period
// totals hold what the expense and commission reports and the dashboard read
// of a period's sales, so a year of sales is read from the indexes alone
// instead of seeking every row. The first builds indexed the lines and
// payments by sale alone; the wider indexes replace those. Every statement
// is idempotent, so the step runs on each start and a store migrated before
// an index changed here gets the change too.
constexpr std::string_view kQueryIndexesSql = R"SQL(
DROP INDEX IF EXISTS idx_sale_items_sale;
DROP INDEX IF EXISTS idx_sale_payments_sale;
CREATE INDEX IF NOT EXISTS idx_sale_items_sale_cost ON sale_items(sale_id, id, variant_id, qty);
CREATE INDEX IF NOT EXISTS idx_sale_payments_sale_amounts
  ON sale_payments(sale_id, id, method, amount_original, amount_usd_eq);
CREATE INDEX IF NOT EXISTS idx_sales_register_status ON sales(cash_register_id, status);
CREATE INDEX IF NOT EXISTS idx_sales_period_totals ON sales(created_at, status, seller_id, total_usd, total_bs);
)SQL";

// The page's id of each cart, so a sale retried after a lost reply is
// stored once: unique among the sales that carry one, while older sales and
// callers without an id leave it null.
constexpr std::string_view kSaleRequestSql = R"SQL(
ALTER TABLE sales ADD COLUMN request_uuid TEXT;
CREATE UNIQUE INDEX IF NOT EXISTS idx_sales_request_uuid ON sales(request_uuid) WHERE request_uuid IS NOT NULL;
)SQL";

// The sync engine's bookkeeping of pulled events (the events that failed to
// apply, and the stock adjustments already written), and an index of the
// outbox's pending rows: without it every batch read and every "is anything
// left" check walks the rows already sent, which grows with the outbox.
// Idempotent, like the steps without a probe: a store that made these on
// its first sync round (earlier builds did) keeps them as they are.
constexpr std::string_view kSyncEngineSql = R"SQL(
CREATE TABLE IF NOT EXISTS sync_apply_failures (
  event_uuid TEXT PRIMARY KEY,
  event_type TEXT NOT NULL,
  server_seq INTEGER NOT NULL,
  event_json TEXT NOT NULL,
  failures INTEGER NOT NULL,
  last_error TEXT NOT NULL,
  set_aside INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sync_applied_adjustments (
  event_uuid TEXT PRIMARY KEY
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_sync_outbox_pending ON sync_outbox(id) WHERE synced_at IS NULL;
)SQL";

// Layaway payments count in the close of the shift they were taken in: a
// payment remembers the open register of its terminal (none when no shift
// was open, and none for every payment older than this step), and a closed
// shift keeps, per channel, how much of its expected amounts came from
// layaways, so its audit can show that part on every device that holds it.
constexpr std::string_view kLayawayRegisterSql = R"SQL(
ALTER TABLE layaway_payments ADD COLUMN cash_register_id INTEGER REFERENCES cash_registers(id);
ALTER TABLE cash_registers ADD COLUMN layaway_cash_usd REAL NOT NULL DEFAULT 0.0;
ALTER TABLE cash_registers ADD COLUMN layaway_cash_bs REAL NOT NULL DEFAULT 0.0;
ALTER TABLE cash_registers ADD COLUMN layaway_pago_movil_bs REAL NOT NULL DEFAULT 0.0;
ALTER TABLE cash_registers ADD COLUMN layaway_punto_bs REAL NOT NULL DEFAULT 0.0;
ALTER TABLE cash_registers ADD COLUMN layaway_binance_usd REAL NOT NULL DEFAULT 0.0;
CREATE INDEX IF NOT EXISTS idx_layaway_payments_register ON layaway_payments(cash_register_id);
)SQL";

constexpr std::array<MigrationStep, 11> kSteps{{
    {"mayorista", "products", "wholesale_mode", kWholesaleSql, "Error ejecutando migración mayorista: "},
    {"categorías", "", "", kCategoriesSql, "Error ejecutando migración de categorías: "},
    {"multi-caja", "cash_registers", "terminal_name", kMultiRegisterSql, "Error ejecutando migración multi-caja: "},
    {"cloud sync", "products", "sync_uuid", kCloudSyncSql, "Error ejecutando migración cloud sync: "},
    {"comprobante opcional", "store_settings", "auto_show_receipt", kReceiptSql,
     "Error ejecutando migración comprobante opcional: "},
    {"multi-sucursal", "sales", "branch_code", kBranchesSql, "Error ejecutando migración multi-sucursal: "},
    {"gastos", "", "", kExpensesSql, "Error ejecutando migración de gastos: "},
    {"índices de consulta", "", "", kQueryIndexesSql, "Error ejecutando migración de índices de consulta: "},
    {"pedido de venta", "sales", "request_uuid", kSaleRequestSql, "Error ejecutando migración de pedido de venta: "},
    {"motor de sincronización", "", "", kSyncEngineSql, "Error ejecutando migración del motor de sincronización: "},
    {"abonos en caja", "layaway_payments", "cash_register_id", kLayawayRegisterSql,
     "Error ejecutando migración de abonos en caja: "},
}};

constexpr std::array<std::string_view, 9> kSynchronisedTables{
    "users",    "categories",         "products", "product_variants",  "cash_registers",
    "sales",    "cashea_receivables", "layaways", "business_expenses",
};

}  // namespace

std::span<const MigrationStep> migration_steps() { return kSteps; }

std::span<const std::string_view> synchronised_tables() { return kSynchronisedTables; }

}  // namespace carbunex::schema
