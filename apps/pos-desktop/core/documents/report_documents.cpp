#include "documents/report_documents.h"

#include "cash/cash_audit.h"
#include "cash/sales_analytics.h"
#include "documents/analytics_report.h"
#include "documents/document_fetch.h"
#include "documents/pdf_save.h"

namespace carbunex {

namespace {

Outcome<AuditPdfBundleDto> fetch_cash_audit_bundle(CommandContext& ctx, UserRole role, std::int64_t register_id) {
  LocalNetworkConfig cfg = load_network_config();
  if (runs_locally(cfg.mode)) return get_cash_audit_bundle(ctx.db, role, register_id);
  auto reply =
      ctx.forwarder.forward(cfg, ctx.session, "get_cash_audit_bundle", Json{{"register_id", register_id}}, true);
  if (!reply) return fail(reply.error());
  AuditPdfBundleDto bundle;
  if (auto err = decode_field(*reply, bundle); !err.empty()) {
    return fail(rpc_format_error_text("get_cash_audit_bundle", err));
  }
  return bundle;
}

Outcome<SalesAnalyticsReportDto> fetch_sales_analytics(CommandContext& ctx, UserRole role,
                                                       const SalesAnalyticsQuery& query) {
  LocalNetworkConfig cfg = load_network_config();
  if (runs_locally(cfg.mode)) return get_sales_analytics(ctx.db, role, query);
  auto reply = ctx.forwarder.forward(cfg, ctx.session, "get_sales_analytics", Json{{"query", to_rpc_json(query)}}, true);
  if (!reply) return fail(reply.error());
  SalesAnalyticsReportDto report;
  if (auto err = decode_field(*reply, report); !err.empty()) {
    return fail(rpc_format_error_text("get_sales_analytics", err));
  }
  return report;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

}  // namespace

Outcome<PdfExportDataDto> export_cash_audit_pdf_data(CommandContext& ctx, UserRole role, std::int64_t register_id) {
  auto bundle = fetch_cash_audit_bundle(ctx, role, register_id);
  if (!bundle) return fail(bundle.error());
  std::string pdf = render_text_pdf(bundle->lines, bundle->bold, 595.0f, 9.5f, 36.0f, 42.0f, true);
  return save_pdf_export(ctx.db, "CARBUNEX_Cierre_Caja_" + std::to_string(register_id), pdf,
                         join_lines(bundle->lines));
}

Outcome<PdfExportDataDto> export_sales_analytics_pdf_data(CommandContext& ctx, UserRole role,
                                                          const SalesAnalyticsQuery& query) {
  auto settings = fetch_store_settings(ctx);
  if (!settings) return fail(settings.error());
  auto report = fetch_sales_analytics(ctx, role, query);
  if (!report) return fail(report.error());
  auto out = format_sales_analytics_report(settings->store_name, *report, query.branch_filter, query.terminal_filter);
  std::string base =
      "CARBUNEX_Ventas_" + sanitize_file_name(report->date_from) + "_al_" + sanitize_file_name(report->date_to);
  return save_pdf_export(ctx.db, base, out.pdf, std::move(out.text));
}

}  // namespace carbunex
