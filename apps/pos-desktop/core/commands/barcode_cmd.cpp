// The page's barcode label commands: labels as a roll or letter-sheet PDF,
// as an ESC/POS job in Base64, or printed on the store's thermal printer.
// Like every document, the labels are made on the machine where the user
// works; only the label data and the store settings come through the
// command's document source (document_fetch.h).
#include <array>
#include <string>
#include <vector>

#include "commands/command_groups.h"
#include "commands/document_fetch.h"
#include "documents/labels.h"

namespace carbunex {

namespace {

constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);
constexpr CommandOptions kHere{.rpc = Rpc::local};

struct LabelRequestArgs {
  LabelPrintRequest req;
};
constexpr auto fields(const LabelRequestArgs*) {
  return record("LabelRequestArgs", field("req", &LabelRequestArgs::req));
}

// The params of the main register's label-data method.
struct LabelBundleArgs {
  std::vector<LabelPrintRequestItem> items;
};
constexpr auto fields(const LabelBundleArgs*) {
  return record("LabelBundleArgs", field("items", &LabelBundleArgs::items));
}

// The main register's side of the label commands: the label rows and the
// store name; the calling register lays the labels out and prints them.
Outcome<LabelPrintBundleDto> label_bundle_body(const CommandScope& s, const LabelBundleArgs& a) {
  return get_label_print_bundle(s.store().conn, s.user().role, a.items);
}

// The role goes before the items are read: a refused caller learns nothing
// about which variants exist.
constexpr CommandOptions kServesLabelData{.rpc = Rpc::local, .rpc_guard_first = true};

Outcome<PdfExportDataDto> labels_pdf_body(const CommandScope& s, const LabelRequestArgs& a) {
  CommandDocumentSource source(s);
  return export_barcode_labels_pdf_data(source, a.req);
}

Outcome<std::string> labels_escpos_body(const CommandScope& s, const LabelRequestArgs& a) {
  CommandDocumentSource source(s);
  return export_barcode_labels_escpos_b64(source, a.req);
}

Outcome<std::string> labels_thermal_body(const CommandScope& s, const LabelRequestArgs& a) {
  CommandDocumentSource source(s);
  return print_barcode_labels_thermal(source, a.req);
}

constexpr std::array kBarcodeCommands = {
    command<LabelRequestArgs, PdfExportDataDto, labels_pdf_body, DbUse::none>("export_barcode_labels_pdf_data", kAdmin,
                                                                              kServesLabelData)
        .serving<LabelBundleArgs, LabelPrintBundleDto, label_bundle_body>("get_label_print_bundle"),
    command<LabelRequestArgs, std::string, labels_escpos_body, DbUse::none>("export_barcode_labels_escpos_b64",
                                                                           kAdmin, kHere),
    command<LabelRequestArgs, std::string, labels_thermal_body, DbUse::none>("print_barcode_labels_thermal", kAdmin,
                                                                            kHere),
};

}  // namespace


std::span<const CommandDescriptor> barcode_commands() { return kBarcodeCommands; }

}  // namespace carbunex
