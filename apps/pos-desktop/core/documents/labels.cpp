/*
 * Builds barcode labels for chosen product variants. get_label_print_bundle checks the role, drops
 * zero quantities and reads each variant's code, names and list-1 price from SQLite into a bundle.
 * expand_label_copies turns that bundle into one pointer per printed label, capped at kMaxLabels.
 * Each renderer walks that list: the ESC/POS job for a raw thermal printer, the roll PDF with one
 * page per label, or the letter sheet of 3 by 8 cells. The three commands at the end fetch the
 * bundle through a DocumentSource and pick a renderer by the request's format or the configured
 * printer.
 */
#include "documents/labels.h"

#include <algorithm>

#include "base/base64.h"
#include "base/text.h"
#include "db/row_records.h"
#include "documents/barcode_symbols.h"
#include "documents/escpos.h"
#include "documents/pdf_writer.h"
#include "documents/printer_send.h"
#include "settings/store_settings.h"

namespace carbunex {

namespace {

constexpr const char* kNoItemsText =
    "Agrega al menos un producto con cantidad mayor a cero para imprimir etiquetas.";
constexpr const char* kNoThermalPrinterText =
    "Configure primero su impresora térmica de 80mm en Configuración, o use el botón 'PDF Rollo 80mm' / 'PDF Hoja "
    "Carta'.";

// What a label takes from its variant's row.
struct LabelVariantRow {
  // Field names are the column aliases of the SELECT in get_label_print_bundle.
  std::string product_name;
  std::string barcode;
  std::string sku;
  std::string size;
  std::string color;
  double price_list1_usd = 0.0;
};
constexpr auto fields(const LabelVariantRow*) {
  using R = LabelVariantRow;
  return record("LabelVariantRow", field("product_name", &R::product_name), field("barcode", &R::barcode),
                field("sku", &R::sku), field("size", &R::size), field("color", &R::color),
                field("price_list1_usd", &R::price_list1_usd));
}

// Both parts are trimmed first. For example, (" M ", "") gives "M", ("", "") gives "Única" and
// ("32", "Azul") gives "32 / Azul".
std::string variant_label_of(const std::string& size, const std::string& color) {
  std::string s = trim_text(size), c = trim_text(color);
  if (s.empty() && c.empty()) return "\xC3\x9Anica";  // "Única"
  if (s.empty()) return c;
  if (c.empty()) return s;
  return s + " / " + c;
}

// The bytes of a Code 128 set B barcode command's data: printable ASCII
// only, at most 40 of them, each "{" doubled because "{" starts a code-set
// switch in the printer's data and would otherwise be eaten.
std::string code128_escpos_data(std::string_view code) {
  // The limit of 40 is counted before doubling, so the result can reach 80 bytes. Every byte of a
  // multi-byte UTF-8 character is above 0x7E and is dropped, so "ÑÑ{1" keeps "{1" and returns
  // "{{1".
  std::string kept;
  for (unsigned char c : code) {
    if (kept.size() == 40) break;
    if (c >= 0x20 && c <= 0x7E) kept.push_back(static_cast<char>(c));
  }
  std::string out;
  for (char c : kept) {
    out.push_back(c);
    if (c == '{') out.push_back('{');
  }
  return out;
}

}  // namespace

Outcome<LabelPrintBundleDto> get_label_print_bundle(const Connection& conn, UserRole role,
                                                    const std::vector<LabelPrintRequestItem>& items) {
  // The role is checked first, so a refused user gets the role error even for an empty request.
  if (auto ok = check_role_allowed(role, kOwnerSupervisor); !ok) return fail(ok.error());
  // Zero quantities are dropped here, but duplicate variants stay as separate lines in request
  // order.
  std::vector<LabelPrintRequestItem> wanted;
  for (const auto& i : items) {
    if (i.qty > 0) wanted.push_back(i);
  }
  if (wanted.empty()) return fail(kNoItemsText);

  LabelPrintBundleDto bundle;
  // Any failure to read the name, even a missing settings table, falls back to "CARBUNEX" instead
  // of failing the bundle.
  bundle.store_name =
      read_store_name(conn).value_or(std::string("CARBUNEX"));

  // The texts read as SQLite converts them, as the labels always have; the
  // price must be a number or the variant is not found.
  auto st = conn.prepare(
      "SELECT IFNULL(CAST(p.name AS TEXT), '') AS product_name, "
      "IFNULL(CAST(v.barcode AS TEXT), '') AS barcode, IFNULL(CAST(v.sku AS TEXT), '') AS sku, "
      "IFNULL(CAST(v.size AS TEXT), '') AS size, IFNULL(CAST(v.color AS TEXT), '') AS color, p.price_list1_usd "
      "FROM product_variants v JOIN products p ON p.id = v.product_id WHERE v.id = ?1");
  // Prepared once and reset before each item's bind.
  if (!st) return fail(st.error());
  auto columns = RecordColumns<LabelVariantRow>::of(*st);
  if (!columns) return fail(columns.error());
  for (const auto& item : wanted) {
    // Every way one variant can fail (binding, no row, an unreadable column) gives this message
    // and fails the whole bundle; no variant is skipped.
    const std::string not_found = "Variante #" + std::to_string(item.variant_id) + " no encontrada.";
    st->reset();
    if (!st->bind_all({item.variant_id})) return fail(not_found);
    auto row = st->step();
    // !row is a step error; !*row means no variant has that id.
    if (!row || !*row) return fail(not_found);
    LabelVariantRow variant;
    // This fails, for example, when price_list1_usd holds text that is not a number.
    if (!columns->read(*st, variant)) return fail(not_found);
    LabelBundleItemDto line;
    line.variant_id = item.variant_id;
    // A blank or all-space barcode counts as none and falls back to the trimmed SKU. If both are
    // blank the code stays empty, and no bars are drawn later.
    line.code = trim_text(variant.barcode);
    if (line.code.empty()) line.code = trim_text(variant.sku);
    line.product_name = std::move(variant.product_name);
    line.variant_label = variant_label_of(variant.size, variant.color);
    line.price_usd = variant.price_list1_usd;
    // Each line is capped at 500 on its own; the total over all lines is capped again in
    // expand_label_copies.
    line.qty = std::min<std::uint64_t>(item.qty, kMaxLabels);
    bundle.items.push_back(std::move(line));
  }
  return bundle;
}

// The pointers point into items, so items must outlive the result and must not be resized while it
// is in use. For example, quantities of 300 and 300 give 300 pointers to the first item and 200 to
// the second.
std::vector<const LabelBundleItemDto*> expand_label_copies(const std::vector<LabelBundleItemDto>& items) {
  std::vector<const LabelBundleItemDto*> out;
  for (const auto& item : items) {
    for (std::uint64_t k = 0; k < item.qty; ++k) {
      if (out.size() == kMaxLabels) return out;
      out.push_back(&item);
    }
  }
  return out;
}

std::string fit_text(std::string_view text, std::size_t n) {
  // Lengths are in characters, not bytes: "ñññ" with n 2 gives "ñ.". With n 0 a non-empty text
  // becomes ".", one character longer than n.
  if (char_count(text) <= n) return std::string(text);
  return take_chars(text, n == 0 ? 0 : n - 1) + ".";
}

std::string build_escpos_labels(const std::vector<LabelBundleItemDto>& items, std::string_view store_name,
                                bool include_price, bool include_store_name) {
  auto labels = expand_label_copies(items);
  // The same opening bytes as escpos_ticket_job, sent once for the whole job.
  std::string job = "\x1B\x40\x1B\x74\x02";
  // This is a sizing guess only; the string grows past it when the texts are long.
  job.reserve(labels.size() * 160 + 8);
  // A blank store name prints no store line even when one is asked for.
  const bool show_store = include_store_name && !trim_text(store_name).empty();
  for (const LabelBundleItemDto* l : labels) {
    job += "\x1B\x61\x01";
    if (show_store) {
      job += encode_cp850(fit_text(store_name, 38));
      job += '\n';
    }
    job += "\x1B\x45\x01";
    job += encode_cp850(fit_text(l->product_name, 38));
    job += '\n';
    // Built with an explicit length because the last byte is NUL, which would end the C string
    // literal and be lost.
    job += std::string("\x1B\x45\x00", 3);
    // With the price, the variant label is cut to 24 characters, giving for example "M | $12,50".
    // format_money writes 1234.5 as "1.234,50".
    if (include_price) job += encode_cp850(fit_text(l->variant_label, 24) + " | $" + format_money(l->price_usd));
    else job += encode_cp850(fit_text(l->variant_label, 38));
    job += '\n';
    job += "\x1D\x48\x02\x1D\x68\x48\x1D\x77\x02";
    std::string code = trim_text(l->code);
    // A valid EAN-13 sends only its first 12 digits, without the check digit, after a length byte
    // of 12.
    if (is_valid_ean13(code)) {
      job += "\x1D\x6B\x43\x0C";
      job += code.substr(0, 12);
    } else if (std::string data = code128_escpos_data(code); !data.empty()) {
      job += "\x1D\x6B\x49";
      // The length byte counts the "{B" prefix too: "ABC-123" gives 7 + 2 = 9 and "{{1" gives 5.
      // It is at most 82, so it fits in one byte.
      job.push_back(static_cast<char>(data.size() + 2));
      job += "{B";
      job += data;
    }
    // Every label ends with these same closing bytes, whether or not it got a barcode.
    job += "\n\n\x1D\x56\x42\x08";
  }
  return job;
}

std::string render_label_roll_pdf(const std::vector<LabelBundleItemDto>& items, std::string_view store_name,
                                  bool include_price, bool include_store_name) {
  auto labels = expand_label_copies(items);
  // No labels still gives a valid PDF: one blank letter-size page, not a roll-size one.
  if (labels.empty()) return assemble_pdf_document({PdfPage{612.0f, 792.0f, {}}}, "/Helvetica", "/Helvetica-Bold");
  // Half the 226.77-point page width; every text line and the bars are centred on it.
  constexpr double cx = 113.385;
  std::vector<PdfPage> pages;
  pages.reserve(labels.size());
  for (const LabelBundleItemDto* l : labels) {
    // 226.77 points is 80 mm at 72 points per inch; each label gets its own page, 116 points tall.
    PdfPage page{226.77f, 116.0f, {}};
    std::string& c = page.content;
    c.reserve(800);
    double y = 101.0;
    // The flag alone moves the product name down to 89.5, even when the store name is empty and
    // draws nothing.
    if (include_store_name) {
      pdf_text_centered(c, "/F1", 7.5, cx, 101.0, fit_text(store_name, 30), 0.48);
      y = 89.5;
    }
    pdf_text_centered(c, "/F2", 9.5, cx, y, fit_text(l->product_name, 30), 0.5);
    y -= 11.0;
    std::string variant = include_price ? fit_text(l->variant_label, 20) + "  \xC2\xB7  $" + format_money(l->price_usd)
                                        : fit_text(l->variant_label, 32);
    pdf_text_centered(c, "/F1", 8.0, cx, y, variant, 0.48);
    // Bars are drawn only when the code can be encoded; the code's text at y 9 is drawn either
    // way.
    if (auto sym = encode_barcode_modules(l->code)) pdf_barcode_bars(c, sym->modules, cx, 20.0, 190.77, 38.0);
    pdf_text_centered(c, "/F1", 8.2, cx, 9.0, l->code, 0.52);
    pages.push_back(std::move(page));
  }
  return assemble_pdf_document(pages, "/Helvetica", "/Helvetica-Bold");
}

std::string render_label_sheet_pdf(const std::vector<LabelBundleItemDto>& items, std::string_view store_name,
                                   bool include_price, bool include_store_name) {
  auto labels = expand_label_copies(items);
  std::vector<PdfPage> pages;
  // No labels still gives one blank page, so the PDF stays valid.
  if (labels.empty()) pages.push_back(PdfPage{612.0f, 792.0f, {}});
  // Each page holds 24 cells, filled three across and eight down, left to right and then top to
  // bottom.
  for (std::size_t start = 0; start < labels.size(); start += 24) {
    std::size_t count = std::min<std::size_t>(24, labels.size() - start);
    PdfPage page{612.0f, 792.0f, {}};
    std::string& c = page.content;
    c.reserve(640 * count);
    for (std::size_t k = 0; k < count; ++k) {
      const LabelBundleItemDto* l = labels[start + k];
      const double col = static_cast<double>(k % 3), row = static_cast<double>(k / 3);
      const double x = 24.0 + 191.0 * col;
      // Cells are 182 by 87.75 with a 191-point column pitch and a 6-point gap between rows,
      // counted down from 768. For example, k 23 is column 2, row 7, so x = 24 + 382 = 406 and y =
      // 768 − 702 − 42 = 24.
      const double y = 768.0 - 87.75 * (row + 1.0) - 6.0 * row;
      const double top = y + 87.75, cx = x + 91.0;
      c += "0.84 0.86 0.90 RG 0.4 w " + pdf_number(x) + " " + pdf_number(y) + " 182.00 87.75 re S\n";
      if (include_store_name) pdf_text_at(c, "/F1", 6.5, x + 7.0, top - 12.0, fit_text(store_name, 20));
      if (include_price) {
        std::string price = "$" + format_money(l->price_usd);
        // Right-aligns the price on x + 175 using a width estimate of characters × 8 × 0.52, never
        // left of x + 7. For example, "$12,50" at x 24 gives 199 − 24.96 = 174.04.
        double px = std::max(x + 175.0 - static_cast<double>(char_count(price)) * 8.0 * 0.52, x + 7.0);
        pdf_text_at(c, "/F2", 8.0, px, top - 12.0, price);
      }
      // With either header item the name sits 23 below the cell top, otherwise 15 below it.
      const double name_y = (include_store_name || include_price) ? top - 23.0 : top - 15.0;
      pdf_text_centered(c, "/F2", 8.2, cx, name_y, fit_text(l->product_name, 28), 0.5);
      pdf_text_centered(c, "/F1", 6.8, cx, name_y - 9.5, fit_text(l->variant_label, 30), 0.48);
      if (auto sym = encode_barcode_modules(l->code)) pdf_barcode_bars(c, sym->modules, cx, y + 16.5, 154.0, 24.5);
      pdf_text_centered(c, "/F1", 7.2, cx, y + 6.5, l->code, 0.52);
    }
    pages.push_back(std::move(page));
  }
  return assemble_pdf_document(pages, "/Helvetica", "/Helvetica-Bold");
}

Outcome<PdfExportDataDto> export_barcode_labels_pdf_data(DocumentSource& source, const LabelPrintRequest& req) {
  auto bundle = source.label_print_bundle(req.items);
  if (!bundle) return fail(bundle.error());
  // Only "thermal_pdf", after trimming, gives the roll; "carta", "thermal_raw" or any other text
  // gives the letter sheet.
  const bool roll = trim_text(req.format) == "thermal_pdf";
  std::string pdf = roll ? render_label_roll_pdf(bundle->items, bundle->store_name, req.include_price,
                                                 req.include_store_name)
                         : render_label_sheet_pdf(bundle->items, bundle->store_name, req.include_price,
                                                  req.include_store_name);
  return save_pdf_export(source.data_dir(), roll ? "CARBUNEX_Etiquetas_80mm" : "CARBUNEX_Etiquetas_Carta", pdf, "");
}

Outcome<std::string> export_barcode_labels_escpos_b64(DocumentSource& source, const LabelPrintRequest& req) {
  auto bundle = source.label_print_bundle(req.items);
  if (!bundle) return fail(bundle.error());
  // This is the same job the thermal print sends, base64-encoded so it travels as text. No printer
  // check is made here.
  return base64_encode(
      build_escpos_labels(bundle->items, bundle->store_name, req.include_price, req.include_store_name));
}

Outcome<std::string> print_barcode_labels_thermal(DocumentSource& source, const LabelPrintRequest& req) {
  auto settings = source.store_settings();
  if (!settings) return fail(settings.error());
  // The printer check comes before the bundle, so a missing or PDF printer fails without reading
  // any variant.
  if (trim_text(settings->printer_name).empty() || is_pdf_printer_name(settings->printer_name)) {
    return fail(kNoThermalPrinterText);
  }
  auto bundle = source.label_print_bundle(req.items);
  if (!bundle) return fail(bundle.error());
  std::uint64_t n = 0;
  for (const auto& i : bundle->items) n += i.qty;
  // Each qty is already at most 500, and the sum is capped as in expand_label_copies, so the
  // message counts the labels actually in the job.
  n = std::min<std::uint64_t>(n, kMaxLabels);
  std::string job = build_escpos_labels(bundle->items, bundle->store_name, req.include_price, req.include_store_name);
  if (auto sent = send_raw_to_printer(settings->printer_name, job, kLabelJobName); !sent) return fail(sent.error());
  return std::to_string(n) + " etiqueta(s) enviadas a impresora térmica 80mm.";
}

}  // namespace carbunex
