#include "hosts/web_ui_server.h"

#include <atomic>

#include "base/constant_time.h"
#include "commands/reply_envelope.h"
#include "hosts/command_runner.h"

namespace carbunex {

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

HttpResponse json_error(int status, std::string_view message) {
  HttpResponse r;
  r.status = status;
  r.body = error_envelope(message);
  return r;
}

HttpResponse nosniff(HttpResponse r) {
  r.extra_headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

HttpResponse too_large() {
  return nosniff(json_error(413, "Solicitud demasiado grande: el cuerpo supera el máximo de 16 MB."));
}

// The page and its commands must be addressed at this very host and port.
bool host_allowed(const HttpRequest& req, std::uint16_t port) {
  auto host = req.header("host");
  if (!host) return false;
  std::string h = ascii_lower(*host);
  std::string p = ":" + std::to_string(port);
  return h == "127.0.0.1" + p || h == "localhost" + p;
}

bool origin_allowed(const HttpRequest& req, std::uint16_t port) {
  auto origin = req.header("origin");
  if (!origin) return true;  // same-origin navigations and tools send none
  std::string p = ":" + std::to_string(port);
  return *origin == "http://127.0.0.1" + p || *origin == "http://localhost" + p;
}

std::string_view route_of(const HttpRequest& req) {
  std::string_view path = req.path;
  return path.substr(0, path.find_first_of("?#"));
}

// Every answer to a call that was read is 200: the page reads `ok`.
HttpResponse command_reply(const CommandReply& reply) {
  HttpResponse r;
  r.body = reply_envelope(reply);
  return nosniff(std::move(r));
}

HttpResponse unreadable_call(std::string_view message) {
  HttpResponse r;
  r.body = error_envelope(message);
  return nosniff(std::move(r));
}

HttpResponse busy() { return nosniff(json_error(503, "Servidor ocupado: intente de nuevo en unos segundos.")); }

HttpResponse serve_asset(const WebUiSettings& settings, std::string_view path) {
  std::string_view name = path == "/" ? std::string_view("index.html") : path.substr(1);
  const WebAsset* asset = settings.find_asset ? settings.find_asset(name) : nullptr;
  if (asset == nullptr) return json_error(404, "Recurso no encontrado.");
  HttpResponse r;
  r.content_type = std::string(asset->content_type);
  r.body = std::string(asset->bytes);
  // The page must never be taken from a cache: it names the files of this
  // very build, and a stale one would load files that no longer exist.
  if (name == "index.html") {
    r.extra_headers.emplace_back("Cache-Control", "no-store");
    r.extra_headers.emplace_back("Content-Security-Policy", kPageContentSecurityPolicy);
  }
  return r;
}

}  // namespace

std::optional<HttpResponse> check_web_ui_head(const WebUiSettings& settings, const HttpRequest& head) {
  // With two Host (or Origin) lines, the line this host checks might not be
  // the one something else on the way reads: such a request is refused.
  if (head.header_count("host") > 1) {
    return nosniff(json_error(400, "Solicitud inválida: la cabecera Host aparece más de una vez."));
  }
  if (head.header_count("origin") > 1) {
    return nosniff(json_error(400, "Solicitud inválida: la cabecera Origin aparece más de una vez."));
  }
  if (!host_allowed(head, settings.port) || !origin_allowed(head, settings.port)) {
    return nosniff(json_error(403, "Acceso denegado: origen no permitido."));
  }
  if (route_of(head) == "/__invoke") {
    if (head.method != "POST") return nosniff(json_error(405, "Método no permitido."));
    auto token = head.header(kWebUiTokenHeader);
    if (!token || settings.token.empty() || !constant_time_equals(*token, settings.token)) {
      return nosniff(json_error(401, "Acceso no autorizado: token de sesión inválido."));
    }
    if (head.content_length > kWebUiHttpLimits.max_body_bytes) return too_large();
    return std::nullopt;
  }
  if (head.method != "GET") return nosniff(json_error(405, "Método no permitido."));
  return std::nullopt;
}

HttpResponse handle_web_ui_request(Dispatcher& dispatcher, const WebUiSettings& settings, const HttpRequest& req) {
  if (auto refused = check_web_ui_head(settings, req)) return std::move(*refused);
  std::string_view path = route_of(req);
  if (path == "/__invoke") {
    auto call = read_command_request(req.body);
    if (!call) return unreadable_call(call.error());
    return command_reply(dispatcher.invoke(call->cmd, call->args));
  }
  if (path.empty() || path.front() != '/') return nosniff(json_error(404, "Recurso no encontrado."));
  return nosniff(serve_asset(settings, path));
}

struct WebUiServer::State {
  State(Dispatcher& d, std::string t, WebAssetLookup f)
      : dispatcher(d), token(std::move(t)), find_asset(f), network_calls(d, kNetworkCallLimits) {}

