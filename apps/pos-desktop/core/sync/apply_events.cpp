#include "sync/apply_events.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>

#include "base/text.h"
#include "db/sync_state.h"
#include "sync/set_aside_events.h"

namespace carbunex {

namespace {

// ---- payload members by kind; a member of another kind counts as missing ----

const Json* member(const Json& p, std::string_view key) {
  if (!p.is_object()) return nullptr;
  auto it = p.find(key);
  return it == p.end() ? nullptr : &*it;
}

std::optional<std::string> opt_text(const Json& p, std::string_view key) {
  const Json* v = member(p, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}
std::string text(const Json& p, std::string_view key, std::string_view def) {
  auto v = opt_text(p, key);
  return v ? std::move(*v) : std::string(def);
}
std::optional<double> opt_number(const Json& p, std::string_view key) {
  const Json* v = member(p, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}
double number(const Json& p, std::string_view key, double def) { return opt_number(p, key).value_or(def); }
// An integer that fits 64 bits, kept as the 32-bit value the columns hold.
std::optional<std::int64_t> opt_whole(const Json& p, std::string_view key) {
  const Json* v = member(p, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(u));
  }
  if (v->is_number_integer()) return static_cast<std::int32_t>(v->get<std::int64_t>());
  return std::nullopt;
}
std::int64_t whole(const Json& p, std::string_view key, std::int64_t def) { return opt_whole(p, key).value_or(def); }
bool flag(const Json& p, std::string_view key, bool def) {
  const Json* v = member(p, key);
  if (v == nullptr || !v->is_boolean()) return def;
  return v->get<bool>();
}
const Json* list(const Json& p, std::string_view key) {
  const Json* v = member(p, key);
  return (v != nullptr && v->is_array()) ? v : nullptr;
}

bool blank(std::string_view s) { return trim_text(s).empty(); }

// The tables a sync_uuid names a row of; each with its own fixed SQL.
enum class Table { users, products, product_variants, cash_registers, sales, cashea_receivables, layaways };
const char* find_sql(Table t) {
  switch (t) {
    case Table::users: return "SELECT id FROM users WHERE sync_uuid = ?1";
    case Table::products: return "SELECT id FROM products WHERE sync_uuid = ?1";
    case Table::product_variants: return "SELECT id FROM product_variants WHERE sync_uuid = ?1";
    case Table::cash_registers: return "SELECT id FROM cash_registers WHERE sync_uuid = ?1";
    case Table::sales: return "SELECT id FROM sales WHERE sync_uuid = ?1";
    case Table::cashea_receivables: return "SELECT id FROM cashea_receivables WHERE sync_uuid = ?1";
    case Table::layaways: return "SELECT id FROM layaways WHERE sync_uuid = ?1";
  }
  return "";
}

}  // namespace

struct PulledEventApplier::Impl {
  const Connection& conn;
  std::string branch_code;
  std::unordered_map<const char*, Statement> cache;
  std::optional<SeededOwner> seeded_owner;

  Impl(const Connection& c, std::string b) : conn(c), branch_code(std::move(b)) {}

  // The statement of one of this file's SQL literals, prepared once.
  Outcome<Statement*> stmt(const char* sql) {
    auto it = cache.find(sql);
    if (it == cache.end()) {
      auto st = conn.prepare(sql);
      if (!st) return fail(st.error());
      it = cache.emplace(sql, std::move(*st)).first;
    }
    it->second.reset();
    return &it->second;
  }

  Done run(const char* sql, const std::vector<SqlParam>& params) {
    auto st = stmt(sql);
    if (!st) return fail(st.error());
    if (auto b = (*st)->bind_all(params); !b) return fail(b.error());
    auto r = (*st)->step();
    (*st)->reset();
    if (!r) return fail(r.error());
    return {};
  }

  // The first column of the first row, as an id; nothing when no row or on failure.
  std::optional<std::int64_t> first_id(const char* sql, const std::vector<SqlParam>& params) {
    auto st = stmt(sql);
    if (!st) return std::nullopt;
    if (!(*st)->bind_all(params)) return std::nullopt;
    auto r = (*st)->step();
    std::optional<std::int64_t> out;
    if (r && *r && !(*st)->is_null(0)) out = (*st)->get_int(0);
    (*st)->reset();
    return out;
  }

  std::optional<std::int64_t> find(Table t, const std::optional<std::string>& uuid) {
    if (!uuid || blank(*uuid)) return std::nullopt;
    return first_id(find_sql(t), {*uuid});
  }

