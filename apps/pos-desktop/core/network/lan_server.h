// The main register's LAN server (`carbunex --server`): HTTP/1.1 on the
// listen port of every IPv4 interface, one request per connection, JSON
// bodies, served by the program's bounded HTTP server (platform/net/http_server.h)
// under kLanHttpLimits: thousands of connections at once, never a thread each.
//
//   GET  /health          {"ok":true,"store_name":…,"open_registers_count":…,"port":…}
//   POST /rpc             an RPC request envelope → its reply envelope (lan_envelope.h)
//   POST /admin/shutdown  from this machine only: stops the server
//
// Every request must carry the store's pairing key in X-Pairing-Key. It is
// checked as soon as the head is in, before a byte of the body is read, and
// compared in constant time; a wrong or missing key, or any key while the
// configured one is empty, is answered 401 with the fixed body. A peer that
// keeps sending wrong keys is refused for a while with the same answer. A
// request refused for load is answered 503 with a reply envelope whose
// error is kLanBusyText and a Retry-After, and a head the HTTP server
// refuses (400, 411, 414, 431, 501, 505) with a reply envelope holding its
// text; a body above 16 MiB is closed unanswered.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/http_server.h"
#include "network/lan_rpc_dispatcher.h"

namespace carbunex {

inline constexpr const char* kLanPairingKeyHeader = "x-pairing-key";
inline constexpr const char* kLanWrongKeyBody = R"({"ok":false,"error":"Token de tienda (Clave de Red) incorrecto."})";
inline constexpr const char* kLanShutdownBody = R"({"ok":true})";
inline constexpr const char* kLanLocalOnlyBody = R"({"ok":false,"error":"Solo local"})";
inline constexpr const char* kLanNotFoundBody = R"({"ok":false,"error":"Ruta no encontrada"})";
// The error of the 503 reply envelope when the server is too busy to take a
// request (one address holding its share of the places, no room for a body).
inline constexpr const char* kLanBusyText = "Servidor ocupado: intente de nuevo en unos segundos.";

// The 401 reply for a head without the right key (and from a peer that is
// being held off), or none when the request may go on. Quick: it runs on the
// server's reading thread.
std::optional<HttpResponse> check_lan_head(LanServerState& state, const HttpRequest& head);

// Answers one request whose head passed check_lan_head. `port` is the port
// the server listens on; `stop` is called for an accepted shutdown.
HttpResponse handle_lan_request(LanServerState& state, std::uint16_t port, const std::function<void()>& stop,
                                const HttpRequest& req);

class LanServer {
 public:
  // Binds host:port (port 0 picks a free one). The database state must
  // outlive the server. Fails with "No se pudo abrir el puerto LAN {addr}: {e}".
  static Outcome<std::unique_ptr<LanServer>> start(DbState& db, std::string pairing_key, const std::string& host,
                                                   std::uint16_t port, const Clock& clock = system_clock());
  LanServer(const LanServer&) = delete;
  LanServer& operator=(const LanServer&) = delete;
  ~LanServer();

  std::uint16_t port() const { return server_->port(); }
  LanServerState& state() { return *state_; }
  HttpServer::Counters counters() const { return server_->counters(); }

  // Blocks until a shutdown request (or request_stop) came.
  void wait();
  void request_stop();
  // Stops serving; the reply of a shutdown request still goes out.
  void stop();

 private:
  LanServer() = default;
  std::shared_ptr<LanServerState> state_;
  std::unique_ptr<HttpServer> server_;
  // How the handler reaches the server to stop it (empty once stopped).
  std::shared_ptr<std::atomic<HttpServer*>> server_slot_;
};

// The --server form of the main register: opens nothing itself; runs the
// server on 0.0.0.0:listen_port with the given database until a shutdown
// request from this machine. On a bind failure the error stream gets
// "Error en servidor LAN CARBUNEX: {error}". Returns the process exit code
// (0 in both cases).
int serve_lan_until_shutdown(DbState& db, const std::string& pairing_key, std::uint16_t listen_port);

}  // namespace carbunex
