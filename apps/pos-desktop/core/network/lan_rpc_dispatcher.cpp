#include "network/lan_rpc_dispatcher.h"

#include "auth/login_throttle.h"
#include "auth/users.h"
#include "base/file_errors.h"
#include "base/text.h"
#include "commands/auth_cmd.h"
#include "network/lan_rpc_methods.h"

#include <variant>

namespace carbunex {

namespace {

constexpr const char* kUnknownUserText = "Usuario no encontrado";
constexpr const char* kInactiveUserText = "Usuario inactivo";
constexpr const char* kBadRoleText = "Rol inválido";

struct ResumeArgs {
  std::int64_t user_id = 0;
};
constexpr auto fields(const ResumeArgs*) { return record("ResumeArgs", field("user_id", &ResumeArgs::user_id)); }

// On the main register every body runs here; a body that tried to send its
// work on to another register would be a fault of ours.
class NoForwarder final : public Forwarder {
 public:
  Outcome<Json> forward(const LocalNetworkConfig&, SessionState&, std::string_view method, const Json&,
                        bool) override {
    return fail("Error interno: la Caja Principal no reenvía el método " + std::string(method) + ".");
  }
};

std::string calling_terminal(const RpcRequestEnvelope& request) {
  std::string name = trim_text(request.terminal_name);
  return name.empty() ? std::string(kDefaultTerminalName) : name;
}

Json session_reply(const ActiveUser& user, const std::string& token) {
  return Json{{"token", token}, {"user", to_rpc_json(user)}};
}

Outcome<Json> login(LanServerState& state, const RpcRequestEnvelope& request, const std::string& peer) {
  auto args = command_detail::decode_rpc_params<LoginWithPinArgs>(request.params);
  if (!args) return fail(args.error());
  // A register that keeps failing is held off whichever user it tries.
  if (state.failed_logins.locked(peer)) return fail(kTooManyAttemptsText);
  Outcome<ActiveUser> user;
  {
    auto lock = state.db.lock();
    if (!lock) return fail(lock.error());
    Store store{lock->conn(), state.clock};
    user = login_with_pin(store, args->user_id, args->pin, calling_terminal(request));
  }
  if (!user) {
    state.failed_logins.record_failure(peer);
    return fail(user.error());
  }
  state.failed_logins.record_success(peer);
  return session_reply(*user, state.sessions.open(*user));
}

// The main register's own window asks for a token for the user already
// logged in there. Only this machine may ask, and only for the accounts
// that may act for the whole store: any other user logs in with a PIN.
Outcome<Json> resume(LanServerState& state, const RpcRequestEnvelope& request, bool loopback) {
  if (!loopback) return fail(kRpcLocalOnlyText);
  auto args = command_detail::decode_rpc_params<ResumeArgs>(request.params);
  if (!args) return fail(args.error());
  auto lock = state.db.lock();
  if (!lock) return fail(lock.error());
  auto account = find_user_account(lock->conn(), args->user_id);
  if (!account || !*account) return fail(kUnknownUserText);
  if (!(*account)->active) return fail(kInactiveUserText);
  auto role = parse_user_role((*account)->role);
  if (!role) return fail(kBadRoleText);
  if (auto allowed = check_role_allowed(*role, kOwnerSupervisor); !allowed) return fail(allowed.error());
  ActiveUser user{(*account)->id, (*account)->full_name, *role, (*account)->must_change_pin,
                  (*account)->commission_pct};
  return session_reply(user, state.sessions.open(user));
}

// The user of the token as the users table holds it now. An account that may
// no longer act loses every session it has.
Outcome<ActiveUser> session_user(LanServerState& state, const RpcRequestEnvelope& request) {
  if (!request.auth_token) return fail(kRpcLoginRequiredText);
  auto held = state.sessions.find(*request.auth_token);
  if (!held) return fail(kRpcSessionExpiredText);
  auto lock = state.db.lock();
  if (!lock) return fail(lock.error());
  auto now = session_account(lock->conn(), held->id);
  if (!now) {
    if (now.error() != kLoginRequiredText) return fail(now.error());
    state.sessions.close_user(held->id);
    return fail(kRpcSessionExpiredText);
  }
  state.sessions.update_user(*now);
  return now;
}

// A result as a value, or as the JSON text a body wrote itself.
using Served = std::variant<Json, std::string>;

Outcome<Served> serve(LanServerState& state, const RpcMethod& method, const RpcRequestEnvelope& request,
                      const std::optional<ActiveUser>& user, bool as_text) {
  SessionState session;
  if (user) {
    session.set_current_user(*user);
    session.set_auth_token(request.auth_token);
  }
  NoForwarder no_forwarder;
  CommandContext ctx{state.db, session, no_forwarder, state.clock, calling_terminal(request)};
  const CommandDescriptor& d = *method.descriptor;
  CommandCall call(ctx, d.name, request.params, d.guard, d.options.allowed_before_pin_change, &d);
  try {
    if (as_text && d.serve_rpc_text != nullptr) {
      auto text = d.serve_rpc_text(call, request.params);
      if (!text) return fail(text.error());
      return Served{std::move(*text)};
    }
    auto value = d.serve_rpc(call, request.params);
    if (!value) return fail(value.error());
    return Served{std::move(*value)};
  } catch (const std::exception& e) {
    // Bodies report faults as values; anything thrown is ours, answered
    // rather than allowed to end the service.
    return fail(internal_error_text(e));
  }
}

Outcome<Served> dispatch(LanServerState& state, const RpcRequestEnvelope& request, const std::string& peer_address,
                         bool as_text) {
  const std::string& name = request.method;
  if (name == "login_with_pin") return login(state, request, peer_host(peer_address));
  if (name == "resume_host_session") return resume(state, request, is_loopback_peer(peer_address));
  if (name == "logout_user") {
    if (request.auth_token) state.sessions.close(*request.auth_token);
    return Json(nullptr);
  }
  const RpcMethod* method = find_rpc_method(name);
  if (method != nullptr && method->public_method()) return serve(state, *method, request, std::nullopt, as_text);

  auto user = session_user(state, request);
  if (!user) return fail(user.error());
  if (method == nullptr) return fail("Método RPC desconocido: " + name);
  return serve(state, *method, request, *user, as_text);
}

}  // namespace

Outcome<Json> dispatch_rpc(LanServerState& state, const RpcRequestEnvelope& request, const std::string& peer_address) {
  auto served = dispatch(state, request, peer_address, /*as_text=*/false);
  if (!served) return fail(served.error());
  return std::get<Json>(std::move(*served));
}

std::string dispatch_rpc_body(LanServerState& state, const RpcRequestEnvelope& request,
                              const std::string& peer_address) {
  auto served = dispatch(state, request, peer_address, /*as_text=*/true);
  if (!served) return rpc_reply_body(fail(served.error()));
  if (auto* text = std::get_if<std::string>(&*served)) return rpc_reply_text_body(std::move(*text));
  return rpc_reply_body(std::get<Json>(std::move(*served)));
}

}  // namespace carbunex