  Dispatcher& dispatcher;
  std::string token;
  WebAssetLookup find_asset;
  // Known only once the socket is bound; until then no Host can match.
  std::atomic<std::uint16_t> port{0};
  CommandRunner network_calls;

  WebUiSettings settings() const { return WebUiSettings{token, port.load(), find_asset}; }

  // A call that waits on the network goes to the network runner and its
  // connection waits there for the reply, so the HTTP workers (four at a
  // time for the page's address) stay free for the page's other calls.
  void answer(const HttpRequest& req, HttpLaterReply& reply) {
    const WebUiSettings now = settings();
    if (route_of(req) != "/__invoke") return reply.send(handle_web_ui_request(dispatcher, now, req));
    if (auto refused = check_web_ui_head(now, req)) return reply.send(std::move(*refused));
    auto call = read_command_request(req.body);
    if (!call) return reply.send(unreadable_call(call.error()));
    if (!waits_on_network(call->cmd)) return reply.send(command_reply(dispatcher.invoke(call->cmd, call->args)));
    auto later = std::make_shared<HttpLaterReply>(std::move(reply));
    auto give = [later](const CommandReply& r) { later->send(command_reply(r)); };
    if (!network_calls.submit(call->cmd, std::move(call->args), give)) later->send(busy());
  }
};

Outcome<std::unique_ptr<WebUiServer>> WebUiServer::start(Dispatcher& dispatcher, std::string token,
                                                         std::uint16_t port, WebAssetLookup find_asset) {
  if (token.empty()) return fail("El token de acceso de la interfaz web no puede estar vacío.");
  auto state = std::make_shared<State>(dispatcher, std::move(token), find_asset);
  HttpServer::LaterHandler handler = [state](const HttpRequest& req, HttpLaterReply& reply) {
    state->answer(req, reply);
  };
  // Host, origin and token are checked before a byte of the body is read.
  auto check_head = [state](const HttpRequest& head) { return check_web_ui_head(state->settings(), head); };
  HttpRefusals refusals;
  refusals.busy = busy();
  refusals.too_large = too_large();
  refusals.bad_head = [](int status, std::string_view text) { return nosniff(json_error(status, text)); };
  auto server = HttpServer::start("127.0.0.1", port, std::move(handler), kWebUiHttpLimits, std::move(check_head),
                                  std::move(refusals));
  if (!server) {
    state->network_calls.stop();
    return fail(server.error());
  }
  state->port.store((*server)->port());

  std::unique_ptr<WebUiServer> self(new WebUiServer());
  self->state_ = std::move(state);
  self->server_ = std::move(*server);
  return self;
}

WebUiServer::~WebUiServer() {
  // No request comes in any more; then the network calls that run finish
  // and answer, and those still waiting are dropped with their connections.
  server_.reset();
  state_->network_calls.stop();
}

CommandRunner::Load WebUiServer::network_calls() const { return state_->network_calls.load(); }

std::uint16_t WebUiServer::port() const { return server_->port(); }

std::string WebUiServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port()) + "/?token=" + state_->token;
}

void WebUiServer::request_stop() { server_->request_stop(); }

void WebUiServer::wait() { server_->wait(); }

}  // namespace carbunex
