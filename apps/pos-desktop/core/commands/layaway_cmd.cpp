// Commands of the layaways and the Cashea receivables: decode the page's
// arguments, run the table's guard and route to the local body or to the
// main register. The rules live in sales/layaways and sales/cashea.
#include <vector>

#include "commands/command_codec.h"
#include "commands/command_groups.h"
#include "sales/cashea.h"
#include "sales/layaways.h"

namespace carbunex {

namespace {

Outcome<OrderedJson> cmd_list_cashea_receivables(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return call.route(
      "list_cashea_receivables", Json::object(),
      [&]() -> Outcome<OrderedJson> {
        auto rows = list_cashea_receivables(call.db());
        if (!rows) return fail(rows.error());
        return list_to_json(*rows);
      },
      remote_list<CasheaReceivableDto>("list_cashea_receivables"));
}

Outcome<OrderedJson> cmd_settle_cashea_receivable(CommandCall& call) {
  auto id = call.arg<std::int64_t>("id");
  if (!id) return fail(id.error());
  auto note = call.arg<std::string>("settlementNote");
  if (!note) return fail(note.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "settle_cashea_receivable", Json{{"id", *id}, {"settlement_note", *note}},
      [&]() -> Outcome<OrderedJson> {
        if (auto done = settle_cashea_receivable(call.db(), *actor, *id, *note); !done) return fail(done.error());
        return OrderedJson(nullptr);
      },
      remote_null("settle_cashea_receivable"));
}

Outcome<OrderedJson> cmd_list_layaways(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return call.route(
      "list_layaways", Json::object(),
      [&]() -> Outcome<OrderedJson> {
        auto rows = list_layaways(call.db());
        if (!rows) return fail(rows.error());
        return list_to_json(*rows);
      },
      remote_list<LayawayDto>("list_layaways"));
}

Outcome<OrderedJson> cmd_create_layaway(CommandCall& call) {
  auto req = call.arg<CreateLayawayRequest>("req");
  if (!req) return fail(req.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "create_layaway", Json{{"req", to_rpc_json(*req)}},
      [&]() -> Outcome<OrderedJson> {
        auto id = create_layaway(call.db(), *actor, *req);
        if (!id) return fail(id.error());
        return OrderedJson(*id);
      },
      [](const Json& result) -> Outcome<OrderedJson> {
        std::int64_t id = 0;
        if (auto err = decode_field(result, id); !err.empty()) return fail(rpc_format_error("create_layaway", err));
        return OrderedJson(id);
      });
}

Outcome<OrderedJson> cmd_add_layaway_payment(CommandCall& call) {
  auto req = call.arg<AddLayawayPaymentRequest>("req");
  if (!req) return fail(req.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return call.route(
      "add_layaway_payment", Json{{"req", to_rpc_json(*req)}},
      [&]() -> Outcome<OrderedJson> {
        if (auto done = add_layaway_payment(call.db(), *actor, *req); !done) return fail(done.error());
        return OrderedJson(nullptr);
      },
      remote_null("add_layaway_payment"));
}

constexpr NamedHandler kHandlers[] = {
    {"list_cashea_receivables", cmd_list_cashea_receivables},
    {"settle_cashea_receivable", cmd_settle_cashea_receivable},
    {"list_layaways", cmd_list_layaways},
    {"create_layaway", cmd_create_layaway},
    {"add_layaway_payment", cmd_add_layaway_payment},
};

}  // namespace

std::span<const NamedHandler> layaway_command_handlers() { return kHandlers; }

}  // namespace carbunex