  std::int64_t fallback_user_id() {
    return first_id("SELECT id FROM users ORDER BY CASE WHEN role = 'owner' THEN 0 ELSE 1 END, id ASC LIMIT 1", {})
        .value_or(1);
  }
  std::int64_t user_or_fallback(const Json& p, std::string_view key) {
    if (auto id = find(Table::users, opt_text(p, key))) return *id;
    return fallback_user_id();
  }

  Done settings_upsert(const PulledCloudEvent& e) {
    const Json& p = e.payload;
    return run(
        "UPDATE store_settings SET store_name=?1, rif=?2, phone=?3, address=?4, bcv_rate=?5, bcv_updated_at=?6, "
        "enable_cashea=?7, enable_binance=?8, enable_dual_price=?9, dual_price_rule=?10, binance_rate_factor=?11, "
        "enable_igtf=?12, igtf_percent=?13, cashea_default_mdr_pct=?14, auto_show_receipt=?15, updated_at=?16 "
        "WHERE id = 1",
        {text(p, "store_name", "Mi Tienda CARBUNEX"), text(p, "rif", ""), text(p, "phone", ""),
         text(p, "address", ""), number(p, "bcv_rate", 45.0), text(p, "bcv_updated_at", e.created_at),
         flag(p, "enable_cashea", true), flag(p, "enable_binance", true), flag(p, "enable_dual_price", true),
         text(p, "dual_price_rule", "all_foreign"), number(p, "binance_rate_factor", 1.0),
         flag(p, "enable_igtf", false), number(p, "igtf_percent", 3.0), number(p, "cashea_default_mdr_pct", 6.0),
         flag(p, "auto_show_receipt", false), text(p, "updated_at", e.created_at)});
  }

  Done category_upsert(const PulledCloudEvent& e) {
    const Json& p = e.payload;
    std::string uuid = text(p, "sync_uuid", "");
    std::string name = trim_text(text(p, "name", ""));
    if (name.empty()) return {};
    auto id = first_id("SELECT id FROM categories WHERE sync_uuid = ?1 OR lower(name) = lower(?2) LIMIT 1",
                       {uuid, name});
    if (id) return run("UPDATE categories SET sync_uuid = ?1, name = ?2 WHERE id = ?3", {uuid, name, *id});
    return run("INSERT INTO categories (sync_uuid, name, created_at) VALUES (?1, ?2, ?3)",
               {uuid, name, text(p, "created_at", e.created_at)});
  }

  Done category_delete(const PulledCloudEvent& e) {
    const Json& p = e.payload;
    (void)run("DELETE FROM categories WHERE sync_uuid = ?1 OR lower(name) = lower(?2)",
              {text(p, "sync_uuid", ""), text(p, "name", "")});
    return {};
  }

