/*
 * Turns events pulled from the cloud into rows of this database. apply() matches the event_type
 * string and hands the event to one handler on a private Impl. Each handler reads its payload with
 * read_sync_payload, finds rows by sync_uuid through find() and first_id(), and writes through
 * run(). All of these go through stmt(), which prepares each SQL literal once and keeps it for the
 * applier's lifetime. When a reference finds no row, the handler skips that event or that record;
 * user references instead fall back to an owner or user id. The seeded_owner set through
 * replace_seeded_owner only changes where an unknown owner in user_upsert is placed.
 */
#include "sync/apply_events.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "auth/user_lookups.h"
#include "base/text.h"
#include "db/sync_payloads.h"
#include "db/sync_state.h"
#include "settings/store_settings.h"
#include "sync/set_aside_events.h"

namespace carbunex {

namespace {

// A payload's members over their declared defaults (db/sync_payloads.h):
// a member missing or of another kind takes its default.

bool blank(std::string_view s) { return trim_text(s).empty(); }

// The tables a sync_uuid names a row of; each with its own fixed SQL.
enum class Table { users, products, product_variants, cash_registers, sales, cashea_receivables, layaways };
// Each case returns a fixed literal, so every call for a table yields the same pointer, and that
// pointer is what the statement cache keys on. A value outside the enum gives an empty string.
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

// All per-applier state lives here, so the public class exposes only apply() and
// replace_seeded_owner().
struct PulledEventApplier::Impl {
  // Held by reference: the connection must outlive the applier and every statement prepared on it.
  const Connection& conn;
  std::string branch_code;
  // Keyed by the literal's address, not its text. Two identical SQL strings written at different
  // places may therefore get separate entries.
  std::unordered_map<const char*, Statement> cache;
  // Empty unless replace_seeded_owner was called; user_upsert is the only reader.
  std::optional<SeededOwner> seeded_owner;

  Impl(const Connection& c, std::string b) : conn(c), branch_code(std::move(b)) {}

  // The statement of one of this file's SQL literals, prepared once.
  Outcome<Statement*> stmt(const char* sql) {
    auto it = cache.find(sql);
    if (it == cache.end()) {
      auto st = conn.prepare(sql);
      // On a prepare failure nothing is cached, so the next call with the same SQL tries again.
      if (!st) return fail(st.error());
      it = cache.emplace(sql, std::move(*st)).first;
    }
    // Reset before handing the statement out, so one a previous caller left mid-step starts clean.
    it->second.reset();
    return &it->second;
  }

  // Runs a single step and ignores any rows. It resets before checking the result, so the
  // statement is never left in progress, even on failure.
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

  // A missing uuid short-circuits without touching the database.
  std::optional<std::int64_t> find(Table t, const std::optional<std::string>& uuid) {
    if (!uuid) return std::nullopt;
    return find(t, *uuid);
  }
  std::optional<std::int64_t> find(Table t, const std::string& uuid) {
    // A uuid of only spaces counts as blank and never matches.
    if (blank(uuid)) return std::nullopt;
    return first_id(find_sql(t), {uuid});
  }

  std::int64_t fallback_user_id() {
    // Used when a referenced user is unknown; falls back to id 1 if no owner or other user is
    // found either.
    return first_owner_or_user_id(conn).value_or(1);
  }
  std::int64_t user_or_fallback(const std::optional<std::string>& uuid) {
    if (auto id = find(Table::users, uuid)) return *id;
    return fallback_user_id();
  }

  // The whole payload overwrites the settings row, stamped with the event's created_at rather than
  // the local clock.
  Done settings_upsert(const PulledCloudEvent& e) {
    auto p = read_sync_payload<SettingsUpsertPayload>(e.payload);
    return overwrite_store_settings(conn, p, e.created_at);
  }

  Done category_upsert(const PulledCloudEvent& e) {
    auto p = read_sync_payload<CategoryUpsertPayload>(e.payload);
    std::string name = trim_text(p.name);
    // A blank name skips the event entirely.
    if (name.empty()) return {};
    // Matching by uuid or by case-insensitive name lets a category created locally as "zapatos"
    // adopt an incoming "Zapatos" and its uuid, instead of becoming a second row.
    auto id = first_id("SELECT id FROM categories WHERE sync_uuid = ?1 OR lower(name) = lower(?2) LIMIT 1",
                       {p.sync_uuid, name});
    if (id) return run("UPDATE categories SET sync_uuid = ?1, name = ?2 WHERE id = ?3", {p.sync_uuid, name, *id});
    return run("INSERT INTO categories (sync_uuid, name, created_at) VALUES (?1, ?2, ?3)",
               {p.sync_uuid, name, p.created_at.value_or(e.created_at)});
  }

