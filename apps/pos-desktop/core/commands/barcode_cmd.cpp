// The page's barcode label commands: labels as a roll or letter-sheet PDF,
// as an ESC/POS job in Base64, or printed on the store's thermal printer.
#include "commands/command_groups.h"
#include "documents/labels.h"

namespace carbunex {

namespace {

Outcome<OrderedJson> cmd_export_barcode_labels_pdf_data(CommandCall& call) {
  auto req = call.arg<LabelPrintRequest>("req");
  if (!req) return fail(req.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  auto data = export_barcode_labels_pdf_data(call.ctx(), actor->role, *req);
  if (!data) return fail(data.error());
  return to_json(*data);
}

Outcome<OrderedJson> cmd_export_barcode_labels_escpos_b64(CommandCall& call) {
  auto req = call.arg<LabelPrintRequest>("req");
  if (!req) return fail(req.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  auto b64 = export_barcode_labels_escpos_b64(call.ctx(), actor->role, *req);
  if (!b64) return fail(b64.error());
  return OrderedJson(*b64);
}

Outcome<OrderedJson> cmd_print_barcode_labels_thermal(CommandCall& call) {
  auto req = call.arg<LabelPrintRequest>("req");
  if (!req) return fail(req.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  auto msg = print_barcode_labels_thermal(call.ctx(), actor->role, *req);
  if (!msg) return fail(msg.error());
  return OrderedJson(*msg);
}

constexpr NamedHandler kHandlers[] = {
    {"export_barcode_labels_pdf_data", cmd_export_barcode_labels_pdf_data},
    {"export_barcode_labels_escpos_b64", cmd_export_barcode_labels_escpos_b64},
    {"print_barcode_labels_thermal", cmd_print_barcode_labels_thermal},
};

}  // namespace

std::span<const NamedHandler> barcode_command_handlers() { return kHandlers; }

}  // namespace carbunex
