/*
 * Builds the internal sale receipt as fixed-width text from the database. It reads the store
 * identity first, then the sale row, its items and its payments. Each amount is converted to
 * bolivars at the rate recorded on the sale and rounded to cents. Every section appends lines to
 * one vector, which is joined at the end with no trailing newline. The column count comes from
 * ticket_columns, using the caller's paper width when given and the store's otherwise, and it sets
 * the rule length, wrapping and two-column padding.
 */
#include "documents/ticket_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "base/text.h"
#include "base/time_text.h"
#include "db/row_records.h"
#include "settings/store_settings.h"

namespace carbunex {

namespace {

constexpr const char* kSaleNotFound = "Venta no encontrada.";

// The sale columns the ticket needs; fields() names them to match the aliases in read_sale's
// query.
struct SaleRow {
  std::string ticket_number, customer_name, customer_doc;
  double bcv_rate = 0, igtf_usd = 0, total_bs = 0, change_usd = 0, change_bs = 0;
  std::string change_method, created_at;
};
constexpr auto fields(const SaleRow*) {
  using R = SaleRow;
  return record("SaleRow", field("ticket_number", &R::ticket_number), field("customer_name", &R::customer_name),
                field("customer_doc", &R::customer_doc), field("bcv_rate", &R::bcv_rate),
                field("igtf_usd", &R::igtf_usd), field("total_bs", &R::total_bs), field("change_usd", &R::change_usd),
                field("change_bs", &R::change_bs), field("change_method", &R::change_method),
                field("created_at", &R::created_at));
}

std::optional<SaleRow> read_sale(const Connection& conn, std::int64_t sale_id) {
  auto found = query_one<SaleRow>(
      conn,
      "SELECT ticket_number, customer_name, customer_doc, bcv_rate_applied AS bcv_rate, igtf_usd, total_bs, "
      "change_given_usd AS change_usd, change_given_bs AS change_bs, change_method_bs AS change_method, created_at "
      "FROM sales WHERE id = ?1",
      {sale_id});
  // A failed read and a missing row both give nullopt, which the caller reports as a missing sale.
  // A stored value that cannot be read into these fields therefore also shows as "Venta no
  // encontrada.".
  if (!found || !*found) return std::nullopt;
  return std::move(**found);
}

struct TicketItem {
  std::string product_name, size, color;
  std::int64_t qty = 0;
  double unit_price_usd = 0, line_total_usd = 0;
};
constexpr auto fields(const TicketItem*) {
  using R = TicketItem;
  return record("TicketItem", field("product_name", &R::product_name), field("size", &R::size),
                field("color", &R::color), field("qty", &R::qty), field("unit_price_usd", &R::unit_price_usd),
                field("line_total_usd", &R::line_total_usd));
}

struct TicketPayment {
  std::string method, currency;
  double amount_original = 0;
  std::string reference_code;
};
constexpr auto fields(const TicketPayment*) {
  using R = TicketPayment;
  return record("TicketPayment", field("method", &R::method), field("currency", &R::currency),
                field("amount_original", &R::amount_original), field("reference_code", &R::reference_code));
}

struct DateTimeText {
  std::string date, time;
};

// A created_at that is not RFC 3339 keeps its first 10 characters as the date and leaves the time
// empty, which drops the time from the ticket. A valid one is shown in the process's local time:
// with TZ four hours behind UTC, 2025-03-01T04:05:00Z gives 01/03/2025 and 12:05 a.m.
DateTimeText sale_date_time(const std::string& created_at) {
  auto tp = parse_rfc3339(created_at);
  if (!tp) return {take_chars(created_at, 10), ""};
  std::time_t t = std::chrono::system_clock::to_time_t(*tp);
  std::tm local{};
  ::localtime_r(&t, &local);
  // Hour 0 shows as 12 a.m., hour 12 as 12 p.m., and hour 16 as 4 p.m.
  int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  return {fmt::format("{:02}/{:02}/{:04}", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900),
          fmt::format("{:02}:{:02} {}", hour12, local.tm_min, local.tm_hour < 12 ? "a.m." : "p.m.")};
}

// Unknown method codes are printed as stored.
std::string payment_label(const std::string& method) {
  if (method == "efectivo_usd") return "Efectivo Divisas";
  if (method == "efectivo_bs") return "Efectivo Bs.";
  if (method == "pago_movil") return "Pago Movil";
  if (method == "punto_venta") return "Punto de Venta";
  if (method == "binance") return "Binance";
  if (method == "cashea_financiado") return "Cashea Cuotas";
  return method;
}

std::string bs(double amount) { return "Bs. " + format_money(amount); }

void add_wrapped(std::vector<std::string>& lines, std::string_view text, std::size_t w) {
  for (auto& l : wrap_text(text, w)) lines.push_back(std::move(l));
}

}  // namespace

// 58 mm and narrower give 32 columns; 59 mm and wider give 42.
std::uint32_t ticket_columns(std::int64_t paper_width_mm) { return paper_width_mm >= 59 ? 42 : 32; }

Outcome<TicketText> build_ticket_text(const Connection& conn, std::int64_t sale_id,
                                      std::optional<std::int64_t> paper_width_mm) {
  auto identity = read_store_identity(conn);
  if (!identity) return fail(identity.error());
  const auto& [store_name, rif, phone, address, store_paper] = *identity;
  // An explicit width wins over the store's paper width.
  const std::uint32_t w = ticket_columns(paper_width_mm.value_or(store_paper));
  const std::string dash = repeat_char(U'-', w);
  const std::string dbl = repeat_char(U'=', w);

  auto sale = read_sale(conn, sale_id);
  if (!sale) return fail(kSaleNotFound);
  // Read apart from the sale row and 0 when it cannot be read. It sets both whether the change
  // line appears and part of its amount.
  double change_bs = conn.query_double("SELECT change_given_bs FROM sales WHERE id = ?1", {sale_id}).value_or(0.0);
  const double r = sale->bcv_rate;
  const auto when = sale_date_time(sale->created_at);

  std::vector<std::string> lines;
  lines.push_back(dbl);
  add_wrapped(lines, upper_text(store_name), w);
  if (!rif.empty()) lines.push_back("RIF: " + rif);
  if (!address.empty()) add_wrapped(lines, address, w);
  if (!phone.empty()) lines.push_back("Tel: " + phone);
  lines.push_back(dbl);
  lines.push_back("COMPROBANTE INTERNO (NO FISCAL)");
  lines.push_back("Nro. Interno: " + sale->ticket_number);
  // A date with no time prints alone. At 42 columns the date and time sit at the two edges; at 32
  // they follow each other with two spaces between.
  if (when.time.empty()) lines.push_back("Fecha: " + when.date);
  else if (w == 42) lines.push_back(two_columns("Fecha: " + when.date, "Hora: " + when.time, 42));
  else lines.push_back("Fecha: " + when.date + "  " + when.time);
  add_wrapped(lines, "Cliente: " + sale->customer_name, w);
  // The document is trimmed and left out when blank, while the customer line is printed even when
  // the name is empty.
  if (std::string doc = trim_text(sale->customer_doc); !doc.empty()) lines.push_back("CI/RIF: " + doc);
  lines.push_back("Tasa Ref. BCV: Bs. " + format_money(r));
  lines.push_back(dash);
  lines.push_back(two_columns("CANT / DESCRIPCION", "MONTO Bs.", w));
  lines.push_back(dash);

  {
    auto read = for_each_record<TicketItem>(
        conn,
        "SELECT product_name, size, color, qty, unit_price_usd, line_total_usd FROM sale_items WHERE sale_id = ?1",
        {sale_id}, [&](TicketItem&& item) {
          add_wrapped(lines, item.product_name + " (" + item.size + "/" + item.color + ")", w);
          // Unit and line amounts are each converted at the sale rate and rounded: a unit price of
          // 10.00 USD at 36.50 shows as Bs. 365,00.
          lines.push_back(two_columns("  " + std::to_string(item.qty) + " x " + bs(round2(item.unit_price_usd * r)),
                                      bs(round2(item.line_total_usd * r)), w));
        });
    // A failed item query fails the whole ticket rather than printing a partial list.
    if (!read) return fail(read.error());
  }

  // The subtotal is the stored total less the IGTF in bolivars, floored at zero. For example
  // 1682.65 - 21.90 = 1660.75, while an IGTF larger than the total gives 0.00.
  const double igtf = round2(sale->igtf_usd * r);
  const double subtotal = std::max(sale->total_bs - igtf, 0.0);
  lines.push_back(dash);
  lines.push_back(two_columns("SUB-TOTAL Bs.:", bs(subtotal), w));
  // The label stays "3%" whatever the store's percentage: it is the legal rate.
  if (igtf > 0.001) lines.push_back(two_columns("IGTF (3%):", bs(igtf), w));
  lines.push_back(two_columns("TOTAL A PAGAR Bs.:", bs(sale->total_bs), w));
  lines.push_back(dbl);
  lines.push_back("FORMA DE PAGO:");

  {
    auto read = for_each_record<TicketPayment>(
        conn, "SELECT method, currency, amount_original, reference_code FROM sale_payments WHERE sale_id = ?1",
        {sale_id}, [&](TicketPayment&& p) {
          // Amounts paid in VES are shown as entered; any other currency is converted at the sale
          // rate and rounded.
          double shown = p.currency == "VES" ? p.amount_original : round2(p.amount_original * r);
          std::string label =
              payment_label(p.method) + (p.reference_code.empty() ? "" : " (" + p.reference_code + ")");
          lines.push_back(two_columns(label, bs(shown), w));
        });
    if (!read) return fail(read.error());
  }

  if (change_bs > 0 || sale->change_usd > 0) {
    std::string suffix;
    // The pago_movil suffix wins over the mixed one. "(Mixto)" needs both change amounts positive,
    // and one kind of change alone gets no suffix.
    if (sale->change_method == "pago_movil") suffix = " (PM)";
    else if (change_bs > 0 && sale->change_usd > 0) suffix = " (Mixto)";
    lines.push_back(dash);
    // The change total adds the dollar change at the sale rate to the bolivar change, then rounds.
    lines.push_back(two_columns("Vuelto Entregado" + suffix + ":", bs(round2(r * sale->change_usd + change_bs)), w));
  }
  lines.push_back(dbl);

  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += lines[i];
  }
  return TicketText{std::move(text), w};
}

Outcome<TicketBundleDto> get_sale_ticket_bundle(const Connection& conn, std::int64_t sale_id,
                                                std::optional<std::int64_t> paper_width_mm) {
  auto built = build_ticket_text(conn, sale_id, paper_width_mm);
  if (!built) return fail(built.error());
  std::string number =
      conn.query_text("SELECT ticket_number FROM sales WHERE id = ?1", {sale_id}).value_or(std::to_string(sale_id));
  return TicketBundleDto{std::move(built->text), built->cols, std::move(number)};
}

}  // namespace carbunex