  // Removes rows matching either the uuid or the name, and reports success whatever the delete
  // did.
  Done category_delete(const PulledCloudEvent& e) {
    auto p = read_sync_payload<CategoryDeletePayload>(e.payload);
    (void)run("DELETE FROM categories WHERE sync_uuid = ?1 OR lower(name) = lower(?2)", {p.sync_uuid, p.name});
    return {};
  }

  Done user_upsert(const PulledCloudEvent& e, bool first_join) {
    auto p = read_sync_payload<UserUpsertPayload>(e.payload);
    if (p.sync_uuid.empty()) return {};
    const UserCopy copy{p.sync_uuid,    p.full_name,      p.role,   p.pin_hash,
                        p.must_change_pin, p.commission_pct, p.active, p.created_at.value_or(e.created_at)};
    // A known user is rewritten in place, so the owner rules below apply only to users not yet
    // present here.
    if (auto id = find(Table::users, copy.sync_uuid)) return update_user_from_copy(conn, *id, copy);
    // While seeded_owner is set, the first_join take-over in the else branch is never tried. If
    // the claim returns false, or the seeded id is not positive, the owner is inserted as a new
    // row.
    if (copy.role == "owner" && seeded_owner) {
      // The owner this installation was seeded with before it joined: it
      // becomes the store's owner once, and only while it is still the
      // seeded one, so a store with two owners keeps both.
      if (seeded_owner->id > 0) {
        auto claimed = claim_seeded_owner(conn, seeded_owner->id, seeded_owner->sync_uuid, copy);
        if (!claimed) return fail(claimed.error());
        if (*claimed) return {};
      }
    } else if (first_join && copy.role == "owner") {
      // On first join, without a seeded owner, an incoming owner takes over the existing first
      // owner's row rather than adding another owner.
      if (auto owner = first_owner_id(conn)) return take_over_owner(conn, *owner, copy);
    }
    // Reached for every unknown non-owner user, and for owners that no rule above placed.
    return insert_user_copy(conn, copy);
  }

