// The sync server over HTTP: one request per connection on the program's
// bounded HTTP server (platform/net/http_server.h) with the sync server's limits,
// JSON replies that any web page may read, and the routes
//   GET  /health                    POST /api/v1/stores/provision
//   POST /api/v1/sync               POST /api/v1/branches/push
//   POST /api/v1/branches/pull      POST /admin/shutdown (from this machine only)
//   OPTIONS on any path (204 for cross-origin callers).
// Paths and methods match exactly (a query part makes another path). The
// store's credentials travel in X-Store-Code and X-Sync-Token.
//
// Requests run on the HTTP server's worker threads; the handlers serialise
// on the SyncService. A request refused for load is answered 503 with the
// error "Servidor ocupado" and a Retry-After in seconds (the registers try
// once more after it), a body above 16 MiB 413 with kBodyTooLargeText, and a
// head the HTTP server refuses (400, 411, 414, 431, 501, 505) with its text,
// all in the error body of the routes.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "cloud_sync/sync_service.h"
#include "platform/net/http_framing.h"
#include "platform/net/http_server.h"
#include "platform/net/socket.h"

namespace carbunex::cloud_sync {

inline constexpr const char* kHealthBody = R"({"ok":true,"service":"carbunex-cloud-sync","version":"1.0.0")"
                                           "}";

// The error of a request whose body is above 16 MiB (status 413).
inline constexpr const char* kBodyTooLargeText = "Solicitud demasiado grande: el cuerpo supera el máximo de 16 MB.";

// Set by the shutdown route; the server that watches it ends.
using StopFlag = std::shared_ptr<std::atomic<bool>>;
StopFlag new_stop_flag();

// The shared handle of one server's store: opens (creating when missing)
// the SQLite file at `path`. Fails with the system's or SQLite's text.
Outcome<std::shared_ptr<SyncService>> open_sync_db(const std::filesystem::path& path);

// Answers one whole request. Thread-safe.
HttpResponse handle_sync_request(SyncService& service, std::atomic<bool>& stop, const HttpRequest& req);

// A running sync server. The destructor stops it.
class SyncServer {
 public:
  // Listens on host:port (port 0 picks one). Fails with the system's text.
  static Outcome<std::unique_ptr<SyncServer>> start(const std::string& host, std::uint16_t port,
                                                    std::shared_ptr<SyncService> service,
                                                    StopFlag stop = new_stop_flag());
  std::uint16_t port() const { return http_->port(); }
  // Blocks until the stop flag is set (by the shutdown route).
  void wait_for_stop() const;
  // Stops: requests whose handler runs finish and get their reply.
  void stop();

 private:
  SyncServer() = default;
  StopFlag stop_;
  std::unique_ptr<HttpServer> http_;
};

// Serves on "host:port" until the stop flag is set. Fails with
// "No se pudo enlazar {address}: {reason}" when it cannot listen.
Done serve_sync_http(const std::string& address, std::shared_ptr<SyncService> service, StopFlag stop);

}  // namespace carbunex::cloud_sync
