// The documents' data for one command call, by the machine's network mode.
// In standalone and cloud_sync the local bodies read this machine's store
// database, each read under a database lock of its own with the command's
// clock, for the account behind the session as stored now. Otherwise the
// main register (or, in server_host, this machine's background service)
// answers the RPC method of the same name, and its reply is read as the
// same record ("Error de formato RPC (method): detail" when it is not). A
// client terminal asks for the ticket at its own paper width and prints on
// its own printer when its network configuration names them.
//
// The lock is never held between reads, so laying out, saving and printing
// never keep other commands waiting. Lives inside one command body, on its
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "commands/command_descriptor.h"
#include "documents/document_source.h"

namespace carbunex {

class CommandDocumentSource final : public DocumentSource {
 public:
  explicit CommandDocumentSource(const CommandScope& scope) : scope_(scope) {}

  Outcome<TicketBundleDto> sale_ticket_bundle(std::int64_t sale_id) override;
  Outcome<StoreSettingsDto> store_settings() override;
  Outcome<LabelPrintBundleDto> label_print_bundle(const std::vector<LabelPrintRequestItem>& items) override;
  Outcome<AuditPdfBundleDto> cash_audit_bundle(std::int64_t register_id) override;
  Outcome<SalesAnalyticsReportDto> sales_analytics(const SalesAnalyticsQuery& query) override;
  std::filesystem::path data_dir() const override;

 private:
  // Runs `read(store, acting_user)` under the database lock.
  template <class Record, class Read>
  Outcome<Record> read_here(Read&& read) const;
  // The RPC method's reply, read as `Record`.
  template <class Record>
  Outcome<Record> ask_main(const LocalNetworkConfig& cfg, std::string_view method, const Json& params,
                           bool needs_session) const;

  const CommandScope& scope_;
};

}  // namespace carbunex
