/*
 * Serves the local web page and its command endpoint over HTTP on 127.0.0.1. handle_web_ui_request
 * checks Host and Origin against the bound port, cuts the query and fragment from the path, then
 * sends POST /__invoke to run_command and other GET paths to the asset lookup. run_command checks
 * the token header, parses the call and passes it to the Dispatcher. Every reply gets the nosniff
 * header. WebUiServer::start shares one State between the request handler and the server object,
 * and stores the real port in it only after the socket is bound.
 */
#include "network/web_ui_server.h"

#include <atomic>

#include "db/json_decode.h"

namespace carbunex {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

// Only A–Z are changed; other bytes are left alone, so the Host check ignores ASCII case only.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The failure body the page reads, such as {"ok":false,"error":"..."}, used both for HTTP errors
// and for 200 replies that carry a command's error.
std::string error_body(std::string_view message) {
  Json body = {{"ok", false}, {"error", message}};
  // Texts from elsewhere (a database message, say) may carry broken UTF-8;
  // they are repaired rather than allowed to fail the reply.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

HttpResponse json_error(int status, std::string_view message) {
  HttpResponse r;
  r.status = status;
  r.body = error_body(message);
  return r;
}

// handle_web_ui_request wraps every reply in this, errors and 403s included.
HttpResponse nosniff(HttpResponse r) {
  r.extra_headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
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

HttpResponse run_command(Dispatcher& dispatcher, const WebUiSettings& settings, const HttpRequest& req) {
  auto token = req.header(kWebUiTokenHeader);
  // An empty configured token refuses every command, even one that sends an empty header, because
  // of the settings.token.empty() test.
  if (!token || settings.token.empty() || !constant_time_equals(*token, settings.token)) {
    return json_error(401, "Acceso no autorizado: token de sesión inválido.");
  }

  HttpResponse r;  // every answer from here on is 200: the page reads `ok`
  // With exceptions turned off, bad text gives a discarded value instead of throwing, so it
  // becomes an ordinary error body.
  Json call = Json::parse(req.body, nullptr, false);
  if (call.is_discarded()) {
    r.body = error_body("Solicitud inválida: el cuerpo no es JSON válido.");
    return r;
  }
  if (!call.is_object()) {
    r.body = error_body("Solicitud inválida: el cuerpo debe ser un objeto JSON.");
    return r;
  }
  auto cmd = call.find("cmd");
  if (cmd == call.end() || !cmd->is_string()) {
    r.body = error_body("Solicitud inválida: falta el nombre del comando (\"cmd\") o no es un texto.");
    return r;
  }
  // Static, so a call without "args" can be passed an empty object by reference.
  static const Json kNoArgs = Json::object();
  auto args = call.find("args");
  if (args != call.end() && !args->is_object()) {
    r.body = error_body("Solicitud inválida: los argumentos (\"args\") deben ser un objeto JSON.");
    return r;
  }

  // A missing "args" becomes the empty object; one that is present has already been checked to be
  // an object.
  CommandReply reply = dispatcher.invoke(cmd->get_ref<const std::string&>(), args == call.end() ? kNoArgs : *args);
  if (reply.ok) {
    // The result is already JSON text; it is wrapped, not parsed again.
    r.body.reserve(reply.result_json.size() + 24);
    // The wrapper adds 21 characters around result_json, so the 24 reserved above cover it.
    r.body = "{\"ok\":true,\"result\":";
    r.body += reply.result_json;
    r.body += "}";
  } else {
    r.body = error_body(reply.error);
  }
  return r;
}

HttpResponse serve_asset(const WebUiSettings& settings, std::string_view path) {
  // "/" maps to "index.html"; "/app.js" becomes "app.js", and "/a/b.css" is looked up as
  // "a/b.css".
  std::string_view name = path == "/" ? std::string_view("index.html") : path.substr(1);
  // Without a lookup function, every asset is answered with 404.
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

bool constant_time_equals(std::string_view a, std::string_view b) {
  // Walks to the longer length, treating the bytes past the end of the shorter string as zero, and
  // ORs together the XOR of every pair. A length mismatch sets diff first, so "ab" and "ab\0"
  // still differ even though the padding matches.
  std::size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

HttpResponse handle_web_ui_request(Dispatcher& dispatcher, const WebUiSettings& settings, const HttpRequest& req) {
  // This check runs before routing, so assets also get a 403 for a foreign Host or Origin.
  if (!host_allowed(req, settings.port) || !origin_allowed(req, settings.port)) {
    return nosniff(json_error(403, "Acceso denegado: origen no permitido."));
  }
  std::string_view path = req.path;
  // "/__invoke?x=1" becomes "/__invoke". When there is no '?' or '#', npos keeps the whole path.
  path = path.substr(0, path.find_first_of("?#"));

  if (path == "/__invoke") {
    if (req.method != "POST") return nosniff(json_error(405, "Método no permitido."));
    return nosniff(run_command(dispatcher, settings, req));
  }
  if (req.method != "GET") return nosniff(json_error(405, "Método no permitido."));
  // A request path such as "?a" is empty after the cut and gets a 404.
  if (path.empty() || path.front() != '/') return nosniff(json_error(404, "Recurso no encontrado."));
  return nosniff(serve_asset(settings, path));
}

// Held by a shared_ptr that is captured by the handler and also kept by the WebUiServer, so it
// lives as long as either one still holds it.
struct WebUiServer::State {
  Dispatcher& dispatcher;
  std::string token;
  WebAssetLookup find_asset;
  // Known only once the socket is bound; until then no Host can match.
  std::atomic<std::uint16_t> port{0};
};

Outcome<std::unique_ptr<WebUiServer>> WebUiServer::start(Dispatcher& dispatcher, std::string token,
                                                         std::uint16_t port, WebAssetLookup find_asset) {
  // Refused here because run_command would reject every command when the token is empty.
  if (token.empty()) return fail("El token de acceso de la interfaz web no puede estar vacío.");
  auto state = std::make_shared<State>(dispatcher, std::move(token), find_asset);
  auto handler = [state](const HttpRequest& req) {
    // Built for each request from the atomic port; a request handled before the port is stored
    // sees 0 and fails the Host check.
    WebUiSettings settings{state->token, state->port.load(), state->find_asset};
    return handle_web_ui_request(state->dispatcher, settings, req);
  };
  auto server = HttpServer::start("127.0.0.1", port, std::move(handler));
  if (!server) return fail(server.error());
  // The port the server reports after binding, which is what the Host and Origin checks compare
  // against.
  state->port.store((*server)->port());

  std::unique_ptr<WebUiServer> self(new WebUiServer());
  self->state_ = std::move(state);
  self->server_ = std::move(*server);
  return self;
}

WebUiServer::~WebUiServer() = default;

std::uint16_t WebUiServer::port() const { return server_->port(); }

std::string WebUiServer::url() const {
  // The token is appended to the query as it stands, with no encoding.
  return "http://127.0.0.1:" + std::to_string(port()) + "/?token=" + state_->token;
}

void WebUiServer::request_stop() { server_->request_stop(); }

void WebUiServer::wait() { server_->wait(); }

}  // namespace carbunex
