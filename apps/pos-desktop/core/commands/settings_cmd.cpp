#include "commands/settings_cmd.h"
#include "commands/command_codec.h"

#include "settings/bcv_rate.h"
#include "settings/store_settings.h"

namespace carbunex {

namespace {

Outcome<StoreSettingsDto> settings_from_reply(std::string_view method, const Json& result) {
  StoreSettingsDto s;
  if (auto err = decode_field(result, s); !err.empty()) return fail(rpc_format_error(method, err));
  return s;
}

// A secondary register prints on its own printer: the printer fields of its
// network configuration, when set, stand in for the store-wide ones.
void apply_local_printer(const LocalNetworkConfig& cfg, StoreSettingsDto& s) {
  if (cfg.mode != NetworkMode::client_terminal) return;
  if (cfg.local_printer_name) s.printer_name = *cfg.local_printer_name;
  if (cfg.local_paper_width_mm) s.paper_width_mm = *cfg.local_paper_width_mm;
}

Json settings_params(const StoreSettingsDto& s) { return Json{{"input", Json(store_settings_to_json(s))}}; }

// Stores a rate on the machine that owns the database.
Outcome<OrderedJson> store_rate(CommandCall& call, const ActiveUser& actor, double rate) {
  return call.route(
      "update_bcv_rate", Json{{"rate", rate}},
      [&]() -> Outcome<OrderedJson> {
        auto stored = update_bcv_rate(call.db(), actor.id, actor.role, rate);
        if (!stored) return fail(stored.error());
        return OrderedJson(*stored);
      },
      [](const Json& result) -> Outcome<OrderedJson> {
        double stored = 0.0;
        if (auto err = decode_field(result, stored); !err.empty()) {
          return fail(rpc_format_error("update_bcv_rate", err));
        }
        return OrderedJson(stored);
      });
}

// client_terminal: the printer fields stay on this register, in its network
// configuration; everything else goes to the main register, which keeps its
// own printer fields.
Outcome<OrderedJson> update_settings_from_terminal(CommandCall& call, LocalNetworkConfig cfg,
                                                   const StoreSettingsDto& input) {
  cfg.local_printer_name = input.printer_name;
  cfg.local_paper_width_mm = input.paper_width_mm;
  if (auto saved = write_local_network_config_json(cfg); !saved) return fail(saved.error());

  StoreSettingsDto copy = input;
  auto current = call.ctx().forwarder.forward(cfg, call.session(), "get_store_settings", Json::object(), false);
  if (current) {
    if (auto main = settings_from_reply("get_store_settings", *current)) {
      copy.printer_name = main->printer_name;
      copy.paper_width_mm = main->paper_width_mm;
    }
  }
  auto reply = call.ctx().forwarder.forward(cfg, call.session(), "update_store_settings", settings_params(copy), true);
  if (!reply) return fail(reply.error());
  auto saved = settings_from_reply("update_store_settings", *reply);
  if (!saved) return fail(saved.error());
  saved->printer_name = input.printer_name;
  saved->paper_width_mm = input.paper_width_mm;
  return store_settings_to_json(*saved);
}

}  // namespace

Outcome<OrderedJson> cmd_get_store_settings(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return call.route(
      "get_store_settings", Json::object(),
      [&]() -> Outcome<OrderedJson> {
        auto s = get_store_settings(call.db());
        if (!s) return fail(s.error());
        return store_settings_to_json(*s);
      },
      [](const Json& result) -> Outcome<OrderedJson> {
        auto s = settings_from_reply("get_store_settings", result);
        if (!s) return fail(s.error());
        apply_local_printer(load_network_config(), *s);
        return store_settings_to_json(*s);
      },
      /*needs_session=*/false);
}

Outcome<OrderedJson> cmd_update_store_settings(CommandCall& call) {
  auto input = call.arg<StoreSettingsDto>("input");
  if (!input) return fail(input.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());

  LocalNetworkConfig cfg = load_network_config();
  if (cfg.mode == NetworkMode::client_terminal) return update_settings_from_terminal(call, std::move(cfg), *input);
  return call.route(
      "update_store_settings", settings_params(*input),
      [&]() -> Outcome<OrderedJson> {
        auto s = update_store_settings(call.db(), actor->id, actor->role, *input);
        if (!s) return fail(s.error());
        return store_settings_to_json(*s);
      },
      [](const Json& result) -> Outcome<OrderedJson> {
        auto s = settings_from_reply("update_store_settings", result);
        if (!s) return fail(s.error());
        return store_settings_to_json(*s);
      });
}

Outcome<OrderedJson> cmd_fetch_bcv_rate_online(CommandCall& call) {
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  // The fetch runs on this machine whatever its role; only the storing is
  // routed to the machine that owns the database.
  auto rate = fetch_official_rate();
  if (!rate) return fail(rate.error());
  return store_rate(call, *actor, *rate);
}

Outcome<OrderedJson> cmd_set_bcv_rate_manual(CommandCall& call) {
  auto rate = call.arg<double>("rate");
  if (!rate) return fail(rate.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());
  return store_rate(call, *actor, *rate);
}

}  // namespace carbunex
