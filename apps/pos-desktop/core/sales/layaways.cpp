/*
 * Keeps layaways: it reserves a variant's units for a customer against a first payment, takes
 * later instalments, and lists each layaway with what is still owed. Each writer checks the role
 * and the raw amount first, then opens one transaction. Inside it, the writer reads the store
 * settings for the bolivar rate, loads the stock or the stored balance, and finds the caller's
 * open shift. It then writes the payment row through insert_payment and the layaway row, and
 * enqueues an outbox event while recording is on before committing. Money is rounded to cents and
 * compared as whole cents, so the completion and over-payment rules do not hinge on binary
 * fractions.
 */
#include "sales/layaways.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/amount_limits.h"
#include "base/text.h"
#include "base/uuid.h"
#include "db/row_records.h"
#include "db/sync_meta.h"
#include "db/outbox.h"
#include "sales/layaway_events.h"
#include "sales/pricing.h"
#include "sales/register_shifts.h"
#include "sales/sale_preview.h"
#include "settings/bcv_rate.h"
#include "settings/store_settings.h"

namespace carbunex {

namespace {

// The three stored columns add_layaway_payment reads back before it judges a new payment.
struct LayawayBalance {
  double total_usd = 0.0;
  double paid_usd = 0.0;
  std::string status;
};
// Describes LayawayBalance as a record, so query_one can fill it from the selected columns.
constexpr auto fields(const LayawayBalance*) {
  return record("LayawayBalance", field("total_usd", &LayawayBalance::total_usd),
                field("paid_usd", &LayawayBalance::paid_usd), field("status", &LayawayBalance::status));
}

}  // namespace

namespace {

// Amounts already rounded to cents, compared as whole cents so that 49.99
// against 50.00 minus one cent is not left to binary fractions.
long long cents(double x) { return std::llround(x * 100.0); }

// "$9,00." after one of the refusal texts above.
std::string with_usd(const char* text, double usd) { return text + ("$" + format_money(usd)) + "."; }

// Exact match only: "ves", "EUR" or any other code is valued as dollars here, and only the
// payments table's CHECK refuses it.
bool is_bolivars(std::string_view currency) { return currency == "VES"; }

// A bolivar amount needs a usable rate: dividing by zero would store an
// infinite or meaningless payment.
Done check_rate_for(std::string_view currency, const StoreSettingsDto& settings) {
  // The negated test also refuses a NaN rate, because NaN fails every comparison; a rate of 0 or
  // -3 is refused the same way, while dollar amounts pass with any rate.
  if (is_bolivars(currency) && !(std::isfinite(settings.bcv_rate) && settings.bcv_rate > 0.0)) {
    return fail(kRatePositiveText);
  }
  return {};
}

// The dollar value of an amount tendered in `currency`, rounded to cents.
// Any currency but exactly VES counts as dollars; the payments table refuses
// codes other than USD and VES.
double dollar_value(double amount, std::string_view currency, const StoreSettingsDto& settings) {
  // Worked: 450 VES at rate 45 gives 10.00; 329.32 VES at 36.55 is about 9.0101 and rounds to
  // 9.01; 328.95 VES at 36.55 is exactly 9.00.
  return round2(is_bolivars(currency) ? amount / settings.bcv_rate : amount);
}

// The shift a payment is taken in: the open register of the caller's
// terminal, by the same rule a sale is charged to. None when the terminal
// has no open shift.
struct PaymentShift {
  std::optional<std::int64_t> register_id;
  std::optional<std::string> register_uuid;  // none also when the shift has no sync_uuid
};

Outcome<PaymentShift> payment_shift(const Connection& conn, std::string_view terminal_name) {
  // A failed lookup fails the payment: taken as "no shift", the money would
  // silently miss its close.
  auto found = find_open_register_id(conn, terminal_name);
  if (!found) return fail(found.error());
  PaymentShift shift;
  // A successful lookup that holds no id means the terminal has no open shift: both fields stay
  // empty and the payment is stored with a null register.
  if (!*found) return shift;
  shift.register_id = **found;
  std::string uuid = sync_uuid_for(conn, "cash_registers", **found);
  // An empty sync uuid leaves register_uuid unset, so the event omits the key rather than carrying
  // an empty string.
  if (!uuid.empty()) shift.register_uuid = std::move(uuid);
  return shift;
}

// The string_view members point into the caller's request and locals, so a row is built and
// inserted within one call; insert_payment copies them into owned strings for binding.
struct PaymentRow {
  std::int64_t layaway_id = 0;
  std::string_view method;
  std::string_view currency;
  double amount_original = 0.0;
  double amount_usd_eq = 0.0;
  std::string_view reference_code;
  std::int64_t cashier_id = 0;
  std::string_view created_at;
  std::optional<std::int64_t> register_id;
};

Done insert_payment(const Connection& conn, const PaymentRow& p) {
  // The reference code is trimmed here (" REF1 " is stored as REF1). Currency is not checked in
  // code, so an unknown code reaches the table's CHECK and that error text becomes the failure.
  auto r = conn.execute(
      "INSERT INTO layaway_payments (layaway_id, method, currency, amount_original, amount_usd_eq, reference_code, "
      "cashier_id, created_at, cash_register_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      {p.layaway_id, std::string(p.method), std::string(p.currency), p.amount_original, p.amount_usd_eq,
       trim_text(p.reference_code), p.cashier_id, std::string(p.created_at), sql_opt(p.register_id)});
  if (!r) return fail(r.error());
  return {};
}

}  // namespace