  Done user_upsert(const PulledCloudEvent& e, bool first_join) {
    const Json& p = e.payload;
    auto uuid = opt_text(p, "sync_uuid");
    if (!uuid || uuid->empty()) return {};
    std::string full_name = text(p, "full_name", "Usuario");
    std::string role = text(p, "role", "cashier");
    std::string pin_hash = text(p, "pin_hash", "");
    bool must_change = flag(p, "must_change_pin", false);
    double commission = number(p, "commission_pct", 0.0);
    bool active = flag(p, "active", true);
    if (auto id = find(Table::users, uuid)) {
      return run(
          "UPDATE users SET full_name=?1, role=?2, pin_hash=?3, must_change_pin=?4, commission_pct=?5, active=?6 "
          "WHERE id=?7",
          {full_name, role, pin_hash, must_change, commission, active, *id});
    }
    if (role == "owner" && seeded_owner) {
      // The owner this installation was seeded with before it joined: it
      // becomes the store's owner once, and only while it is still the
      // seeded one, so a store with two owners keeps both.
      if (seeded_owner->id > 0) {
        auto r = run(
            "UPDATE users SET sync_uuid=?1, full_name=?2, pin_hash=?3, must_change_pin=?4, commission_pct=?5, "
            "active=?6 WHERE id=?7 AND role = 'owner' AND COALESCE(sync_uuid, '') = ?8",
            {*uuid, full_name, pin_hash, must_change, commission, active, seeded_owner->id, seeded_owner->sync_uuid});
        if (!r) return r;
        if (sqlite3_changes(conn.raw()) > 0) return {};
      }
    } else if (first_join && role == "owner") {
      if (auto owner = first_id("SELECT id FROM users WHERE role = 'owner' ORDER BY id ASC LIMIT 1", {})) {
        return run(
            "UPDATE users SET sync_uuid=?1, full_name=?2, pin_hash=?3, must_change_pin=?4, commission_pct=?5, "
            "active=?6 WHERE id=?7",
            {*uuid, full_name, pin_hash, must_change, commission, active, *owner});
      }
    }
    return run(
        "INSERT INTO users (sync_uuid, full_name, role, pin_hash, must_change_pin, commission_pct, active, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        {*uuid, full_name, role, pin_hash, must_change, commission, active, text(p, "created_at", e.created_at)});
  }

  Done product_upsert(const PulledCloudEvent& e) {
    const Json& p = e.payload;
    auto uuid = opt_text(p, "sync_uuid");
    if (!uuid || uuid->empty()) return {};
    std::string name = text(p, "name", "Producto");
    std::string category = text(p, "category", "General");
    std::string created_at = text(p, "created_at", e.created_at);
    (void)run("INSERT OR IGNORE INTO categories (sync_uuid, name, created_at) VALUES (?1, ?2, ?3)",
              {new_uuid_v4(), category, created_at});
    std::vector<SqlParam> values = {name,
                                    category,
                                    text(p, "brand", ""),
                                    number(p, "cost_usd", 0.0),
                                    number(p, "price_list1_usd", 1.0),
                                    sql_opt(opt_number(p, "price_list2_usd")),
                                    text(p, "wholesale_mode", "none"),
                                    sql_opt(opt_whole(p, "wholesale_min_qty")),
                                    sql_opt(opt_number(p, "wholesale_price1_usd")),
                                    sql_opt(opt_number(p, "wholesale_price2_usd")),
                                    flag(p, "active", true)};
    std::int64_t product_id = 0;
    if (auto id = find(Table::products, uuid)) {
      product_id = *id;
      values.emplace_back(product_id);  // built in place: a moved temporary variant trips a false -Wmaybe-uninitialized in g++ 12
      auto r = run(
          "UPDATE products SET name=?1, category=?2, brand=?3, cost_usd=?4, price_list1_usd=?5, price_list2_usd=?6, "
          "wholesale_mode=?7, wholesale_min_qty=?8, wholesale_price1_usd=?9, wholesale_price2_usd=?10, active=?11 "
          "WHERE id=?12",
          values);
      if (!r) return r;
    } else {
      values.insert(values.begin(), *uuid);
      values.push_back(created_at);
      auto r = run(
          "INSERT INTO products (sync_uuid, name, category, brand, cost_usd, price_list1_usd, price_list2_usd, "
          "wholesale_mode, wholesale_min_qty, wholesale_price1_usd, wholesale_price2_usd, active, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
          values);
      if (!r) return r;
      product_id = conn.last_insert_rowid();
    }
    const Json* variants = list(p, "variants");
    if (variants == nullptr) return {};
    for (const Json& v : *variants) {
      auto vuuid = opt_text(v, "sync_uuid");
      if (!vuuid || vuuid->empty()) continue;
      std::string sku = text(v, "sku", "SKU");
      std::optional<std::string> barcode = opt_text(v, "barcode");
      if (barcode && blank(*barcode)) barcode.reset();
      std::string size = text(v, "size", "Única");
      std::string color = text(v, "color", "Estándar");
      std::int64_t min_stock = whole(v, "min_stock", 2);
      auto id = find(Table::product_variants, vuuid);
      if (!id) id = first_id("SELECT id FROM product_variants WHERE sku = ?1", {sku});
      Done r;
      if (id) {
        r = run("UPDATE product_variants SET sync_uuid=?1, sku=?2, barcode=?3, size=?4, color=?5, min_stock=?6 "
                "WHERE id=?7",
                {*vuuid, sku, sql_opt(barcode), size, color, min_stock, *id});
      } else {
        r = run("INSERT INTO product_variants (sync_uuid, product_id, sku, barcode, size, color, stock, min_stock) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                {*vuuid, product_id, sku, sql_opt(barcode), size, color, whole(v, "stock", 0), min_stock});
      }
      if (!r) return r;
    }
    return {};
  }

  Done stock_adjust(const PulledCloudEvent& e) {
    const Json& p = e.payload;
    auto variant = find(Table::product_variants, opt_text(p, "variant_uuid"));
    if (!variant) return {};
    // A stock adjustment carries no record of its own to look up: its event
    // uuid is remembered, so receiving it again writes no second kardex row.
    if (!e.event_uuid.empty()) {
      auto seen = stock_adjust_seen(conn, e.event_uuid);
      if (!seen) return fail(seen.error());
      if (*seen) return {};
    }
    std::int64_t delta = whole(p, "qty_delta", 0);
    (void)run("UPDATE product_variants SET stock = MAX(0, stock + ?1) WHERE id = ?2", {delta, *variant});
    (void)run(
        "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {*variant, text(p, "movement_type", "adjustment"), delta, text(p, "note", "Sync"),
         user_or_fallback(p, "user_uuid"), text(p, "created_at", e.created_at)});
    return {};
  }

  Done register_opened(const PulledCloudEvent& e) {
    const Json& p = e.payload;
    auto uuid = opt_text(p, "sync_uuid");
    if (!uuid || uuid->empty()) return {};
    if (auto id = find(Table::cash_registers, uuid)) {
      // Sent again when the terminal that holds the open shift was renamed
      // (it joined or created a store under another name).
      auto name = opt_text(p, "terminal_name");
      if (!name || trim_text(*name).empty()) return {};
      return run("UPDATE cash_registers SET terminal_name = ?1 WHERE id = ?2 AND status = 'open'", {*name, *id});
    }
    return run(
        "INSERT INTO cash_registers (sync_uuid, origin_device_id, branch_code, terminal_name, opened_by, opened_at, "
        "opening_usd, opening_bs, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'open')",
        {*uuid, text(p, "origin_device_id", e.device_id), branch_code, text(p, "terminal_name", e.terminal_name),
         user_or_fallback(p, "opened_by_uuid"), text(p, "opened_at", e.created_at), number(p, "opening_usd", 0.0),
         number(p, "opening_bs", 0.0)});
  }

  Done register_closed(const PulledCloudEvent& e) {
    const Json& p = e.payload;
    auto id = find(Table::cash_registers, opt_text(p, "sync_uuid"));
    if (!id) return {};
    return run(
        "UPDATE cash_registers SET closed_by=?1, closed_at=?2, declared_cash_usd=?3, declared_cash_bs=?4, "
        "declared_pago_movil_bs=?5, declared_punto_bs=?6, declared_binance_usd=?7, declared_cashea_usd=?8, "
        "expected_cash_usd=?9, expected_cash_bs=?10, expected_pago_movil_bs=?11, expected_punto_bs=?12, "
        "expected_binance_usd=?13, expected_cashea_usd=?14, close_notes=?15, status='closed' WHERE id=?16",
        {user_or_fallback(p, "closed_by_uuid"), text(p, "closed_at", e.created_at),
         number(p, "declared_cash_usd", 0.0), number(p, "declared_cash_bs", 0.0),
         number(p, "declared_pago_movil_bs", 0.0), number(p, "declared_punto_bs", 0.0),
         number(p, "declared_binance_usd", 0.0), number(p, "declared_cashea_usd", 0.0),
         number(p, "expected_cash_usd", 0.0), number(p, "expected_cash_bs", 0.0),
         number(p, "expected_pago_movil_bs", 0.0), number(p, "expected_punto_bs", 0.0),
         number(p, "expected_binance_usd", 0.0), number(p, "expected_cashea_usd", 0.0),
         text(p, "close_notes", ""), *id});
  }

  Done sale_completed(const PulledCloudEvent& e) {
    const Json& p = e.payload;
    auto uuid = opt_text(p, "sync_uuid");
    if (!uuid || uuid->empty() || find(Table::sales, uuid)) return {};
    auto register_id = find(Table::cash_registers, opt_text(p, "register_uuid"));
    if (!register_id) register_id = first_id("SELECT id FROM cash_registers ORDER BY id DESC LIMIT 1", {});
    if (!register_id) return {};
    std::int64_t cashier = user_or_fallback(p, "cashier_uuid");
    std::optional<std::int64_t> seller = find(Table::users, opt_text(p, "seller_uuid"));
    std::string ticket = text(p, "ticket_number", "CBX-SYNC");
    if (first_id("SELECT COUNT(*) FROM sales WHERE ticket_number = ?1", {ticket}).value_or(0) != 0) {
      ticket += "-" + uuid->substr(0, 6);
    }
    auto r = run(
        "INSERT INTO sales (sync_uuid, origin_device_id, branch_code, ticket_number, cash_register_id, terminal_name, "
        "cashier_id, seller_id, customer_name, customer_doc, tariff_applied, bcv_rate_applied, subtotal_list1_usd, "
        "discount_usd, igtf_usd, total_usd, total_bs, change_given_usd, change_given_bs, change_method_bs, status, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
        "?20, ?21, ?22)",
        {*uuid, text(p, "origin_device_id", e.device_id), branch_code, ticket, *register_id,
         text(p, "terminal_name", e.terminal_name), cashier, sql_opt(seller),
         text(p, "customer_name", "Cliente General"), text(p, "customer_doc", ""),
         text(p, "tariff_applied", "list1_bcv"), number(p, "bcv_rate_applied", 45.0),
         number(p, "subtotal_list1_usd", 0.0), number(p, "discount_usd", 0.0), number(p, "igtf_usd", 0.0),
         number(p, "total_usd", 0.0), number(p, "total_bs", 0.0), number(p, "change_given_usd", 0.0),
         number(p, "change_given_bs", 0.0), text(p, "change_method_bs", ""), text(p, "status", "completed"),
         text(p, "created_at", e.created_at)});
    if (!r) return r;
    std::int64_t sale_id = conn.last_insert_rowid();
    if (const Json* items = list(p, "items")) {
      for (const Json& it : *items) {
        auto variant = find(Table::product_variants, opt_text(it, "variant_uuid"));
        if (!variant) continue;
        std::int64_t qty = whole(it, "qty", 1);
        auto ins = run(
            "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, "
            "line_total_usd) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            {sale_id, *variant, text(it, "product_name", "Producto"), text(it, "size", "Única"),
             text(it, "color", "Estándar"), qty, number(it, "unit_price_usd", 0.0), number(it, "line_total_usd", 0.0)});
        if (!ins) return ins;
        (void)run("UPDATE product_variants SET stock = MAX(0, stock - ?1) WHERE id = ?2", {qty, *variant});
      }
    }
    if (const Json* payments = list(p, "payments")) {
      for (const Json& pay : *payments) {
        auto ins = run(
            "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, reference_code, "
            "note_serial, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            {sale_id, text(pay, "method", "efectivo_usd"), text(pay, "currency", "USD"),
             number(pay, "amount_original", 0.0), number(pay, "amount_usd_eq", 0.0), text(pay, "reference_code", ""),
             text(pay, "note_serial", ""), text(pay, "created_at", e.created_at)});
        if (!ins) return ins;
      }
    }
    if (const Json* cashea = member(p, "cashea"); cashea != nullptr && cashea->is_object()) {
      auto cuuid = opt_text(*cashea, "sync_uuid");
      if (cuuid && !cuuid->empty()) {
        const Json& c = *cashea;
        auto ins = run(
            "INSERT INTO cashea_receivables (sync_uuid, sale_id, order_ref, financed_usd, mdr_percent, "
            "expected_net_usd, status, settled_at, settlement_note, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            {*cuuid, sale_id, text(c, "order_ref", ""), number(c, "financed_usd", 0.0), number(c, "mdr_percent", 6.0),
             number(c, "expected_net_usd", 0.0), text(c, "status", "pending"), sql_opt(opt_text(c, "settled_at")),
             text(c, "settlement_note", ""), text(c, "created_at", e.created_at)});
        if (!ins) return ins;
      }
    }
    return {};
  }

