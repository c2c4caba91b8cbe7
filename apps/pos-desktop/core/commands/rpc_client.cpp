/*
 * Turns each call to a main register into one HTTP exchange through http_exchange, and turns every
 * failure into a Spanish message for the cashier. rpc_target picks the address from the network
 * role, rpc_request_body builds the envelope, lan_http_request sends it with the pairing key, and
 * read_rpc_reply or read_rpc_reply_text turns the reply into a value or the remote error. rpc_call
 * and rpc_call_text chain these steps in that order. The /health probe also drives
 * start_local_server_and_wait and ensure_local_server_running, which start this machine's service
 * when it does not answer and poll until it does.
 */
#include "commands/rpc_client.h"

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "base/text.h"
#include "platform/net/http_client.h"

namespace carbunex {

namespace {

// Used for the server-host role's own RPC target and for the probe and shutdown of this machine's
// service.
constexpr const char* kLoopbackHost = "127.0.0.1";

// The LAN's limits: a main register on the shop's network answers at once
// or not at all.
constexpr HttpClientTimeouts kLanTimeouts{.connect_ms = 3000, .receive_ms = 12000, .send_ms = 5000};

// Used only when no TCP connection could be made; it names the address and the two things to
// check.
std::string connect_failed_text(const std::string& address) {
  return "No se pudo conectar con la Caja Principal en " + address +
         ". Verifique que el servicio esté activo y en la misma red Wi-Fi/cable.";
}

}  // namespace

Outcome<std::string> lan_http_request(std::string_view host, std::uint16_t port, const std::string& method,
                                      const std::string& path, const std::string& pairing_key,
                                      const std::string& body) {
  const std::string trimmed = trim_text(host);
  const std::string address = trimmed + ":" + std::to_string(port);
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Host", trimmed}, {"Content-Type", "application/json"}, {"X-Pairing-Key", pairing_key}};
  auto reply = http_exchange(trimmed, port, method, path, headers, body, kLanTimeouts);
  if (!reply) {
    const HttpError& e = reply.error();
    switch (e.kind) {
      case HttpFailure::resolve: return fail("Dirección de Caja Principal inválida: " + address);
      case HttpFailure::no_address: return fail("No se encontró dirección: " + address);
      case HttpFailure::connect: return fail(connect_failed_text(address));
      // The system's own words name neither the machine nor what happened
      // to the call; a cashier needs both to decide whether to repeat it.
      case HttpFailure::send:
      case HttpFailure::receive:
        return fail("Se perdió la comunicación con la Caja Principal en " + address + " (" + e.detail +
                    "). Revise si la operación quedó registrada antes de repetirla.");
      case HttpFailure::bad_reply: return fail(kBadHttpReplyText);
    }
    // Reached only for a failure kind outside the listed cases; it reads as an unreadable reply.
    return fail(kBadHttpReplyText);
  }
  // 401 is the only status read here; it means the main register refused this pairing key.
  if (reply->status == 401) return fail(kWrongPairingKeyText);
  return std::move(reply->body);
}

// A blank client address is refused before any connection is tried; the server-host role calls
// itself on its listen_port.
Outcome<RpcTarget> rpc_target(const LocalNetworkConfig& cfg) {
  switch (cfg.mode) {
    case NetworkMode::standalone:
    case NetworkMode::cloud_sync: return fail(kLocalModeNoRpcText);
    case NetworkMode::server_host: return RpcTarget{kLoopbackHost, cfg.listen_port};
    case NetworkMode::client_terminal: {
      std::string host = trim_text(cfg.server_host);
      if (host.empty()) return fail(kMissingMainAddressText);
      return RpcTarget{std::move(host), cfg.server_port};
    }
  }
  // Fallback for a mode value outside the listed cases.
  return fail(kLocalModeNoRpcText);
}

// A missing token is written as null rather than left out, so all four keys are always present.
// The replacing writer turns bad bytes in params or the terminal name into U+FFFD instead of
// throwing.
std::string rpc_request_body(const LocalNetworkConfig& cfg, const std::optional<std::string>& token,
                             std::string_view method, const Json& params) {
  Json envelope = Json::object();  // a plain object keeps its keys sorted
  envelope["auth_token"] = token ? Json(*token) : Json(nullptr);
  envelope["method"] = std::string(method);
  envelope["params"] = params;
  envelope["terminal_name"] = cfg.terminal_name;
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ok false with a missing or null error gives the unknown-remote-error text, while a string error
// becomes the failure itself. ok true without a result reads as null.
Outcome<Json> read_rpc_reply(const std::string& body) {
  Json reply;
  try {
    reply = Json::parse(body);
  } catch (const Json::exception& e) {
    return fail(std::string("Error interpretando respuesta de Caja Principal: ") + e.what());
  }
  if (!reply.is_object()) {
    return fail("Error interpretando respuesta de Caja Principal: " + invalid_type(reply, "struct RpcResponseEnvelope"));
  }
  auto ok = reply.find("ok");
  if (ok == reply.end()) return fail("Error interpretando respuesta de Caja Principal: missing field `ok`");
  if (!ok->is_boolean()) {
    return fail("Error interpretando respuesta de Caja Principal: " + invalid_type(*ok, "a boolean"));
  }
  if (!ok->get<bool>()) {
    auto error = reply.find("error");
    if (error == reply.end() || error->is_null()) return fail(kUnknownRemoteErrorText);
    if (!error->is_string()) {
      return fail("Error interpretando respuesta de Caja Principal: " + invalid_type(*error, "a string"));
    }
    return fail(error->get<std::string>());
  }
  auto result = reply.find("result");
  return result == reply.end() ? Json(nullptr) : *result;
}

// The fast path needs the exact head and tail, something between them, and `accepts` to take it.
// For example, {"ok":true,"result":[1],"error":null} keeps "[1]". Spaces or another key order fall
// through to the full parse.
Outcome<RpcResult> read_rpc_reply_text(std::string body, const std::function<bool(std::string_view)>& accepts) {
  constexpr std::string_view head = "{\"ok\":true,\"result\":";
  constexpr std::string_view tail = ",\"error\":null}";
  const std::string_view whole = body;
  if (whole.size() > head.size() + tail.size() && whole.starts_with(head) && whole.ends_with(tail)) {
    std::string_view result = whole.substr(head.size(), whole.size() - head.size() - tail.size());
    if (accepts(result)) {
      // The tail is cut before the head, so the length taken from the original size still holds;
      // the views are not read after body changes.
      body.resize(whole.size() - tail.size());
      body.erase(0, head.size());
      return RpcResult{RpcResultText{std::move(body)}};
    }
  }
  auto value = read_rpc_reply(body);
  if (!value) return fail(value.error());
  return RpcResult{std::move(*value)};
}

// Each step's failure text is passed on unchanged, so the user sees the address, key or remote
// error message.
Outcome<Json> rpc_call(const LocalNetworkConfig& cfg, const std::optional<std::string>& token,
                       std::string_view method, const Json& params) {
  auto target = rpc_target(cfg);
  if (!target) return fail(target.error());
  auto body = lan_http_request(target->host, target->port, "POST", "/rpc", cfg.pairing_key,
                               rpc_request_body(cfg, token, method, params));
  if (!body) return fail(body.error());
  return read_rpc_reply(*body);
}

Outcome<RpcResult> rpc_call_text(const LocalNetworkConfig& cfg, const std::optional<std::string>& token,
                                 std::string_view method, const Json& params,
                                 const std::function<bool(std::string_view)>& accepts) {
  auto target = rpc_target(cfg);
  if (!target) return fail(target.error());
  auto body = lan_http_request(target->host, target->port, "POST", "/rpc", cfg.pairing_key,
                               rpc_request_body(cfg, token, method, params));
  if (!body) return fail(body.error());
  return read_rpc_reply_text(std::move(*body), accepts);
}

// A body that is not JSON or does not fit ServerHealthDto fails with the same prefix as the
// decoder's message.
Outcome<ServerHealthDto> fetch_server_health(std::string_view host, std::uint16_t port,
                                             const std::string& pairing_key) {
  auto body = lan_http_request(host, port, "GET", "/health", pairing_key, "");
  if (!body) return fail(body.error());
  Json parsed;
  try {
    parsed = Json::parse(*body);
  } catch (const Json::exception& e) {
    return fail(std::string("Error leyendo respuesta del servidor: ") + e.what());
  }
  ServerHealthDto health;
  if (auto err = decode_field(parsed, health); !err.empty()) {
    return fail("Error leyendo respuesta del servidor: " + err);
  }
  return health;
}

// The reply body is ignored; only a transport failure or a 401 makes this fail.
Done request_local_server_shutdown(std::uint16_t port, const std::string& pairing_key) {
  auto body = lan_http_request(kLoopbackHost, port, "POST", "/admin/shutdown", pairing_key, "");
  if (!body) return fail(body.error());
  return {};
}

// A service that already answers returns true without running `start`. Otherwise each poll sleeps
// before probing: 20 × 120 ms is 2.4 s of waiting plus each probe's own time. Never answering
// gives false, not a failure.
Outcome<bool> start_local_server_and_wait(std::uint16_t port, const std::string& pairing_key,
                                          const std::function<Done()>& start) {
  if (fetch_server_health(kLoopbackHost, port, pairing_key)) return true;
  if (auto started = start(); !started) return fail(started.error());
  for (int i = 0; i < kLocalServerPolls; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLocalServerPollMs));
    if (fetch_server_health(kLoopbackHost, port, pairing_key)) return true;
  }
  return false;
}

// Other roles pass at once; false from the wait becomes the no-answer message with the port.
Done ensure_local_server_running(const LocalNetworkConfig& cfg, const std::function<Done()>& start) {
  if (cfg.mode != NetworkMode::server_host) return {};
  auto answered = start_local_server_and_wait(cfg.listen_port, cfg.pairing_key, start);
  if (!answered) return fail(answered.error());
  if (!*answered) {
    return fail("El servicio local de Caja Principal no respondió en el puerto " + std::to_string(cfg.listen_port) +
                ".");
  }
  return {};
}

}  // namespace carbunex
