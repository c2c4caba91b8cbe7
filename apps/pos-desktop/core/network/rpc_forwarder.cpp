/*
 * Sends each command to the main register over RPC and picks the token the call carries.
 * call_token decides per mode. On the main register it first makes sure the local service answers,
 * then gets a token from ensure_host_session_token when one is needed. forward and forward_text
 * share call_token and differ only in whether a text result is allowed.
 */
#include "network/rpc_forwarder.h"

#include "commands/rpc_client.h"
#include "platform/service.h"

namespace carbunex {

namespace {

// The session methods make their own calls: a login needs no running
// service check (a stopped service shows as the connection text), and a
// logout only tells the main register when there is a session to end.
bool is_session_method(std::string_view method) { return method == "login_with_pin" || method == "logout_user"; }

// Holds the reply of the resume method, which is read by decode_field through the fields record
// below.
struct ResumeResp {
  std::string token;
};
constexpr auto fields(const ResumeResp*) { return record("ResumeResp", field("token", &ResumeResp::token)); }

}  // namespace

// By default the service is started by spawning this machine's local server process.
RpcForwarder::RpcForwarder() : start_(platform::spawn_local_server_process) {}

Outcome<std::string> ensure_host_session_token(SessionState& session, const LocalNetworkConfig& cfg) {
  // A stored token is reused, so the resume call is made at most once per stored token.
  if (auto stored = session.auth_token()) return *stored;
  auto user = session.current_user();
  if (!user) return fail("Debe iniciar sesión con su PIN.");
  Json params = Json::object();
  params["user_id"] = user->id;
  // The resume call carries no token; the user id alone names the session to resume.
  auto result = rpc_call(cfg, std::nullopt, kResumeHostSessionMethod, params);
  if (!result) return fail(result.error());
  ResumeResp resumed;
  // A reply without a readable token fails with the method name in the text, and nothing is
  // stored.
  if (auto err = decode_field(*result, resumed); !err.empty()) {
    return fail("Error de formato RPC (" + std::string(kResumeHostSessionMethod) + "): " + err);
  }
  session.set_auth_token(resumed.token);
  return resumed.token;
}

Outcome<std::optional<std::string>> RpcForwarder::call_token(const LocalNetworkConfig& cfg, SessionState& session,
                                                             std::string_view method, bool needs_session) {
  std::optional<std::string> token;
  // Only the main register running a command other than login or logout checks the service. Login
  // and logout, and every call from a client register, skip that check.
  if (cfg.mode == NetworkMode::server_host && !is_session_method(method)) {
    if (auto up = ensure_local_server_running(cfg, start_); !up) return fail(up.error());
    if (needs_session) {
      auto resumed = ensure_host_session_token(session, cfg);
      if (!resumed) return fail(resumed.error());
      token = std::move(*resumed);
    }
  } else if (needs_session) {
    // A client register, or a login or logout on the host, takes whatever token the session holds,
    // which may be none.
    token = session.auth_token();
  }
  return token;
}

Outcome<Json> RpcForwarder::forward(const LocalNetworkConfig& cfg, SessionState& session, std::string_view method,
                                    const Json& params, bool needs_session) {
  auto token = call_token(cfg, session, method, needs_session);
  if (!token) return fail(token.error());
  return rpc_call(cfg, *token, method, params);
}

Outcome<RemoteResult> RpcForwarder::forward_text(const LocalNetworkConfig& cfg, SessionState& session,
                                                 std::string_view method, const Json& params, bool needs_session,
                                                 const AcceptsText& accepts) {
  auto token = call_token(cfg, session, method, needs_session);
  if (!token) return fail(token.error());
  auto result = rpc_call_text(cfg, *token, method, params, accepts);
  if (!result) return fail(result.error());
  // A text result is moved into RemoteText; anything else must be the Json alternative.
  if (auto* text = std::get_if<RpcResultText>(&*result)) return RemoteResult{RemoteText{std::move(text->json)}};
  return RemoteResult{std::get<Json>(std::move(*result))};
}

}  // namespace carbunex
