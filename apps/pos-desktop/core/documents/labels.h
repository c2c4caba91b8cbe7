// Barcode price labels for chosen variants: the label data read from the
// store database (or fetched from the main register), the copies expanded up
// to 500 labels, and the three outputs: an 80 mm roll PDF (one label per
// page), a letter sheet PDF (24 labels per page) and an ESC/POS job.
// get_label_print_bundle locks the database itself; the rest is pure or
// runs on the command thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/db_state.h"
#include "auth/roles.h"
#include "commands/command_call.h"
#include "db/json_decode.h"
#include "documents/label_records.h"
#include "documents/ticket_documents.h"

namespace carbunex {

inline constexpr std::size_t kMaxLabels = 500;

struct LabelBundleItemDto {
  std::int64_t variant_id = 0;
  std::string code;  // barcode, or the SKU when there is none
  std::string product_name;
  std::string variant_label;  // "M / Rojo", or "Única"
  double price_usd = 0.0;     // list 1
  std::uint64_t qty = 0;      // copies, at most 500

  bool operator==(const LabelBundleItemDto&) const = default;
};
OrderedJson to_json(const LabelBundleItemDto& in);
std::string decode_field(const Json& v, LabelBundleItemDto& out);

struct LabelPrintBundleDto {
  std::string store_name;
  std::vector<LabelBundleItemDto> items;

  bool operator==(const LabelPrintBundleDto&) const = default;
};
OrderedJson to_json(const LabelPrintBundleDto& in);
std::string decode_field(const Json& v, LabelPrintBundleDto& out);

// The body of the RPC method of the same name.
Outcome<LabelPrintBundleDto> get_label_print_bundle(DbState& db, UserRole role,
                                                    const std::vector<LabelPrintRequestItem>& items);
// Local body or the main register, by the network mode.
Outcome<LabelPrintBundleDto> fetch_label_print_bundle(CommandContext& ctx, UserRole role,
                                                      const std::vector<LabelPrintRequestItem>& items);

// Each item `qty` times, in order, stopping at 500 labels.
std::vector<const LabelBundleItemDto*> expand_label_copies(const std::vector<LabelBundleItemDto>& items);

// Whole when it has at most n characters, else its first n-1 and ".".
std::string fit_text(std::string_view text, std::size_t n);

std::string build_escpos_labels(const std::vector<LabelBundleItemDto>& items, std::string_view store_name,
                                bool include_price, bool include_store_name);

std::string render_label_roll_pdf(const std::vector<LabelBundleItemDto>& items, std::string_view store_name,
                                  bool include_price, bool include_store_name);
std::string render_label_sheet_pdf(const std::vector<LabelBundleItemDto>& items, std::string_view store_name,
                                   bool include_price, bool include_store_name);

// The three label commands after their role guard.
Outcome<PdfExportDataDto> export_barcode_labels_pdf_data(CommandContext& ctx, UserRole role,
                                                         const LabelPrintRequest& req);
Outcome<std::string> export_barcode_labels_escpos_b64(CommandContext& ctx, UserRole role, const LabelPrintRequest& req);
Outcome<std::string> print_barcode_labels_thermal(CommandContext& ctx, UserRole role, const LabelPrintRequest& req);

}  // namespace carbunex
