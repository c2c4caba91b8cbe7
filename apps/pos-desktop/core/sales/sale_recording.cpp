/*
 * Records a counter sale in one transaction. create_sale checks the role, answers a repeated
 * request id with its stored sale, then gathers into a SaleDraft the settings, the open register,
 * the cart lines with a stock check, the payment rules and the computed totals. write_sale stores
 * the sale row, then one item, one guarded stock decrement and one inventory movement per line,
 * then the payments and an optional Cashea receivable, and enqueues the sync snapshot. create_sale
 * builds the summary and commits last, so every failure returns before the commit.
 */
#include "sales/sale_recording.h"

#include <ctime>
#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "auth/user_lookups.h"
#include "base/text.h"
#include "base/time_text.h"
#include "base/uuid.h"
#include "db/audit_log.h"
#include "db/outbox.h"
#include "db/sync_meta.h"
#include "db/sync_state.h"
#include "sales/cashea.h"
#include "sales/pricing.h"
#include "sales/recent_sales.h"
#include "sales/register_shifts.h"
#include "sales/sale_events.h"
#include "sales/sale_preview.h"
#include "settings/store_settings.h"

namespace carbunex {

namespace {

// Shared by the check before writing and by the guarded decrement, e.g. "Stock insuficiente para
// Jean (32/Azul): disponible 1, solicitado 2."
std::string stock_text(const LoadedCartLine& line, std::int64_t available, std::int64_t requested) {
  return fmt::format("Stock insuficiente para {} ({}/{}): disponible {}, solicitado {}.", line.product_name,
                     line.size, line.color, available, requested);
}

// The same variant may sit on several cart lines; the stock has to cover
// them together, or two lines of one last unit would sell it twice.
std::map<std::int64_t, std::int64_t> qty_per_variant(const std::vector<LoadedCartLine>& lines) {
  std::map<std::int64_t, std::int64_t> sum;
  // operator[] starts an unseen variant at 0; lines {7×1, 7×2, 9×1} give {7: 3, 9: 1}.
  for (const auto& line : lines) sum[line.variant_id] += line.qty;
  return sum;
}

// What the payment rules found: whether part of the sale is financed by
// Cashea and the unrounded sum of those lines.
struct PaymentCheck {
  bool has_cashea = false;
  // Summed from amount_original as entered, without conversion to USD.
  double cashea_sum = 0.0;
};

// Only payments of completed sales count, so a voided sale frees its reference; the day is
// compared on the local date split from the stored created_at text.
Outcome<bool> reference_used_today(const Connection& conn, const std::string& reference, const LocalDate& today) {
  auto st = conn.prepare(
      "SELECT sp.created_at FROM sale_payments sp\n"
      "JOIN sales s ON s.id = sp.sale_id\n"
      "WHERE sp.method = 'pago_movil'\n"
      "AND sp.reference_code = ?1\n"
      "AND s.status = 'completed'");
  if (!st) return fail(st.error());
  if (auto b = st->bind_all({reference}); !b) return fail(b.error());
  while (true) {
    auto row = st->step();
    if (!row) return fail(row.error());
    // No more rows: no completed pago_movil payment with this reference falls on today.
    if (!*row) return false;
    // A row whose date does not split is likewise passed over rather than failing the whole check.
    if (st->column_type(0) != SQLITE_TEXT) continue;  // no readable date
    auto when = split_local_date_time(st->get_text(0));
    if (when && when->date == today) return true;
  }
}

Outcome<PaymentCheck> check_payments(const Connection& conn, const StoreSettingsDto& settings,
                                     std::span<const PaymentLineInput> payments, const LocalDate& today) {
  PaymentCheck out;
  for (const auto& p : payments) {
    // Written as !(x > 0) so zero, negative and NaN amounts are skipped: they trigger no method
    // rule and add nothing to the Cashea sum.
    if (!(p.amount_original > 0.0)) continue;
    if (p.method == "binance" && !settings.enable_binance) return fail("Binance está desactivado en Configuración.");
    if (p.method == "cashea_financiado") {
      if (!settings.enable_cashea) return fail("Cashea está desactivado en Configuración.");
      out.has_cashea = true;
      out.cashea_sum += p.amount_original;
    }
    if (p.method == "pago_movil") {
      std::string reference = trim_text(p.reference_code);
      // Length is taken after trimming, so " 123 " has 3 characters and fails; only the minimum of
      // 4 is enforced here.
      if (reference.size() < 4) return fail("Ingrese los últimos 4 a 6 dígitos de referencia del Pago Móvil.");
      auto used = reference_used_today(conn, reference, today);
      if (!used) return fail(used.error());
      if (*used) {
        return fail(fmt::format(
            "Alerta antifraude: la referencia de Pago Móvil '{}' ya fue registrada en otra venta hoy.", reference));
      }
    }
  }
  return out;
}

// The price of each stored item: the k-th line of a variant takes the k-th
// breakdown entry of that variant, so the items add up to the sale total
// even when one variant is on several lines.
std::vector<LinePriceBreakdown> item_prices(const std::vector<LoadedCartLine>& lines,
                                            const std::vector<LinePriceBreakdown>& breakdown) {
  // Pointers into `breakdown`, which outlives this function's use of them; entries keep their
  // breakdown order per variant.
  std::map<std::int64_t, std::vector<const LinePriceBreakdown*>> by_variant;
  for (const auto& b : breakdown) by_variant[b.variant_id].push_back(&b);
  std::map<std::int64_t, std::size_t> taken;
  std::vector<LinePriceBreakdown> out;
  out.reserve(lines.size());
  for (const auto& line : lines) {
    // operator[] leaves an empty list for a variant the breakdown lacks, so its lines all take the
    // fallback below.
    auto& entries = by_variant[line.variant_id];
    std::size_t k = taken[line.variant_id]++;
    if (k < entries.size()) {
      out.push_back(*entries[k]);
    } else {
      // Fallback when a variant has fewer entries than lines: list 1 price times qty rounded to
      // cents, e.g. 3 × 9.99 gives 29.97.
      out.push_back({line.variant_id, line.price_list1_usd,
                     round2(static_cast<double>(line.qty) * line.price_list1_usd)});
    }
  }
  return out;
}

std::string change_method(const CalculatedSaleTotals& totals, const std::string& requested) {
  // Only change given in bolívars records a method; a sale with no bolívar change stores an empty
  // method.
  if (!(totals.change_given_bs > 0.0)) return {};
  // pago_movil and efectivo_bs pass through; any other value, empty included, becomes efectivo_bs.
  if (requested == "pago_movil" || requested == "efectivo_bs") return requested;
  return "efectivo_bs";
}

std::optional<std::string> user_full_name(const Connection& conn, std::optional<std::int64_t> user_id) {
  // No seller on the request means no name and no query.
  if (!user_id) return std::nullopt;
  return find_user_name(conn, *user_id);
}

// The page's id for a cart: blank is no id at all, so blank requests never
// answer each other's sale.
std::optional<std::string> request_key(const CreateSaleRequest& req) {
  if (!req.request_uuid) return std::nullopt;
  std::string key = trim_text(*req.request_uuid);
  // " " trims to empty and counts as no request id.
  if (key.empty()) return std::nullopt;
  return key;
}

// The sale already stored under `key`, as it was answered the first time.
Outcome<std::optional<SaleSummaryDto>> sale_of_request(const Connection& conn, const std::string& key) {
  auto st = conn.prepare("SELECT id FROM sales WHERE request_uuid = ?1");
  if (!st) return fail(st.error());
  if (auto b = st->bind_all({key}); !b) return fail(b.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  // An unknown key is no error: create_sale then records a new sale under it.
  if (!*row) return std::optional<SaleSummaryDto>{};
  // The summary is rebuilt from the stored rows, so a retry gets the same ticket and totals as the
  // first answer.
  return read_sale_summary(conn, st->get_int(0));
}

// Everything the validation settled, ready to be written.
struct SaleDraft {
  std::int64_t register_id = 0;
  std::string device_id;
  std::vector<LoadedCartLine> lines;
  CalculatedSaleTotals totals;
  PaymentCheck payments;
  // Empty unless change was given in bolívars.
  std::string change_method_bs;
  std::chrono::system_clock::time_point recorded_at;  // the one instant of the ticket and every row
  // RFC 3339 UTC text of recorded_at, stamped on the sale, its payments, movements and receivable.
  std::string created_at;
  std::optional<std::string> request_uuid;
  std::string customer_name;
  std::string customer_doc;
  // Trimmed; also the reference of any Cashea payment line sent without one.
  std::string cashea_order_ref;
};

// What the summary needs back from the write.
struct WrittenSale {
  std::int64_t id = 0;
  std::string ticket_number;
  std::string branch_code;
};

// Writes the drafted sale inside the caller's transaction.
Outcome<WrittenSale> write_sale(const Store& store, const ActiveUser& user, std::string_view terminal_name,
                                const CreateSaleRequest& req, const SaleDraft& d, double bcv_rate, double mdr_pct) {
  const Connection& conn = store.conn;
  // One past the highest stored sale id, or 1 when the query fails; ids up to 41 give a ticket
  // ending in -042.
  auto next = conn.query_int("SELECT COALESCE(MAX(id), 0) + 1 FROM sales");
  WrittenSale w;
  w.ticket_number = format_ticket_number(d.recorded_at, next ? *next : 1);
  w.branch_code = local_branch_code(conn);
  std::string terminal(terminal_name);

  const auto& t = d.totals;
  // The sync_uuid is new for each sale; seller and request id are stored as NULL when absent.
  auto inserted = conn.execute(
      "INSERT INTO sales (\n"
      "sync_uuid, origin_device_id, branch_code, ticket_number, cash_register_id, terminal_name, cashier_id, "
      "seller_id, customer_name, customer_doc,\n"
      "tariff_applied, bcv_rate_applied, subtotal_list1_usd, discount_usd, igtf_usd,\n"
      "total_usd, total_bs, change_given_usd, change_given_bs, change_method_bs, status, created_at, request_uuid\n"
      ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, "
      "'completed', ?21, ?22)",
      {new_uuid_v4(), d.device_id, w.branch_code, w.ticket_number, d.register_id, terminal, user.id,
       sql_opt(req.seller_id), d.customer_name, d.customer_doc, t.tariff_applied, bcv_rate, t.subtotal_list1_usd,
       t.discount_usd, t.igtf_usd, t.total_usd, t.total_bs, t.change_given_usd, t.change_given_bs,
       d.change_method_bs, d.created_at, sql_opt(d.request_uuid)});
  if (!inserted) return fail(inserted.error());
  w.id = conn.last_insert_rowid();

  auto item_st = conn.prepare(
      "INSERT INTO sale_items (sale_id, variant_id, product_name, size, color, qty, unit_price_usd, line_total_usd) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  // The stock was checked under the same lock; the guard in the WHERE clause
  // is for a second process writing the same file, so stock never goes
  // below zero through a sale.
  auto stock_st = conn.prepare("UPDATE product_variants SET stock = stock - ?1 WHERE id = ?2 AND stock >= ?1");
  auto move_st = conn.prepare(
      "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at) "
      "VALUES (?1, 'sale', ?2, ?3, ?4, ?5)");
  if (!item_st) return fail(item_st.error());
  if (!stock_st) return fail(stock_st.error());
  if (!move_st) return fail(move_st.error());
  // Resets before binding so one prepared statement serves every line; it returns the rows changed
  // by this step, which is how the guarded UPDATE reports a missed match.
  auto run = [&](Statement& st, const std::vector<SqlParam>& params) -> Outcome<std::int64_t> {
    st.reset();
    if (auto b = st.bind_all(params); !b) return fail(b.error());
    auto row = st.step();
    if (!row) return fail(row.error());
    return static_cast<std::int64_t>(sqlite3_changes(conn.raw()));
  };

  std::string movement_note = fmt::format("Venta {} ({})", w.ticket_number, terminal);
  // Indexed like d.lines, one price entry per cart line.
  auto prices = item_prices(d.lines, t.line_breakdown);
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    const LoadedCartLine& line = d.lines[i];
    std::int64_t qty = line.qty;
    auto item = run(*item_st, {w.id, line.variant_id, line.product_name, line.size, line.color, qty,
                               prices[i].unit_price_usd, prices[i].line_total_usd});
    if (!item) return fail(item.error());
    auto changed = run(*stock_st, {qty, line.variant_id});
    if (!changed) return fail(changed.error());
    // No row changed: the stock no longer covers qty, and the message shows the stock read now, or
    // 0 when it cannot be read.
    if (*changed == 0) {
      auto now = conn.query_int("SELECT stock FROM product_variants WHERE id = ?1", {line.variant_id});
      return fail(stock_text(line, now ? *now : 0, qty));
    }
    // Each line leaves its own movement with a negative delta; a variant on two lines gets two
    // movements.
    auto moved = run(*move_st, {line.variant_id, -qty, movement_note, user.id, d.created_at});
    if (!moved) return fail(moved.error());
  }

  auto pay_st = conn.prepare(
      "INSERT INTO sale_payments (sale_id, method, currency, amount_original, amount_usd_eq, reference_code, "
      "note_serial, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!pay_st) return fail(pay_st.error());
  // The normalized payments from the totals are stored, not the raw request lines.
  for (const auto& np : t.normalized_payments) {
    std::string reference = trim_text(np.line.reference_code);
    if (np.line.method == "cashea_financiado" && reference.empty()) reference = d.cashea_order_ref;
    auto paid = run(*pay_st, {w.id, np.line.method, np.line.currency, np.line.amount_original, np.usd_eq, reference,
                              trim_text(np.line.note_serial), d.created_at});
    if (!paid) return fail(paid.error());
  }

  // The receivable holds the unrounded Cashea sum and the store's default MDR percentage.
  if (d.payments.has_cashea) {
    auto receivable = insert_cashea_receivable(
        conn, NewCasheaReceivable{w.id, d.cashea_order_ref, d.payments.cashea_sum, mdr_pct, d.created_at});
    if (!receivable) return fail(receivable.error());
  }

  write_audit_log(store, user.id, "SALE_CREATED",
                  fmt::format("Ticket {} ({}) por ${:.2f} USD", w.ticket_number, terminal, t.total_usd));
  // The snapshot reads this transaction's own uncommitted rows; a payload that does not build or
  // enqueue is dropped and the sale still stands.
  if (outbox_recording(conn)) {
    if (auto payload = sale_completed_payload(conn, w.id)) {
      (void)enqueue_outbox_event(store, "sale_completed", *payload);
    }
  }
  return w;
}

}  // namespace

// UTC time as yymmddHHMMSS, then n padded to at least three digits: n = 7 gives "CBX-<12
// digits>-007", n = 1234 gives "-1234".
std::string format_ticket_number(std::chrono::system_clock::time_point utc_time, std::int64_t n) {
  std::time_t secs = std::chrono::system_clock::to_time_t(utc_time);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  // Twelve digits and the terminator fit in 16 bytes.
  char stamp[16] = {};
  std::strftime(stamp, sizeof stamp, "%y%m%d%H%M%S", &tm);
  return fmt::format("CBX-{}-{:03}", stamp, n);
}

Outcome<SaleSummaryDto> create_sale(const Store& store, const ActiveUser& user, std::string_view terminal_name,
                                    const CreateSaleRequest& req) {
  // Checked before the transaction opens, so a refused role touches nothing.
  if (auto allowed = check_role_allowed(user.role, kCounterRoles); !allowed) return fail(allowed.error());
  const Connection& conn = store.conn;
  // From the first read to the commit one immediate transaction: the
  // settings, the request id, the register, the stock and the payment
  // checks see what the writes then change, also against a second process
  // on the same file.
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());

  SaleDraft d;
  d.request_uuid = request_key(req);
  if (d.request_uuid) {
    auto stored = sale_of_request(conn, *d.request_uuid);
    if (!stored) return fail(stored.error());
    // The retry returns before settings, register and stock are read, so it succeeds even if the
    // register has since closed.
    if (*stored) return std::move(**stored);  // a retry: nothing more is written
  }

  auto settings = read_store_settings(conn);
  if (!settings) return fail(settings.error());
  RegisterScope scope = read_register_scope(conn);
  d.device_id = scope.device_id;
  auto register_id = find_open_register_id(conn, terminal_name, scope);
  // A failed lookup and no open shift give the same message.
  if (!register_id || !*register_id) {
    return fail(fmt::format("No hay turno de caja abierto en {}. Abra la caja antes de cobrar.", terminal_name));
  }
  d.register_id = **register_id;

  auto lines = load_cart_lines(conn, req.items);
  if (!lines) return fail(lines.error());
  d.lines = std::move(*lines);
  auto wanted = qty_per_variant(d.lines);
  for (const auto& line : d.lines) {
    // The sum over all lines of the variant: stock 1 with two lines of qty 1 asks for 2 and fails.
    std::int64_t requested = wanted[line.variant_id];
    if (line.stock < requested) return fail(stock_text(line, line.stock, requested));
  }

  // The clock is read once, so the ticket stamp and every created_at agree.
  d.recorded_at = store.clock.now();
  d.created_at = format_rfc3339_utc(d.recorded_at);
  // The day for the Pago Móvil check comes from the store clock's own today(), not from
  // recorded_at.
  auto payments = check_payments(conn, *settings, req.payments, store.clock.today());
  if (!payments) return fail(payments.error());
  d.payments = *payments;
  d.cashea_order_ref = trim_text(req.cashea_order_ref.value_or(""));
  // A sale with a Cashea line needs an order number; a missing one reads as empty.
  if (d.payments.has_cashea && d.cashea_order_ref.empty()) {
    return fail("Ingrese el número de orden de Cashea para registrar la cuenta por cobrar.");
  }

  // Totals are priced from the request's payment lines as sent; check_payments only skipped the
  // non-positive ones, it did not remove them.
  auto totals = compute_sale_totals(d.lines, req.payments, req.requested_change_usd, pricing_settings_from(*settings));
  if (!totals) return fail(totals.error());
  d.totals = std::move(*totals);
  d.change_method_bs = change_method(d.totals, req.change_method_bs);
  d.customer_name = trim_text(req.customer_name);
  // A blank customer name is stored as kDefaultCustomerName.
  if (d.customer_name.empty()) d.customer_name = kDefaultCustomerName;
  d.customer_doc = trim_text(req.customer_doc);

  auto written = write_sale(store, user, terminal_name, req, d, settings->bcv_rate, settings->cashea_default_mdr_pct);
  if (!written) return fail(written.error());

  SaleSummaryDto s;
  s.id = written->id;
  s.ticket_number = written->ticket_number;
  s.branch_code = written->branch_code;
  s.terminal_name = std::string(terminal_name);
  s.customer_name = d.customer_name;
  s.tariff_applied = d.totals.tariff_applied;
  // The same rate write_sale stored on the sale row.
  s.bcv_rate_applied = settings->bcv_rate;
  s.total_usd = d.totals.total_usd;
  s.total_bs = d.totals.total_bs;
  s.discount_usd = d.totals.discount_usd;
  s.change_given_usd = d.totals.change_given_usd;
  s.change_given_bs = d.totals.change_given_bs;
  s.status = "completed";
  s.cashier_name = user.full_name;
  // The seller name is looked up inside the transaction, before the commit.
  s.seller_name = user_full_name(conn, req.seller_id);
  s.created_at = d.created_at;
  // Committed only after the summary is complete; a failed commit fails the whole sale.
  if (auto committed = tx->commit(); !committed) return fail(committed.error());
  return s;
}

}  // namespace carbunex