Outcome<std::vector<LayawayDto>> list_layaways(const Connection& conn) {
  // Inner joins drop any layaway whose variant or product row is gone. The trailing argument names
  // remaining_usd, which the SELECT does not return and the loop below fills in.
  auto rows = query_rows<LayawayDto>(
      conn,
      "SELECT l.id, l.customer_name, l.customer_phone, l.variant_id, "
      "(p.name || ' (' || v.size || '/' || v.color || ')') AS product_label, "
      "l.qty, l.total_usd, l.paid_usd, l.status, l.created_at "
      "FROM layaways l "
      "JOIN product_variants v ON v.id = l.variant_id "
      "JOIN products p ON p.id = v.product_id "
      "ORDER BY l.id DESC",
      {}, {"remaining_usd"});
  if (!rows) return fail(rows.error());
  // Clamped at zero so an overpaid row shows 0, then rounded: 49.98 total with 10.00 paid lists
  // 39.98.
  for (LayawayDto& l : *rows) l.remaining_usd = round2(std::max(l.total_usd - l.paid_usd, 0.0));
  return rows;
}

Outcome<std::int64_t> create_layaway(const Store& store, const ActiveUser& actor, std::string_view terminal_name,
                                     const CreateLayawayRequest& req) {
  // The role check comes before any read, so a seller is refused without opening a transaction.
  if (auto allowed = check_role_allowed(actor.role, kCounterRoles); !allowed) return fail(allowed.error());
  std::string customer = trim_text(req.customer_name);
  if (customer.empty()) return fail(kLayawayCustomerRequiredText);
  // The negated comparison also refuses a NaN amount; a quantity of zero or below is refused with
  // the same text.
  if (req.qty <= 0 || !(req.initial_amount_original > 0.0)) return fail(kLayawayQtyAndAmountText);
  // The bound applies to the amount in its own currency, before any conversion to dollars.
  if (exceeds_amount_limit(req.initial_amount_original)) return fail(kLayawayAmountLimitText);

  // The settings, the stock check and every write share one transaction.
  const Connection& conn = store.conn;
  // Every read and write below runs inside tx. A return before commit leaves nothing written, even
  // when the failing step comes after the stock update, as the refusal tests check.
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto settings = read_store_settings(conn);
  if (!settings) return fail(settings.error());
  if (auto rate = check_rate_for(req.initial_currency, *settings); !rate) return fail(rate.error());

  auto variant = variant_stock_and_price(conn, req.variant_id);
  // A failed lookup and a missing row are both reported as a missing variant.
  if (!variant || !*variant) return fail(kLayawayVariantNotFoundText);
  const std::int64_t stock = (*variant)->stock;
  const double price = (*variant)->price_list1_usd;
  // Stock equal to qty is allowed and leaves zero; the check and the update below share the
  // transaction.
  if (stock < req.qty) return fail(kLayawayStockText);
  // The shift is found before any write, so a failed lookup aborts the whole reservation.
  auto shift = payment_shift(conn, terminal_name);
  if (!shift) return fail(shift.error());

  // Priced at list 1 times qty, e.g. 24.99 × 2 = 49.98.
  double total_usd = round2(price * req.qty);
  double paid_usd = dollar_value(req.initial_amount_original, req.initial_currency, *settings);
  // Only strictly more than the total is refused. At rate 40 against 24.99, 1000 VES is 25.00 and
  // refused, while 999.6 VES is 24.99 and creates the layaway completed.
  if (cents(paid_usd) > cents(total_usd)) return fail(with_usd(kLayawayFirstPaymentAboveTotalText, total_usd));
  // Equal cents are required here; the one-cent allowance applies only to later instalments.
  std::string status = cents(paid_usd) >= cents(total_usd) ? "completed" : "active";
  std::string created_at = store.now();
  std::string phone = trim_text(req.customer_phone);

  // Units leave stock at reservation, not on completion.
  if (auto r = conn.execute("UPDATE product_variants SET stock = stock - ?1 WHERE id = ?2",
                            {static_cast<std::int64_t>(req.qty), req.variant_id});
      !r) {
    return fail(r.error());
  }
  // The movement records a negative delta with the customer in the note. It shares created_at with
  // the layaway and its first payment.
  if (auto r = conn.execute(
          "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at) "
          "VALUES (?1, 'layaway_reserve', ?2, ?3, ?4, ?5)",
          {req.variant_id, -static_cast<std::int64_t>(req.qty), "Apartado " + customer, actor.id, created_at});
      !r) {
    return fail(r.error());
  }
  // The same uuid keys the row for sync and names the layaway in its events.
  std::string sync_uuid = new_uuid_v4();
  if (auto r = conn.execute(
          "INSERT INTO layaways (sync_uuid, customer_name, customer_phone, variant_id, qty, total_usd, paid_usd, "
          "status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
          {sync_uuid, customer, phone, req.variant_id, static_cast<std::int64_t>(req.qty), total_usd, paid_usd, status,
           created_at});
      !r) {
    return fail(r.error());
  }
  // Read right after the layaway insert, before insert_payment adds another row.
  std::int64_t layaway_id = conn.last_insert_rowid();
  if (auto r = insert_payment(conn, {layaway_id, req.initial_method, req.initial_currency, req.initial_amount_original,
                                     paid_usd, req.reference_code, actor.id, created_at, shift->register_id});
      !r) {
    return fail(r.error());
  }

  // The variant is named by its sync uuid, not its local id.
  if (outbox_recording(conn)) {
    LayawayCreatedEvent e{sync_uuid,  customer,  phone,    sync_uuid_for(conn, "product_variants", req.variant_id),
                          req.qty,    total_usd, paid_usd, status,
                          created_at, shift->register_uuid};
    (void)enqueue_outbox_event(store, "layaway_created", layaway_created_payload(e));
  }
  if (auto c = tx->commit(); !c) return fail(c.error());
  return layaway_id;
}