  Done sale_voided(const PulledCloudEvent& e) {
    auto id = find(Table::sales, opt_text(e.payload, "sale_uuid"));
    if (!id) return {};
    auto st = stmt("SELECT status FROM sales WHERE id = ?1");
    if (!st || !(*st)->bind_all({*id})) return {};
    auto row = (*st)->step();
    if (!row || !*row) return {};
    std::string status = (*st)->get_text(0);
    (*st)->reset();
    if (status == "voided") return {};
    return run("UPDATE sales SET status = 'voided' WHERE id = ?1", {*id});
  }

  Done cashea_settled(const PulledCloudEvent& e) {
    const Json& p = e.payload;
    auto id = find(Table::cashea_receivables, opt_text(p, "cashea_uuid"));
    if (!id) return {};
    return run("UPDATE cashea_receivables SET status = 'settled', settled_at = ?1, settlement_note = ?2 WHERE id = ?3",
               {text(p, "settled_at", e.created_at), text(p, "settlement_note", ""), *id});
  }

  Done layaway_created(const PulledCloudEvent& e) {
    const Json& p = e.payload;
    auto uuid = opt_text(p, "sync_uuid");
    if (!uuid || uuid->empty() || find(Table::layaways, uuid)) return {};
    auto variant = find(Table::product_variants, opt_text(p, "variant_uuid"));
    if (!variant) return {};
    return run(
        "INSERT INTO layaways (sync_uuid, customer_name, customer_phone, variant_id, qty, total_usd, paid_usd, status, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        {*uuid, text(p, "customer_name", "Cliente"), text(p, "customer_phone", ""), *variant, whole(p, "qty", 1),
         number(p, "total_usd", 0.0), number(p, "paid_usd", 0.0), text(p, "status", "active"),
         text(p, "created_at", e.created_at)});
  }

  Done layaway_payment(const PulledCloudEvent& e) {
    const Json& p = e.payload;
    auto id = find(Table::layaways, opt_text(p, "layaway_uuid"));
    if (!id) return {};
    return run("UPDATE layaways SET paid_usd = ?1, status = ?2 WHERE id = ?3",
               {number(p, "paid_usd", 0.0), text(p, "status", "active"), *id});
  }

  Done expense_upsert(const PulledCloudEvent& e) {
    const Json& p = e.payload;
    auto uuid = opt_text(p, "sync_uuid");
    if (!uuid || uuid->empty()) return {};
    if (first_id("SELECT id FROM business_expenses WHERE sync_uuid = ?1", {*uuid})) return {};
    return run(
        "INSERT INTO business_expenses (sync_uuid, branch_code, cash_register_id, category, description, currency, "
        "amount_original, amount_usd, amount_bs, bcv_rate_used, payment_method, deduct_from_register, expense_date, "
        "user_id, notes, created_at) VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
        {*uuid, text(p, "branch_code", "SUC-01"), text(p, "category", "Otros"),
         text(p, "description", "Gasto sincronizado"), text(p, "currency", "USD"), number(p, "amount_original", 0.0),
         number(p, "amount_usd", 0.0), number(p, "amount_bs", 0.0), number(p, "bcv_rate_used", 1.0),
         text(p, "payment_method", "efectivo_usd"), flag(p, "deduct_from_register", false),
         text(p, "expense_date", ""), fallback_user_id(), text(p, "notes", ""), text(p, "created_at", e.created_at)});
  }

  Done expense_delete(const PulledCloudEvent& e) {
    auto uuid = opt_text(e.payload, "sync_uuid");
    if (!uuid || uuid->empty()) return {};
    return run("DELETE FROM business_expenses WHERE sync_uuid = ?1", {*uuid});
  }
};

