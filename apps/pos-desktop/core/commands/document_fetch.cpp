/*
 * Supplies the records a document needs, taken either from this machine's store or from the main
 * register. Each public method loads the network config. When runs_locally allows it, the method
 * calls read_here, which confirms the session's account under the store lock and passes it to the
 * local query. Otherwise ask_main forwards an RPC with snake_case params and decodes the reply
 * into the same record type. store_settings then puts a client terminal's own printer name and
 * paper width over the reply.
 */
#include "commands/document_fetch.h"

#include "cash/cash_audit.h"
#include "cash/sales_analytics.h"
#include "documents/labels.h"
#include "documents/ticket_text.h"
#include "settings/store_settings.h"

namespace carbunex {

template <class Record, class Read>
Outcome<Record> CommandDocumentSource::read_here(Read&& read) const {
  return scope_.with_store([&](const Store& store) -> Outcome<Record> {
    // This machine holds the users table: the account behind the session
    // is read as stored now, so a role taken away counts at once.
    auto acting = scope_.call().confirm_account(store.conn, scope_.user());
    // A failed confirmation ends the read with its error before the query runs.
    if (!acting) return fail(acting.error());
    return read(store, *acting);
  });
}

template <class Record>
Outcome<Record> CommandDocumentSource::ask_main(const LocalNetworkConfig& cfg, std::string_view method,
                                                const Json& params, bool needs_session) const {
  auto reply = scope_.ctx().forwarder.forward(cfg, scope_.call().session(), method, params, needs_session);
  if (!reply) return fail(reply.error());
  // decode_field reports a fault as non-empty text, and an empty string means the record decoded.
  Record record{};
  if (auto err = decode_field(*reply, record); !err.empty()) {
    // Prefixed with the method name, giving text such as "Error de formato RPC
    // (get_store_settings): detail".
    return fail(command_detail::rpc_format_error(method, err));
  }
  return record;
}

Outcome<TicketBundleDto> CommandDocumentSource::sale_ticket_bundle(std::int64_t sale_id) {
  LocalNetworkConfig cfg = load_network_config();
  if (runs_locally(cfg.mode)) {
    return read_here<TicketBundleDto>(
        [&](const Store& store, const ActiveUser&) { return get_sale_ticket_bundle(store.conn, sale_id, std::nullopt); });
  }
  // Stays JSON null unless a client terminal has its own width set. For example, a width of 58 is
  // sent as paper_width_mm 58.
  Json width = nullptr;
  if (cfg.mode == NetworkMode::client_terminal && cfg.local_paper_width_mm) width = *cfg.local_paper_width_mm;
  return ask_main<TicketBundleDto>(cfg, "get_sale_ticket_bundle", Json{{"sale_id", sale_id}, {"paper_width_mm", width}},
                                   true);
}

Outcome<StoreSettingsDto> CommandDocumentSource::store_settings() {
  LocalNetworkConfig cfg = load_network_config();
  if (runs_locally(cfg.mode)) {
    return read_here<StoreSettingsDto>(
        [](const Store& store, const ActiveUser&) { return read_store_settings(store.conn); });
  }
  // Unlike the page's own settings command, a document's settings go with
  // the session of the role: the window's resumed session on its own
  // service, the login's token on a secondary register.
  auto settings = ask_main<StoreSettingsDto>(cfg, "get_store_settings", Json::object(), true);
  // A forward or decode failure is returned as it is, without the printer fields.
  if (!settings) return settings;
  // This machine's printer fields as its configuration stands after the reply.
  LocalNetworkConfig now = load_network_config();
  // Only a client terminal's fields override the reply, and only those that are set. In other
  // modes the printer fields are left as the reply gave them.
  if (now.mode == NetworkMode::client_terminal) {
    if (now.local_printer_name) settings->printer_name = *now.local_printer_name;
    if (now.local_paper_width_mm) settings->paper_width_mm = *now.local_paper_width_mm;
  }
  return settings;
}

Outcome<LabelPrintBundleDto> CommandDocumentSource::label_print_bundle(const std::vector<LabelPrintRequestItem>& items) {
  LocalNetworkConfig cfg = load_network_config();
  if (runs_locally(cfg.mode)) {
    return read_here<LabelPrintBundleDto>(
        [&](const Store& store, const ActiveUser& user) { return get_label_print_bundle(store.conn, user.role, items); });
  }
  return ask_main<LabelPrintBundleDto>(cfg, "get_label_print_bundle", Json{{"items", rpc_value(items)}}, true);
}

Outcome<AuditPdfBundleDto> CommandDocumentSource::cash_audit_bundle(std::int64_t register_id) {
  LocalNetworkConfig cfg = load_network_config();
  if (runs_locally(cfg.mode)) {
    return read_here<AuditPdfBundleDto>([&](const Store& store, const ActiveUser& user) {
      return get_cash_audit_bundle(store.conn, user.role, register_id);
    });
  }
  return ask_main<AuditPdfBundleDto>(cfg, "get_cash_audit_bundle", Json{{"register_id", register_id}}, true);
}

Outcome<SalesAnalyticsReportDto> CommandDocumentSource::sales_analytics(const SalesAnalyticsQuery& query) {
  LocalNetworkConfig cfg = load_network_config();
  if (runs_locally(cfg.mode)) {
    return read_here<SalesAnalyticsReportDto>(
        [&](const Store& store, const ActiveUser& user) { return get_sales_analytics(store, user.role, query); });
  }
  // The query is sent through to_rpc_json, while the label items above go through rpc_value.
  return ask_main<SalesAnalyticsReportDto>(cfg, "get_sales_analytics", Json{{"query", to_rpc_json(query)}}, true);
}

// This machine's data folder in every network mode.
std::filesystem::path CommandDocumentSource::data_dir() const { return scope_.call().db().data_dir(); }

}  // namespace carbunex
