/*
 * Fetches a sale's ticket bundle or the store settings, either from the local database or by
 * forwarding the RPC of the same name. A reply that does not decode becomes a Spanish format-error
 * text naming the method. Each call reads the network configuration itself to choose its path.
 */
#include "documents/document_fetch.h"

namespace carbunex {

std::string rpc_format_error_text(std::string_view method, const std::string& detail) {
  return "Error de formato RPC (" + std::string(method) + "): " + detail;
}

Outcome<TicketBundleDto> fetch_sale_ticket_bundle(CommandContext& ctx, std::int64_t sale_id) {
  LocalNetworkConfig cfg = load_network_config();
  // The local path passes no paper width.
  if (runs_locally(cfg.mode)) return get_sale_ticket_bundle(ctx.db, sale_id, std::nullopt);
  Json width = nullptr;
  // Stays JSON null unless this is a client terminal with its own width set.
  if (cfg.mode == NetworkMode::client_terminal && cfg.local_paper_width_mm) width = *cfg.local_paper_width_mm;
  Json params = {{"sale_id", sale_id}, {"paper_width_mm", width}};
  auto reply = ctx.forwarder.forward(cfg, ctx.session, "get_sale_ticket_bundle", params, true);
  if (!reply) return fail(reply.error());
  TicketBundleDto bundle;
  // A decode error keeps its detail, wrapped with the method name by rpc_format_error_text.
  if (auto err = decode_field(*reply, bundle); !err.empty()) {
    return fail(rpc_format_error_text("get_sale_ticket_bundle", err));
  }
  return bundle;
}

Outcome<StoreSettingsDto> fetch_store_settings(CommandContext& ctx) {
  LocalNetworkConfig cfg = load_network_config();
  if (runs_locally(cfg.mode)) return get_store_settings(ctx.db);
  auto reply = ctx.forwarder.forward(cfg, ctx.session, "get_store_settings", Json::object(),
                                     cfg.mode == NetworkMode::client_terminal);
  if (!reply) return fail(reply.error());
  StoreSettingsDto s;
  if (auto err = decode_field(*reply, s); !err.empty()) return fail(rpc_format_error_text("get_store_settings", err));
  // The configuration is read again after the round trip, so the overrides reflect it as it stands
  // on return. Each one replaces the server's value only when it is set.
  LocalNetworkConfig now = load_network_config();
  if (now.mode == NetworkMode::client_terminal) {
    if (now.local_printer_name) s.printer_name = *now.local_printer_name;
    if (now.local_paper_width_mm) s.paper_width_mm = *now.local_paper_width_mm;
  }
  return s;
}

}  // namespace carbunex