PulledEventApplier::PulledEventApplier(const Connection& conn, std::string local_branch_code)
    : impl_(std::make_unique<Impl>(conn, std::move(local_branch_code))) {}
PulledEventApplier::~PulledEventApplier() = default;

void PulledEventApplier::replace_seeded_owner(SeededOwner owner) { impl_->seeded_owner = std::move(owner); }

Done PulledEventApplier::apply(const PulledCloudEvent& e, bool first_join) {
  Impl& a = *impl_;
  const std::string& t = e.event_type;
  if (t == "settings_upsert") return a.settings_upsert(e);
  if (t == "category_upsert") return a.category_upsert(e);
  if (t == "category_delete") return a.category_delete(e);
  if (t == "user_upsert") return a.user_upsert(e, first_join);
  if (t == "product_upsert") return a.product_upsert(e);
  if (t == "stock_adjust") return a.stock_adjust(e);
  if (t == "register_opened") return a.register_opened(e);
  if (t == "register_closed") return a.register_closed(e);
  if (t == "sale_completed") return a.sale_completed(e);
  if (t == "sale_voided") return a.sale_voided(e);
  if (t == "cashea_settled") return a.cashea_settled(e);
  if (t == "layaway_created") return a.layaway_created(e);
  if (t == "layaway_payment") return a.layaway_payment(e);
  if (t == "expense_upsert") return a.expense_upsert(e);
  if (t == "expense_delete") return a.expense_delete(e);
  return {};
}

Done apply_pulled_event(const Connection& conn, const PulledCloudEvent& event, bool first_join) {
  PulledEventApplier applier(conn, local_branch_code(conn));
  return applier.apply(event, first_join);
}

}  // namespace carbunex
