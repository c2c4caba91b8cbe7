#include "commands/auth_cmd.h"
#include "commands/command_codec.h"

#include "auth/users.h"

namespace carbunex {

namespace {

std::string decode_field(const Json& v, PublicUserSummary& out) {
  RecordReader r(v, "PublicUserSummary", 6);
  r.field("id", out.id)
      .field("full_name", out.full_name)
      .field("role", out.role)
      .field("commission_pct", out.commission_pct)
      .field("active", out.active)
      .field("must_change_pin", out.must_change_pin);
  return r.finish();
}

OrderedJson users_to_json(const std::vector<PublicUserSummary>& users) {
  OrderedJson list = OrderedJson::array();
  for (const auto& u : users) list.push_back(to_json(u));
  return list;
}

// The main register's answer to a LAN login: {user, token} or [user, token].
struct RemoteLogin {
  ActiveUser user;
  std::string token;
};

Outcome<RemoteLogin> remote_login_from_json(const Json& v) {
  const Json* user = nullptr;
  const Json* token = nullptr;
  if (v.is_array()) {
    if (v.size() != 2) return fail("invalid length " + std::to_string(v.size()) + ", expected struct RemoteLoginResp with 2 elements");
    user = &v[0];
    token = &v[1];
  } else if (v.is_object()) {
    auto u = v.find("user");
    if (u == v.end()) return fail("missing field `user`");
    auto t = v.find("token");
    if (t == v.end()) return fail("missing field `token`");
    user = &*u;
    token = &*t;
  } else {
    return fail(invalid_type(v, "struct RemoteLoginResp"));
  }
  auto parsed = active_user_from_json(*user);
  if (!parsed) return fail(parsed.error());
  if (!token->is_string()) return fail(invalid_type(*token, "a string"));
  return RemoteLogin{std::move(*parsed), token->get<std::string>()};
}

}  // namespace

Outcome<OrderedJson> cmd_list_users_public(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return call.route(
      "list_users_public", Json::object(),
      [&]() -> Outcome<OrderedJson> {
        auto users = list_users_public(call.db());
        if (!users) return fail(users.error());
        return users_to_json(*users);
      },
      [](const Json& result) -> Outcome<OrderedJson> {
        if (!result.is_array()) return fail(rpc_format_error("list_users_public", invalid_type(result, "a sequence")));
        std::vector<PublicUserSummary> users;
        for (const auto& el : result) {
          PublicUserSummary u;
          if (auto err = decode_field(el, u); !err.empty()) return fail(rpc_format_error("list_users_public", err));
          users.push_back(std::move(u));
        }
        return users_to_json(users);
      },
      /*needs_session=*/false);
}

Outcome<OrderedJson> cmd_login_with_pin(CommandCall& call) {
  auto user_id = call.arg<std::int64_t>("userId");
  if (!user_id) return fail(user_id.error());
  auto pin = call.arg<std::string>("pin");
  if (!pin) return fail(pin.error());
  if (auto g = call.guard(); !g) return fail(g.error());

  LocalNetworkConfig cfg = load_network_config();
  ActiveUser user;
  std::optional<std::string> token;
  if (runs_locally(cfg.mode)) {
    auto logged = login_with_pin(call.db(), *user_id, *pin, cfg.terminal_name);
    if (!logged) return fail(logged.error());
    user = std::move(*logged);
  } else {
    // The main register checks the PIN and issues the session token.
    Json params = {{"user_id", *user_id}, {"pin", *pin}};
    auto reply = call.ctx().forwarder.forward(cfg, call.session(), "login_with_pin", params, false);
    if (!reply) return fail(reply.error());
    auto remote = remote_login_from_json(*reply);
    if (!remote) return fail(rpc_format_error("login_with_pin", remote.error()));
    user = std::move(remote->user);
    token = std::move(remote->token);
  }
  // The user first, then the token; a local login also drops a token left by
  // an earlier session on a main register.
  call.session().set_current_user(user);
  call.session().set_auth_token(std::move(token));
  return active_user_to_json(user);
}

Outcome<OrderedJson> cmd_logout_user(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  LocalNetworkConfig cfg = load_network_config();
  if (!runs_locally(cfg.mode) && call.session().auth_token()) {
    // Ending the remote session is a courtesy: the local one ends regardless.
    (void)call.ctx().forwarder.forward(cfg, call.session(), "logout_user", Json::object(), true);
  }
  call.session().set_current_user(std::nullopt);
  call.session().set_auth_token(std::nullopt);
  return OrderedJson(nullptr);
}

Outcome<OrderedJson> cmd_get_current_user(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  auto user = call.session().current_user();
  if (!user) return OrderedJson(nullptr);
  return active_user_to_json(*user);
}

Outcome<OrderedJson> cmd_change_my_pin(CommandCall& call) {
  auto current_pin = call.arg<std::string>("currentPin");
  if (!current_pin) return fail(current_pin.error());
  auto new_pin = call.arg<std::string>("newPin");
  if (!new_pin) return fail(new_pin.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());

  std::optional<ActiveUser> updated;
  Json params = {{"current_pin", *current_pin}, {"new_pin", *new_pin}};
  auto out = call.route(
      "change_my_pin", params,
      [&]() -> Outcome<OrderedJson> {
        auto u = change_my_pin(call.db(), *actor, *current_pin, *new_pin);
        if (!u) return fail(u.error());
        updated = *u;
        return active_user_to_json(*u);
      },
      [&](const Json& result) -> Outcome<OrderedJson> {
        auto u = active_user_from_json(result);
        if (!u) return fail(rpc_format_error("change_my_pin", u.error()));
        updated = *u;
        return active_user_to_json(*u);
      });
  if (!out) return out;
  // The session shows the cleared must-change flag at once.
  if (updated) call.session().set_current_user(*updated);
  return out;
}

Outcome<OrderedJson> cmd_save_user(CommandCall& call) {
  auto input = call.arg<SaveUserInput>("input");
  if (!input) return fail(input.error());
  auto actor = call.guard();
  if (!actor) return fail(actor.error());

  Json params = {{"input", to_rpc_json(*input)}};
  return call.route(
      "save_user", params,
      [&]() -> Outcome<OrderedJson> {
        auto id = save_user(call.db(), actor->id, actor->role, *input);
        if (!id) return fail(id.error());
        return OrderedJson(*id);
      },
      [](const Json& result) -> Outcome<OrderedJson> {
        std::int64_t id = 0;
        if (auto err = carbunex::decode_field(result, id); !err.empty()) return fail(rpc_format_error("save_user", err));
        return OrderedJson(id);
      });
}

}  // namespace carbunex
