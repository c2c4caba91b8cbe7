// Barcode price labels for chosen variants: the label data read from the
// store database, the copies expanded up to 500 labels, and the three
// outputs: an 80 mm roll PDF (one label per page), a letter sheet PDF
// (24 labels per page) and an ESC/POS job. get_label_print_bundle reads
// under the caller's database lock; the label commands take their data
// from a source and run on the command thread; the rest is pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "auth/roles.h"
#include "db/sqlite.h"
#include "documents/document_source.h"
#include "documents/label_records.h"
#include "documents/pdf_export.h"

namespace carbunex {

inline constexpr std::size_t kMaxLabels = 500;

// The body of the RPC method of the same name: owner or supervisor only.
Outcome<LabelPrintBundleDto> get_label_print_bundle(const Connection& conn, UserRole role,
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
Outcome<PdfExportDataDto> export_barcode_labels_pdf_data(DocumentSource& source, const LabelPrintRequest& req);
Outcome<std::string> export_barcode_labels_escpos_b64(DocumentSource& source, const LabelPrintRequest& req);
Outcome<std::string> print_barcode_labels_thermal(DocumentSource& source, const LabelPrintRequest& req);

}  // namespace carbunex
