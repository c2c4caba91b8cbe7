// Commands of the counter's sales: the price preview, the sale, the recent
// sales list, the void and the size exchange. Each decodes the page's
// arguments, runs the table's guard and routes to the local body or to the
// main register; the rules live in sales/.
#include <vector>

#include "app/network_config.h"
#include "commands/command_codec.h"
#include "commands/command_groups.h"
#include "sales/recent_sales.h"
#include "sales/sale_preview.h"
#include "sales/sale_recording.h"
#include "sales/voids_exchanges.h"

namespace carbunex {

namespace {

Outcome<OrderedJson> cmd_preview_sale_totals(CommandCall& call) {
  auto items = call.arg<std::vector<CartLineRequest>>("items");
  if (!items) return fail(items.error());
  auto payments = call.arg<std::vector<PaymentLineInput>>("payments");
  if (!payments) return fail(payments.error());
  auto change = call.arg<double>("requestedChangeUsd");
  if (!change) return fail(change.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  Json params{{"items", rpc_list(*items)}, {"payments", rpc_list(*payments)}, {"requested_change_usd", *change}};
  return call.route(
      "preview_sale_totals", params,
      [&]() -> Outcome<OrderedJson> {
        auto totals = preview_sale_totals(call.db(), *items, *payments, *change);
        if (!totals) return fail(totals.error());
        return to_json(*totals);
      },
      remote_record<CalculatedSaleTotals>("preview_sale_totals"));
}

Outcome<OrderedJson> cmd_create_sale(CommandCall& call) {
  auto req = call.arg<CreateSaleRequest>("req");
  if (!req) return fail(req.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "create_sale", Json{{"req", to_rpc_json(*req)}},
      [&]() -> Outcome<OrderedJson> {
        auto sale = create_sale(call.db(), *actor, load_network_config().terminal_name, *req);
        if (!sale) return fail(sale.error());
        return to_json(*sale);
      },
      remote_record<SaleSummaryDto>("create_sale"));
}

Outcome<OrderedJson> cmd_list_recent_sales(CommandCall& call) {
  auto limit = call.opt_arg<std::int64_t>("limit");
  if (!limit) return fail(limit.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  Json params{{"limit", *limit ? Json(**limit) : Json(nullptr)}};
  auto to_page = [](const std::vector<SaleSummaryDto>& sales) {
    OrderedJson list = OrderedJson::array();
    for (const auto& s : sales) list.push_back(to_json(s));
    return list;
  };
  return call.route(
      "list_recent_sales", params,
      [&]() -> Outcome<OrderedJson> {
        auto sales = list_recent_sales(call.db(), *limit);
        if (!sales) return fail(sales.error());
        return to_page(*sales);
      },
      [to_page](const Json& result) -> Outcome<OrderedJson> {
        std::vector<SaleSummaryDto> sales;
        if (auto err = decode_field(result, sales); !err.empty()) {
          return fail(rpc_format_error("list_recent_sales", err));
        }
        return to_page(sales);
      });
}

Outcome<OrderedJson> cmd_void_sale(CommandCall& call) {
  auto sale_id = call.arg<std::int64_t>("saleId");
  if (!sale_id) return fail(sale_id.error());
  auto reason = call.arg<std::string>("reason");
  if (!reason) return fail(reason.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "void_sale", Json{{"reason", *reason}, {"sale_id", *sale_id}},
      [&]() -> Outcome<OrderedJson> {
        if (auto done = void_sale(call.db(), *actor, *sale_id, *reason); !done) return fail(done.error());
        return OrderedJson(nullptr);
      },
      [](const Json& result) -> Outcome<OrderedJson> {
        if (!result.is_null()) return fail(rpc_format_error("void_sale", invalid_type(result, "unit")));
        return OrderedJson(nullptr);
      });
}

Outcome<OrderedJson> cmd_process_size_exchange(CommandCall& call) {
  auto req = call.arg<ProcessExchangeRequest>("req");
  if (!req) return fail(req.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "process_size_exchange", Json{{"req", to_rpc_json(*req)}},
      [&]() -> Outcome<OrderedJson> {
        auto diff = process_size_exchange(call.db(), *actor, *req);
        if (!diff) return fail(diff.error());
        return OrderedJson(*diff);
      },
      [](const Json& result) -> Outcome<OrderedJson> {
        double diff = 0.0;
        if (auto err = decode_field(result, diff); !err.empty()) {
          return fail(rpc_format_error("process_size_exchange", err));
        }
        return OrderedJson(diff);
      });
}

constexpr NamedHandler kHandlers[] = {
    {"preview_sale_totals", cmd_preview_sale_totals},
    {"create_sale", cmd_create_sale},
    {"list_recent_sales", cmd_list_recent_sales},
    {"void_sale", cmd_void_sale},
    {"process_size_exchange", cmd_process_size_exchange},
};

}  // namespace

std::span<const NamedHandler> sales_command_handlers() { return kHandlers; }

}  // namespace carbunex
