#include "network/lan_server.h"

#include <cstdio>

#include "network/lan_throttle.h"
#include "commands/rpc_client.h"
#include "base/constant_time.h"
#include "settings/store_settings.h"

namespace carbunex {

namespace {

constexpr const char* kDefaultStoreName = "CARBUNEX";

HttpResponse json_reply(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// The first X-Pairing-Key line: a second one cannot stand in for it.
std::string pairing_key_of(const HttpRequest& head) {
  for (const auto& [name, value] : head.headers) {
    if (name == kLanPairingKeyHeader) return value;
  }
  return {};
}

// Two short reads, one after the other, never nested: the store's name
// ("CARBUNEX" when the settings cannot be read) and the open registers (0
// when they cannot be counted).
HttpResponse health(LanServerState& state, std::uint16_t port) {
  ServerHealthDto h;
  h.ok = true;
  h.port = port;
  h.store_name = kDefaultStoreName;
  if (auto lock = state.db.lock()) {
    if (auto settings = read_store_settings(lock->conn())) h.store_name = settings->store_name;
  }
  if (auto lock = state.db.lock()) {
    if (auto st = lock->conn().prepare("SELECT COUNT(*) FROM cash_registers WHERE status = 'open'")) {
      if (auto row = st->step(); row && *row) h.open_registers_count = st->get_int(0);
    }
  }
  return json_reply(200, to_json(h).dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

HttpResponse rpc(LanServerState& state, const HttpRequest& req) {
  auto request = read_rpc_request(req.body);
  if (!request) return json_reply(400, rpc_reply_body(fail("JSON inválido: " + request.error())));
  // The envelope says whether the call succeeded; the status only whether
  // the envelope could be read.
  return json_reply(200, dispatch_rpc_body(state, *request, req.peer_address));
}

}  // namespace

std::optional<HttpResponse> check_lan_head(LanServerState& state, const HttpRequest& head) {
  const std::string peer = peer_host(head.peer_address);
  // The main register's own window talks to this service over loopback:
  // wrong keys typed on this machine must not lock that window out too.
  const bool counted = !is_loopback_peer(head.peer_address);
  if (counted && state.wrong_keys.locked(peer)) return json_reply(401, kLanWrongKeyBody);
  // An empty configured key would let anyone on the network in: refused.
  if (state.pairing_key.empty() || !constant_time_equals(pairing_key_of(head), state.pairing_key)) {
    if (counted) state.wrong_keys.record_failure(peer);
    return json_reply(401, kLanWrongKeyBody);
  }
  if (counted) state.wrong_keys.record_success(peer);
  return std::nullopt;
}

HttpResponse handle_lan_request(LanServerState& state, std::uint16_t port, const std::function<void()>& stop,
                                const HttpRequest& req) {
  if (req.method == "GET" && req.path == "/health") return health(state, port);
  if (req.method == "POST" && req.path == "/rpc") return rpc(state, req);
  if (req.method == "POST" && req.path == "/admin/shutdown") {
    if (!is_loopback_peer(req.peer_address)) return json_reply(403, kLanLocalOnlyBody);
    stop();
    return json_reply(200, kLanShutdownBody);
  }
  return json_reply(404, kLanNotFoundBody);
}

Outcome<std::unique_ptr<LanServer>> LanServer::start(DbState& db, std::string pairing_key, const std::string& host,
                                                     std::uint16_t port, const Clock& clock) {
  auto state = std::make_shared<LanServerState>(db, std::move(pairing_key), clock);
  std::unique_ptr<LanServer> self(new LanServer());
  self->state_ = state;
  // The handler needs the server to stop it, and the server needs the
  // handler: the handler reaches the server through this slot, filled once
  // the server runs and emptied before it is destroyed.
  auto server_slot = std::make_shared<std::atomic<HttpServer*>>(nullptr);
  auto port_slot = std::make_shared<std::atomic<std::uint16_t>>(port);
  auto handler = [state, server_slot, port_slot](const HttpRequest& req) {
    auto stop = [server_slot] {
      if (HttpServer* s = server_slot->load()) s->request_stop();
    };
    return handle_lan_request(*state, port_slot->load(), stop, req);
  };
  auto check = [state](const HttpRequest& head) { return check_lan_head(*state, head); };
  // Refused for load, or for a head it does not take: a reply envelope, so
  // the register shows the text.
  HttpRefusals refusals;
  refusals.busy = json_reply(503, rpc_reply_body(fail(kLanBusyText)));
  refusals.bad_head = [](int status, std::string_view text) {
    return json_reply(status, rpc_reply_body(fail(std::string(text))));
  };
  auto server = HttpServer::start(host, port, std::move(handler), kLanHttpLimits, std::move(check),
                                  std::move(refusals));
  if (!server) {
    // The HTTP server names the port; this one says which port it is.
    std::string addr = host + ":" + std::to_string(port);
    std::string why = server.error();
    const std::string prefix = "No se pudo abrir el puerto " + addr + ": ";
    if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
    return fail("No se pudo abrir el puerto LAN " + addr + ": " + why);
  }
  port_slot->store((*server)->port());
  server_slot->store(server->get());
  self->server_ = std::move(*server);
  self->server_slot_ = std::move(server_slot);
  return self;
}

LanServer::~LanServer() { stop(); }

void LanServer::wait() {
  if (server_) server_->wait();
}

void LanServer::request_stop() {
  if (server_) server_->request_stop();
}

void LanServer::stop() {
  if (!server_) return;
  server_->stop();
  if (server_slot_) server_slot_->store(nullptr);
}

int serve_lan_until_shutdown(DbState& db, const std::string& pairing_key, std::uint16_t listen_port) {
  auto server = LanServer::start(db, pairing_key, "0.0.0.0", listen_port);
  if (!server) {
    std::fputs(("Error en servidor LAN CARBUNEX: " + server.error() + "\n").c_str(), stderr);
    std::fflush(stderr);
    return 0;
  }
  (*server)->wait();
  (*server)->stop();
  return 0;
}

}  // namespace carbunex
