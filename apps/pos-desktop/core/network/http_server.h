// The small HTTP/1.1 framing the program speaks itself: exactly one request
// and one reply per connection, the connection closed after the reply. The
// web-ui host, the LAN server of the main register and the sync server all
// serve through it; each connection is read and answered on its own thread.
//
// A request the server cannot read (empty, unreadable head, body above the
// limit, peer gone before the announced body) gets no reply: the connection
// is simply closed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "db/outcome.h"

namespace carbunex {

struct HttpRequest {
  std::string method;
  std::string path;  // as sent, query string included
  // Names trimmed and lower-cased, values trimmed, in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string peer_address;  // "127.0.0.1:53211"

  // The last header of that (lower-case) name.
  std::optional<std::string> header(std::string_view lower_name) const;
};

struct HttpResponse {
  int status = 200;  // 200, 400, 401, 403, 404, 405, 413, 500 ...
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> extra_headers;
};

// "200 OK", "404 Not Found", ...
std::string http_status_line(int status);
// The reply bytes: status line, Content-Type, Content-Length, extra headers,
// Connection: close, blank line, body.
std::string format_http_response(const HttpResponse& r);

struct HttpServerLimits {
  std::size_t max_body_bytes = 16u * 1024u * 1024u;  // exactly this many is accepted
  int receive_timeout_ms = 15000;
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  // Binds host:port (port 0 picks a free port) and starts accepting on a
  // thread of its own. Fails with "No se pudo abrir el puerto {addr}: {error}".
  static Outcome<std::unique_ptr<HttpServer>> start(const std::string& host, std::uint16_t port, Handler handler,
                                                    HttpServerLimits limits = {});
  ~HttpServer();  // stops and waits for the accept loop (not for connection threads)
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // Stops accepting; safe from a handler thread and from any other thread.
  void request_stop() { stop_.store(true); }
  void stop();
  bool stopped() const { return stop_.load(); }
  // Blocks until request_stop() was called (from a handler, for example).
  void wait();

 private:
  HttpServer() = default;
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accept_thread_;
};

}  // namespace carbunex