Done add_layaway_payment(const Store& store, const ActiveUser& actor, std::string_view terminal_name,
                         const AddLayawayPaymentRequest& req) {
  // The failed Done from the role check is returned as it is, carrying its own error text.
  if (auto allowed = check_role_allowed(actor.role, kCounterRoles); !allowed) return allowed;
  if (!(req.amount_original > 0.0)) return fail(kLayawayPaymentAmountText);
  if (exceeds_amount_limit(req.amount_original)) return fail(kLayawayAmountLimitText);

  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto settings = read_store_settings(conn);
  if (!settings) return fail(settings.error());
  // The rate is checked before the layaway is read, so a bad rate refuses even an unknown layaway
  // id.
  if (auto rate = check_rate_for(req.currency, *settings); !rate) return rate;

  auto stored = query_one<LayawayBalance>(conn, "SELECT total_usd, paid_usd, status FROM layaways WHERE id = ?1",
                                          {req.layaway_id});
  // A failed query and a missing row both report the layaway as not found.
  if (!stored || !*stored) return fail(kLayawayNotFoundText);
  const double total_usd = (*stored)->total_usd;
  const double paid_before = (*stored)->paid_usd;
  const std::string status_before = (*stored)->status;
  // Completed and cancelled layaways are refused with the same text; any status other than active
  // counts as closed.
  if (status_before != "active") return fail(kLayawayClosedText);

  double usd = dollar_value(req.amount_original, req.currency, *settings);
  // A bolivar payment is judged by its dollar value at today's rate, in cents.
  double balance = round2(std::max(total_usd - paid_before, 0.0));
  // Equal cents are accepted: 9.004 rounds to 9.00 and passes, while 9.01 is refused with "$9,00."
  // appended.
  if (cents(usd) > cents(balance)) return fail(with_usd(kLayawayPaymentAboveBalanceText, balance));
  double new_paid = round2(paid_before + usd);
  // One cent short of the total completes the layaway.
  std::string new_status = cents(new_paid) >= cents(total_usd) - 1 ? "completed" : "active";
  std::string created_at = store.now();
  // The shift is looked up only after every refusal check; its failure still aborts before any
  // write.
  auto shift = payment_shift(conn, terminal_name);
  if (!shift) return fail(shift.error());

  // amount_original keeps the tendered currency; amount_usd_eq holds its dollar value at today's
  // rate.
  if (auto r = insert_payment(conn, {req.layaway_id, req.method, req.currency, req.amount_original, usd,
                                     req.reference_code, actor.id, created_at, shift->register_id});
      !r) {
    return r;
  }
  // paid_usd holds the running dollar total, so each payment's value is fixed at the rate of its
  // own day.
  if (auto r = conn.execute("UPDATE layaways SET paid_usd = ?1, status = ?2 WHERE id = ?3",
                            {new_paid, new_status, req.layaway_id});
      !r) {
    return fail(r.error());
  }
  // The event carries the new paid total and status, not the instalment amount, and names the
  // layaway by its sync uuid.
  if (outbox_recording(conn)) {
    (void)enqueue_outbox_event(store, "layaway_payment",
                               layaway_payment_payload(sync_uuid_for(conn, "layaways", req.layaway_id), new_paid,
                                                       new_status, shift->register_uuid));
  }
  return tx->commit();
}

}  // namespace carbunex
