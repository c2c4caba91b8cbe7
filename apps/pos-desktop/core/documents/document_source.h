// Where a document's data comes from. Documents are laid out, saved and
// printed on the machine where the user works, but the data they show (a
// sale's ticket, the store settings, the label data, a closed shift's audit,
// the sales analytics) belongs to whoever holds the store database: this
// machine, or the main register on a secondary one. The documents ask this
// seam and never see the database lock, the session or the network; the
// command layer implements it for each call (commands/document_fetch.h).
//
// A source serves one command call on that call's thread. Every failure is
// the Spanish text of the body or the transport that produced it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/outcome.h"
#include "cash/cash_audit.h"
#include "cash/cash_records.h"
#include "documents/label_records.h"
#include "documents/ticket_text.h"
#include "settings/store_settings.h"

namespace carbunex {

class DocumentSource {
 public:
  virtual ~DocumentSource() = default;

  // The ticket of a sale, at the paper width of the machine that prints it.
  virtual Outcome<TicketBundleDto> sale_ticket_bundle(std::int64_t sale_id) = 0;
  // The store settings as this machine prints with them: a secondary
  // register's own printer and paper width stand in for the store's.
  virtual Outcome<StoreSettingsDto> store_settings() = 0;
  // The label data of the requested variants, for the user of the call.
  virtual Outcome<LabelPrintBundleDto> label_print_bundle(const std::vector<LabelPrintRequestItem>& items) = 0;
  // The audit lines of a closed shift, for the user of the call.
  virtual Outcome<AuditPdfBundleDto> cash_audit_bundle(std::int64_t register_id) = 0;
  // The sales analytics of the query, for the user of the call.
  virtual Outcome<SalesAnalyticsReportDto> sales_analytics(const SalesAnalyticsQuery& query) = 0;
  // This machine's data folder: where PDFs go when the user has neither a
  // Downloads nor a Documents folder.
  virtual std::filesystem::path data_dir() const = 0;
};

}  // namespace carbunex
