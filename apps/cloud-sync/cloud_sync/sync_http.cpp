/*
 * Serves the sync API over HTTP. handle_sync_request dispatches each request by exact method and
 * path. A route reads headers, parses the body, calls SyncService and builds the JSON reply by
 * hand, and error texts become statuses by their wording. SyncServer::start wraps that handler in
 * an HttpServer with JSON refusals. serve_sync_http parses the address, starts the server and
 * blocks until the shared stop flag is set, for instance by the shutdown route.
 */
#include "cloud_sync/sync_http.h"

#include <charconv>
#include <chrono>
#include <thread>

#include "cloud_sync/sqlite_sync_store.h"
#include "platform/net/http_limits.h"

namespace carbunex::cloud_sync {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
// How often wait_for_stop checks the flag, so a stop is noticed within about 20 ms.
constexpr int kStopPollMs = 20;

// Every reply goes out as JSON with the same cross-origin headers, errors and refusals included,
// so a browser can read error bodies too.
HttpResponse reply(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.content_type = kJsonType;
  r.body = std::move(body);
  // Any web page may call the server and read its replies.
  r.extra_headers = {{"Access-Control-Allow-Origin", "*"},
                     {"Access-Control-Allow-Headers", "Content-Type, X-Store-Code, X-Sync-Token"},
                     {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"}};
  return r;
}

// Printable ASCII other than the quote and the backslash goes out as it is;
// anything else takes nlohmann's escaping (and its replacement of bytes that
// are not UTF-8). Replies quote a thousand texts, nearly all plain.
void append_json_text(std::string& out, std::string_view text) {
  bool plain = true;
  for (char c : text) {
    // Bytes at 0x80 and above fail this test whether char is signed or not, so any non-ASCII text
    // takes the slow path.
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (!plain) {
    // Dumps compactly with ensure_ascii off, so valid UTF-8 stays as it is. Invalid bytes become
    // U+FFFD instead of causing a throw.
    out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  // The fast path just wraps the text in quotes: abc becomes "abc".
  out += '"';
  out += text;
  out += '"';
}

std::string json_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_text(out, text);
  return out;
}

// {"error":…,"ok":false}: keys in ascending order.
HttpResponse error_reply(int status, std::string_view message) {
  // The message is quoted and escaped by json_text, so any message text gives valid JSON.
  return reply(status, "{\"error\":" + json_text(message) + ",\"ok\":false}");
}

HttpResponse invalid_json(const std::string& detail) { return error_reply(400, "JSON inválido: " + detail); }

// A handler's message on a route that checks a store's token: 401 when the
// message is about the token, 400 otherwise.
HttpResponse credential_error(const std::string& message) {
  // Checked before the Token test, so a quota message gets 507 even if it contains that word.
  // Token is matched case-sensitively, so a message with token in lower case still gives 400.
  if (message.starts_with(kQuotaReachedPrefix)) return error_reply(507, message);
  return error_reply(message.find("Token") != std::string::npos ? 401 : 400, message);
}

std::string header_or_empty(const HttpRequest& req, std::string_view name) {
  // The first line of that name counts.
  for (const auto& [n, v] : req.headers) {
    // Names are compared byte for byte. A missing header gives the empty text, which the route
    // passes on as it is.
    if (n == name) return v;
  }
  return {};
}

void append_list(std::string& out, const auto& items, auto write_one) {
  // Items are comma-separated with no trailing comma: two uuids give ["a","b"], and none gives [].
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    write_one(out, item);
  }
  out += ']';
}

std::string provision_body(const ProvisionStoreResponse& r) {
  return "{\"ok\":true,\"store_code\":" + json_text(r.store_code) + ",\"sync_token\":" + json_text(r.sync_token) +
         ",\"store_name\":" + json_text(r.store_name) + ",\"server_seq\":" + std::to_string(r.server_seq) + "}";
}

std::string sync_body(const SyncResponse& r) {
  std::string out;
  // Reserves by a rough per-item size so that building a large reply does not keep reallocating.
  // The numbers only size the buffer.
  out.reserve(256 + r.events.size() * 384 + r.accepted_uuids.size() * 48 + r.variant_stocks.size() * 64);
  out += "{\"ok\":true,\"store_name\":" + json_text(r.store_name) + ",\"server_seq\":" + std::to_string(r.server_seq) +
         ",\"has_more\":" + (r.has_more ? "true" : "false") + ",\"accepted_uuids\":";
  append_list(out, r.accepted_uuids, [](std::string& o, const std::string& uuid) { append_json_text(o, uuid); });
  out += ",\"events\":";
  append_list(out, r.events, [](std::string& o, const StoredEvent& e) {
    o += "{\"server_seq\":" + std::to_string(e.server_seq) + ",\"event_uuid\":" + json_text(e.event_uuid) +
         ",\"device_id\":" + json_text(e.device_id) + ",\"terminal_name\":" + json_text(e.terminal_name) +
         ",\"event_type\":" + json_text(e.event_type) + ",\"created_at\":" + json_text(e.created_at) + ",\"payload\":";
    // Inserted raw rather than quoted, because it already holds JSON text.
    o += e.payload_json;  // the store gives null for a text that does not read
    o += '}';
  });
  out += ",\"variant_stocks\":";
  append_list(out, r.variant_stocks, [](std::string& o, const VariantStock& s) {
    o += "{\"variant_uuid\":";
    append_json_text(o, s.variant_uuid);
    o += ",\"stock\":";
    o += std::to_string(s.stock);
    o += '}';
  });
  out += '}';
  return out;
}

std::string pull_body(const BranchPullResponse& r) {
  std::string out = "{\"ok\":true,\"max_seq\":" + std::to_string(r.max_seq) + ",\"packages\":";
  append_list(out, r.packages, [](std::string& o, const BranchPackage& p) {
    o += "{\"seq\":" + std::to_string(p.seq) + ",\"branch_code\":" + json_text(p.branch_code) +
         ",\"package_kind\":" + json_text(p.package_kind) + ",\"payload_b64\":" + json_text(p.payload_b64) +
         ",\"updated_at\":" + json_text(p.updated_at) + "}";
  });
  out += '}';
  return out;
}

HttpResponse provision_route(SyncService& service, const HttpRequest& req) {
  // The gate runs before the body is parsed, so a refused caller costs no JSON parsing. A refusal
  // carries its own status and message.
  if (auto refused = service.provision_gate().admit(req.peer_address, header_or_empty(req, kProvisionKeyHeader))) {
    return error_reply(refused->status, refused->message);
  }
  auto request = read_provision_request(req.body);
  if (!request) return invalid_json(request.error());
  auto r = service.provision(*request);
  // No token is checked on this route, so a failure is 507 for a quota text and 400 otherwise,
  // never 401.
  if (!r) return error_reply(r.error().starts_with(kQuotaReachedPrefix) ? 507 : 400, r.error());
  return reply(200, provision_body(*r));
}

HttpResponse provision_begin_route(SyncService& service, const HttpRequest& req) {
  // A store made in batches is still a new store: the same key and the same
  // per-address limit as a store made in one request.
  if (auto refused = service.provision_gate().admit(req.peer_address, header_or_empty(req, kProvisionKeyHeader))) {
    return error_reply(refused->status, refused->message);
  }
  auto request = read_provision_request(req.body);
  if (!request) return invalid_json(request.error());
  auto r = service.begin_provision(*request);
  if (!r) return error_reply(r.error().starts_with(kQuotaReachedPrefix) ? 507 : 400, r.error());
  return reply(200, provision_body(*r));
}

// Shared by the events and finish steps of batched provisioning. A failure is classed by
// credential_error.
HttpResponse seq_reply(const Outcome<std::int64_t>& seq) {
  if (!seq) return credential_error(seq.error());
  return reply(200, "{\"ok\":true,\"server_seq\":" + std::to_string(*seq) + "}");
}

HttpResponse provision_events_route(SyncService& service, const HttpRequest& req) {
  auto request = read_provision_request(req.body);
  if (!request) return invalid_json(request.error());
  // Unlike begin, this step is not gated by the provision key. It needs the store code and token
  // that begin returned.
  return seq_reply(service.add_initial_events(*request, header_or_empty(req, "x-store-code"),
                                              header_or_empty(req, "x-sync-token")));
}

HttpResponse provision_finish_route(SyncService& service, const HttpRequest& req) {
  return seq_reply(service.finish_provision(header_or_empty(req, "x-store-code"), header_or_empty(req, "x-sync-token")));
}

HttpResponse sync_route(SyncService& service, const HttpRequest& req) {
  std::string code = header_or_empty(req, "x-store-code");
  std::string token = header_or_empty(req, "x-sync-token");
  // The body is parsed only after the headers are read. Invalid JSON is answered with 400 before
  // the service sees the credentials.
  auto request = read_sync_request(req.body);
  if (!request) return invalid_json(request.error());
  auto r = service.sync(*request, code, token);
  if (!r) return credential_error(r.error());
  return reply(200, sync_body(*r));
}

HttpResponse push_route(SyncService& service, const HttpRequest& req) {
  std::string code = header_or_empty(req, "x-store-code");
  std::string token = header_or_empty(req, "x-sync-token");
  auto request = read_branch_push_request(req.body);
  if (!request) return invalid_json(request.error());
  auto seq = service.push_branch_package(*request, code, token);
  if (!seq) return credential_error(seq.error());
  return reply(200, "{\"ok\":true,\"seq\":" + std::to_string(*seq) + "}");
}

HttpResponse pull_route(SyncService& service, const HttpRequest& req) {
  std::string code = header_or_empty(req, "x-store-code");
  std::string token = header_or_empty(req, "x-sync-token");
  auto request = read_branch_pull_request(req.body);
  if (!request) return invalid_json(request.error());
  auto r = service.pull_branch_packages(*request, code, token);
  if (!r) return credential_error(r.error());
  return reply(200, pull_body(*r));
}

}  // namespace

StopFlag new_stop_flag() { return std::make_shared<std::atomic<bool>>(false); }

// Opens the SQLite store at path and builds one shared service on it with the system clock and the
// policy read from the environment.
Outcome<std::shared_ptr<SyncService>> open_sync_db(const std::filesystem::path& path) {
  auto store = SqliteSyncStore::open(path);
  if (!store) return fail(store.error());
  return std::make_shared<SyncService>(std::move(*store), system_clock(), policy_from_environment());
}

HttpResponse handle_sync_request(SyncService& service, std::atomic<bool>& stop, const HttpRequest& req) {
  const std::string& m = req.method;
  const std::string& p = req.path;
  // OPTIONS answers 204 on any path, for browser preflight, before any route or credential check.
  if (m == "OPTIONS") return reply(204, "");
  if (m == "GET" && p == "/health") return reply(200, kHealthBody);
  if (m == "POST") {
    if (p == "/admin/shutdown") {
      // Only a loopback peer may stop the server. The route only sets the flag, and wait_for_stop
      // sees it on its next poll.
      if (!is_loopback_peer(req.peer_address)) return reply(403, R"({"ok":false,"error":"Forbidden"})");
      stop.store(true);
      return reply(200, R"({"ok":true})");
    }
    if (p == "/api/v1/stores/provision") return provision_route(service, req);
    if (p == "/api/v1/stores/provision/begin") return provision_begin_route(service, req);
    if (p == "/api/v1/stores/provision/events") return provision_events_route(service, req);
    if (p == "/api/v1/stores/provision/finish") return provision_finish_route(service, req);
    if (p == "/api/v1/sync") return sync_route(service, req);
    if (p == "/api/v1/branches/push") return push_route(service, req);
    if (p == "/api/v1/branches/pull") return pull_route(service, req);
  }
  // Anything else is 404, including GET on an API path or an unknown POST.
  return reply(404, R"({"ok":false,"error":"Not found"})");
}

Outcome<std::unique_ptr<SyncServer>> SyncServer::start(const std::string& host, std::uint16_t port,
                                                       std::shared_ptr<SyncService> service, StopFlag stop) {
  // The lambda holds its own shared_ptr copies, so the service and the flag live as long as the
  // HTTP server keeps the handler.
  auto handler = [service, stop](const HttpRequest& req) { return handle_sync_request(*service, *stop, req); };
  // Refused for load, for a body above 16 MiB, or for a head it does not
  // take: told so in the error body every route uses, so a register can
  // say why.
  HttpRefusals refusals;
  refusals.busy = error_reply(503, "Servidor ocupado");
  refusals.too_large = error_reply(413, kBodyTooLargeText);
  // error_reply itself is passed, so a bad head gets whatever status the HTTP server chooses, with
  // the same JSON error body.
  refusals.bad_head = error_reply;
  auto http = HttpServer::start(host, port, std::move(handler), kSyncHttpLimits, nullptr, std::move(refusals));
  if (!http) return fail(http.error());
  std::unique_ptr<SyncServer> server(new SyncServer());
  server->stop_ = std::move(stop);
  server->http_ = std::move(*http);
  return server;
}

// Blocks the caller until the flag is set, sleeping kStopPollMs between checks.
void SyncServer::wait_for_stop() const {
  while (!stop_->load()) std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
}

void SyncServer::stop() {
  // The flag is set first so that a thread in wait_for_stop also returns. Then the HTTP server is
  // asked to stop and is stopped.
  stop_->store(true);
  http_->request_stop();
  http_->stop();
}

Done serve_sync_http(const std::string& address, std::shared_ptr<SyncService> service, StopFlag stop) {
  auto colon = address.rfind(':');
  std::uint16_t port = 0;
  std::string host = colon == std::string::npos ? address : address.substr(0, colon);
  if (colon != std::string::npos) {
    std::string_view digits = std::string_view(address).substr(colon + 1);
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars into uint16_t rejects an empty port, rejects 70000 as out of range, and rejects
    // 80x because parsing stops before the end.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) {
      return fail("No se pudo enlazar " + address + ": puerto inválido");
    }
  }
  auto server = SyncServer::start(host, port, std::move(service), std::move(stop));
  if (!server) {
    // Keep only the system's reason from the HTTP server's wording.
    std::string why = server.error();
    auto sep = why.find(": ");
    // Drops the HTTP server's own wording up to the first colon and space, so the message names
    // the address only once.
    if (why.starts_with("No se pudo abrir el puerto ") && sep != std::string::npos) why.erase(0, sep + 2);
    return fail("No se pudo enlazar " + address + ": " + why);
  }
  (*server)->wait_for_stop();
  (*server)->stop();
  // Reached only once the stop flag has been set and the server has been stopped.
  return {};
}

}  // namespace carbunex::cloud_sync