  Done product_upsert(const PulledCloudEvent& e) {
    auto p = read_sync_payload<ProductUpsertPayload>(e.payload);
    if (p.sync_uuid.empty()) return {};
    std::optional<std::string> uuid = p.sync_uuid;
    std::string created_at = p.created_at.value_or(e.created_at);
    (void)run("INSERT OR IGNORE INTO categories (sync_uuid, name, created_at) VALUES (?1, ?2, ?3)",
              {new_uuid_v4(), p.category, created_at});
    // These eleven values bind as ?1 to ?11 in the UPDATE. The INSERT shifts them to ?2 to ?12.
    std::vector<SqlParam> values = {p.name,
                                    p.category,
                                    p.brand,
                                    p.cost_usd,
                                    p.price_list1_usd,
                                    sql_opt(p.price_list2_usd),
                                    p.wholesale_mode,
                                    sql_opt(p.wholesale_min_qty),
                                    sql_opt(p.wholesale_price1_usd),
                                    sql_opt(p.wholesale_price2_usd),
                                    p.active};
    std::int64_t product_id = 0;
    if (auto id = find(Table::products, uuid)) {
      product_id = *id;
      // Binds as ?12, the WHERE id of the UPDATE.
      values.emplace_back(product_id);  // built in place: a moved temporary variant trips a false -Wmaybe-uninitialized in g++ 12
      auto r = run(
          "UPDATE products SET name=?1, category=?2, brand=?3, cost_usd=?4, price_list1_usd=?5, price_list2_usd=?6, "
          "wholesale_mode=?7, wholesale_min_qty=?8, wholesale_price1_usd=?9, wholesale_price2_usd=?10, active=?11 "
          "WHERE id=?12",
          values);
      if (!r) return r;
    } else {
      // Prepending the uuid and appending created_at gives 13 values in the INSERT's column order,
      // ?1 to ?13.
      values.insert(values.begin(), *uuid);
      values.push_back(created_at);
      auto r = run(
          "INSERT INTO products (sync_uuid, name, category, brand, cost_usd, price_list1_usd, price_list2_usd, "
          "wholesale_mode, wholesale_min_qty, wholesale_price1_usd, wholesale_price2_usd, active, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
          values);
      if (!r) return r;
      // Read right after the insert, before any other write, so the variants below attach to this
      // product.
      product_id = conn.last_insert_rowid();
    }
    for (ProductVariantPayload& v : p.variants) {
      // Variants without a uuid are skipped, and the rest of the list is still applied.
      if (v.sync_uuid.empty()) continue;
      // A barcode of only spaces is stored as NULL instead of blank text.
      if (v.barcode && blank(*v.barcode)) v.barcode.reset();
      auto id = find(Table::product_variants, v.sync_uuid);
      // Falls back to the SKU, so a variant created locally with the same SKU is linked to the
      // incoming uuid rather than duplicated.
      if (!id) id = first_id("SELECT id FROM product_variants WHERE sku = ?1", {v.sku});
      Done r;
      if (id) {
        // The update leaves stock alone, keeping the local count. Only a newly inserted variant
        // takes the payload's stock.
        r = run("UPDATE product_variants SET sync_uuid=?1, sku=?2, barcode=?3, size=?4, color=?5, min_stock=?6 "
                "WHERE id=?7",
                {v.sync_uuid, v.sku, sql_opt(v.barcode), v.size, v.color, v.min_stock, *id});
      } else {
        r = run("INSERT INTO product_variants (sync_uuid, product_id, sku, barcode, size, color, stock, min_stock) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                {v.sync_uuid, product_id, v.sku, sql_opt(v.barcode), v.size, v.color, v.stock, v.min_stock});
      }
      if (!r) return r;
    }
    return {};
  }

  Done stock_adjust(const PulledCloudEvent& e) {
    auto p = read_sync_payload<StockAdjustEvent>(e.payload);
    auto variant = find(Table::product_variants, p.variant_uuid);
    // An unknown variant is skipped before the seen check, so its event uuid is not looked at or
    // remembered here.
    if (!variant) return {};
    // A stock adjustment carries no record of its own to look up: its event
    // uuid is remembered, so receiving it again writes no second kardex row.
    if (!e.event_uuid.empty()) {
      auto seen = stock_adjust_seen(conn, e.event_uuid);
      if (!seen) return fail(seen.error());
      if (*seen) return {};
    }
    const std::int64_t delta = p.qty_delta;
    (void)run("UPDATE product_variants SET stock = MAX(0, stock + ?1) WHERE id = ?2", {delta, *variant});
    (void)run(
        "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {*variant, p.movement_type, delta, p.note, user_or_fallback(p.user_uuid), p.created_at.value_or(e.created_at)});
    return {};
  }

  Done register_opened(const PulledCloudEvent& e) {
    auto p = read_sync_payload<RegisterOpenedPayload>(e.payload);
    if (p.sync_uuid.empty()) return {};
    if (auto id = find(Table::cash_registers, p.sync_uuid)) {
      // Sent again when the terminal that holds the open shift was renamed
      // (it joined or created a store under another name).
      const auto& name = p.terminal_name;
      if (!name || trim_text(*name).empty()) return {};
      // Only a register still open is renamed, and a missing or blank name changes nothing.
      return run("UPDATE cash_registers SET terminal_name = ?1 WHERE id = ?2 AND status = 'open'", {*name, *id});
    }
    // Missing device and terminal values come from the event envelope. branch_code is always this
    // installation's own, whatever branch sent the event.
    return run(
        "INSERT INTO cash_registers (sync_uuid, origin_device_id, branch_code, terminal_name, opened_by, opened_at, "
        "opening_usd, opening_bs, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'open')",
        {p.sync_uuid, p.origin_device_id.value_or(e.device_id), branch_code, p.terminal_name.value_or(e.terminal_name),
         user_or_fallback(p.opened_by_uuid), p.opened_at.value_or(e.created_at), p.opening_usd, p.opening_bs});
  }

  Done register_closed(const PulledCloudEvent& e) {
    auto p = read_sync_payload<RegisterClosedPayload>(e.payload);
    auto id = find(Table::cash_registers, p.sync_uuid);
    if (!id) return {};
    // Bind values follow placeholder order, which is why the register id sits sixteenth, between
    // the expected amounts and the layaway amounts.
    return run(
        "UPDATE cash_registers SET closed_by=?1, closed_at=?2, declared_cash_usd=?3, declared_cash_bs=?4, "
        "declared_pago_movil_bs=?5, declared_punto_bs=?6, declared_binance_usd=?7, declared_cashea_usd=?8, "
        "expected_cash_usd=?9, expected_cash_bs=?10, expected_pago_movil_bs=?11, expected_punto_bs=?12, "
        "expected_binance_usd=?13, expected_cashea_usd=?14, close_notes=?15, status='closed', "
        "layaway_cash_usd=?17, layaway_cash_bs=?18, layaway_pago_movil_bs=?19, layaway_punto_bs=?20, "
        "layaway_binance_usd=?21 WHERE id=?16",
        {user_or_fallback(p.closed_by_uuid), p.closed_at.value_or(e.created_at), p.declared_cash_usd,
         p.declared_cash_bs, p.declared_pago_movil_bs, p.declared_punto_bs, p.declared_binance_usd,
         p.declared_cashea_usd, p.expected_cash_usd, p.expected_cash_bs, p.expected_pago_movil_bs,
         p.expected_punto_bs, p.expected_binance_usd, p.expected_cashea_usd, p.close_notes, *id,
         p.layaway_cash_usd, p.layaway_cash_bs, p.layaway_pago_movil_bs, p.layaway_punto_bs,
         p.layaway_binance_usd});
  }

  Done sale_completed(const PulledCloudEvent& e) {
    auto p = read_sync_payload<SaleCompletedPayload>(e.payload);
    const std::string& uuid = p.sync_uuid;
    // A sale already present is skipped whole, so its stock is never deducted twice.
    if (uuid.empty() || find(Table::sales, uuid)) return {};
    auto register_id = find(Table::cash_registers, p.register_uuid);
    // An unknown register falls back to the highest register id. With no register at all, the sale
    // is dropped.
    if (!register_id) register_id = first_id("SELECT id FROM cash_registers ORDER BY id DESC LIMIT 1", {});
    if (!register_id) return {};
    std::int64_t cashier = user_or_fallback(p.cashier_uuid);
    std::optional<std::int64_t> seller = find(Table::users, p.seller_uuid);
    std::string ticket = p.ticket_number;
    // A clashing ticket number gets the first six characters of the uuid appended: "T-0007" with a
    // uuid starting "a1b2c3d4" becomes "T-0007-a1b2c3".
    if (first_id("SELECT COUNT(*) FROM sales WHERE ticket_number = ?1", {ticket}).value_or(0) != 0) {
      ticket += "-" + uuid.substr(0, 6);
    }
    auto r = run(
        "INSERT INTO sales (sync_uuid, origin_device_id, branch_code, ticket_number, cash_register_id, terminal_name, "
        "cashier_id, seller_id, customer_name, customer_doc, tariff_applied, bcv_rate_applied, subtotal_list1_usd, "
        "discount_usd, igtf_usd, total_usd, total_bs, change_given_usd, change_given_bs, change_method_bs, status, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
        "?20, ?21, ?22)",
        {uuid, p.origin_device_id.value_or(e.device_id), branch_code, ticket, *register_id,
         p.terminal_name.value_or(e.terminal_name), cashier, sql_opt(seller), p.customer_name, p.customer_doc,
         p.tariff_applied, p.bcv_rate_applied, p.subtotal_list1_usd, p.discount_usd, p.igtf_usd, p.total_usd,
         p.total_bs, p.change_given_usd, p.change_given_bs, p.change_method_bs, p.status,
         p.created_at.value_or(e.created_at)});
    if (!r) return r;
    std::int64_t sale_id = conn.last_insert_rowid();
    for (const SaleItemPayload& it : p.items) {
      auto variant = find(Table::product_variants, it.variant_uuid);
      // Items whose variant is unknown are left out of the sale. Each inserted item lowers stock,
      // clamped at zero.
      if (!variant) continue;
      auto ins = run(
          "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, "
          "line_total_usd) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
          {sale_id, *variant, it.product_name, it.size, it.color, it.qty, it.unit_price_usd, it.line_total_usd});
      if (!ins) return ins;
      (void)run("UPDATE product_variants SET stock = MAX(0, stock - ?1) WHERE id = ?2", {it.qty, *variant});
    }
    for (const SalePaymentPayload& pay : p.payments) {
      auto ins = run(
          "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, reference_code, "
          "note_serial, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
          {sale_id, pay.method, pay.currency, pay.amount_original, pay.amount_usd_eq, pay.reference_code,
           pay.note_serial, pay.created_at.value_or(e.created_at)});
      if (!ins) return ins;
    }
    // The receivable is written only when the sale carries a Cashea block that has a uuid.
    if (p.cashea && !p.cashea->sync_uuid.empty()) {
      const CasheaPayload& c = *p.cashea;
      auto ins = run(
          "INSERT INTO cashea_receivables (sync_uuid, sale_id, order_ref, financed_usd, mdr_percent, "
          "expected_net_usd, status, settled_at, settlement_note, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
          {c.sync_uuid, sale_id, c.order_ref, c.financed_usd, c.mdr_percent, c.expected_net_usd, c.status,
           sql_opt(c.settled_at), c.settlement_note, c.created_at.value_or(e.created_at)});
      if (!ins) return ins;
    }
    return {};
  }

  Done sale_voided(const PulledCloudEvent& e) {
    // A failed lookup, a missing row or a sale already voided all end in success with no write, so
    // repeating the event changes nothing.
    auto id = find(Table::sales, read_sync_payload<SaleVoidMarkPayload>(e.payload).sale_uuid);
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

  // An unknown receivable is skipped. A missing settled_at takes the event's created_at.
  Done cashea_settled(const PulledCloudEvent& e) {
    auto p = read_sync_payload<CasheaSettledPayload>(e.payload);
    auto id = find(Table::cashea_receivables, p.cashea_uuid);
    if (!id) return {};
    return run("UPDATE cashea_receivables SET status = 'settled', settled_at = ?1, settlement_note = ?2 WHERE id = ?3",
               {p.settled_at.value_or(e.created_at), p.settlement_note, *id});
  }

  Done layaway_created(const PulledCloudEvent& e) {
    auto p = read_sync_payload<LayawayCreatedEvent>(e.payload);
    // An existing layaway or an unknown variant skips the event.
    if (p.sync_uuid.empty() || find(Table::layaways, p.sync_uuid)) return {};
    auto variant = find(Table::product_variants, p.variant_uuid);
    if (!variant) return {};
    return run(
        "INSERT INTO layaways (sync_uuid, customer_name, customer_phone, variant_id, qty, total_usd, paid_usd, status, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        {p.sync_uuid, p.customer_name, p.customer_phone, *variant, std::int64_t{p.qty}, p.total_usd, p.paid_usd,
         p.status, p.created_at.value_or(e.created_at)});
  }

  Done layaway_payment(const PulledCloudEvent& e) {
    auto p = read_sync_payload<LayawayPaymentPayload>(e.payload);
    auto id = find(Table::layaways, p.layaway_uuid);
    if (!id) return {};
    // Sets paid_usd to the payload's total rather than adding to it, so applying the same payment
    // twice leaves the same amount.
    return run("UPDATE layaways SET paid_usd = ?1, status = ?2 WHERE id = ?3", {p.paid_usd, p.status, *id});
  }

  Done expense_upsert(const PulledCloudEvent& e) {
    auto p = read_sync_payload<ExpenseUpsertPayload>(e.payload);
    if (p.sync_uuid.empty()) return {};
    // An expense already present is left untouched.
    if (first_id("SELECT id FROM business_expenses WHERE sync_uuid = ?1", {p.sync_uuid})) return {};
    // Received expenses are never tied to a local register, and are recorded under the fallback
    // user.
    return run(
        "INSERT INTO business_expenses (sync_uuid, branch_code, cash_register_id, category, description, currency, "
        "amount_original, amount_usd, amount_bs, bcv_rate_used, payment_method, deduct_from_register, expense_date, "
        "user_id, notes, created_at) VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
        {p.sync_uuid, p.branch_code, p.category, p.description, p.currency, p.amount_original, p.amount_usd,
         p.amount_bs, p.bcv_rate_used, p.payment_method, p.deduct_from_register, p.expense_date, fallback_user_id(),
         p.notes, p.created_at.value_or(e.created_at)});
  }

  Done expense_delete(const PulledCloudEvent& e) {
    auto p = read_sync_payload<ExpenseDeletePayload>(e.payload);
    if (p.sync_uuid.empty()) return {};
    // Deleting a uuid that is not present succeeds without effect.
    return run("DELETE FROM business_expenses WHERE sync_uuid = ?1", {p.sync_uuid});
  }
};

PulledEventApplier::PulledEventApplier(const Connection& conn, std::string local_branch_code)
    : impl_(std::make_unique<Impl>(conn, std::move(local_branch_code))) {}
PulledEventApplier::~PulledEventApplier() = default;

void PulledEventApplier::replace_seeded_owner(SeededOwner owner) { impl_->seeded_owner = std::move(owner); }

// Matches the type exactly. Any type not listed, exchange_processed among them, succeeds without
// effect.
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
  // Builds a new applier per call, so nothing is reused from the statement cache. The branch code
  // is read from the same connection first.
  PulledEventApplier applier(conn, local_branch_code(conn));
  return applier.apply(event, first_join);
}

}  // namespace carbunex
