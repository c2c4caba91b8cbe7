// The program's HTTP server: exactly one request and one reply per
// connection, the connection closed after the reply. The web-ui host, the
// LAN server of the main register and the sync server all serve through it.
//
// One I/O thread holds every connection in non-blocking mode: it reads
// heads and bodies as they arrive and writes replies as the peers take them,
// so an idle, half-sent or non-reading peer costs a descriptor and a buffer,
// never a thread. A complete request goes to a fixed pool of worker threads
// that run the handler; a reply that does not leave in one write goes back
// to the I/O thread, and the worker is free for the next request.
// HttpLimits bounds what one request, one peer address and the whole server
// may hold, and how long each step may take: the head, the body at a
// minimum pace, and a reply that the peer stops taking.
//
// A connection from an address that holds all its places
// (max_connections_per_address) takes the place of that address's
// connection furthest behind in sending its request, or else waits, accepted
// but not read, until one of its address's places frees; past
// address_wait_ms it is told the server is busy.
//
// When the server holds max_connections, a new connection takes the place of
// the one that has made the least progress toward its own deadline (see
// http_server_lag.h): one still sending its head for a while, one waiting
// for a place or for budget, one whose body is behind its pace. A newcomer
// never gives way; while no connection is behind, new ones wait in the
// system's accept queue. Connections whose request is over and whose reply
// is being delivered do not count, but are never more than max_connections
// either. Large bodies that find the shared budget full take the share of
// bodies behind their pace the same way.
//
// A connection that gives way, for a full server, for its address or for
// budget, is told the server is busy (503 with Retry-After), whatever it
// had sent: a peer that was only slow learns to come back, and a few bytes
// of reply cost less than its descriptor. Every refusal for load is that
// reply; no request is refused for load by closing its connection.
//
// Heads are read strictly (http_head_syntax.h). A head over the limits is
// answered 431 (414 for the request line), a malformed one 400 (505 for
// another HTTP version), and one whose body is framed by a Transfer-Encoding
// 411 or 501; the reply is sent at once, in the server's words, and the
// connection closed. A request that cannot be read at all (nothing sent, a
// head that is not UTF-8 text, a peer gone or too slow before the whole
// request came) gets no reply: the connection is simply closed. A body
// above the limit gets the server's too-large reply when it has one, else
// the same silence.
//
// A handler may also answer later (start with a LaterHandler): it hands
// its HttpLaterReply to work done elsewhere and returns, and its worker is
// free at once; see HttpLaterReply.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/outcome.h"
#include "platform/net/http_framing.h"
#include "platform/net/http_limits.h"

namespace carbunex {

// {"ok":false,"error":text} with the status: the plain refusal of a head.
HttpResponse plain_head_refusal(int status, std::string_view text);

// The fixed answers a server gives for refusals of its own, in its own words.
// The busy reply goes out with Retry-After (HttpLimits::retry_after_seconds)
// unless it carries one of its own.
struct HttpRefusals {
  HttpResponse busy{503, "application/json; charset=utf-8",
                    "{\"ok\":false,\"error\":\"Servidor ocupado: intente de nuevo en unos segundos.\"}", {}};
  std::optional<HttpResponse> too_large;  // none: the connection is closed unanswered
  // The reply to a head the server refuses: the status and Spanish text of
  // head_refusal_answer(), put in the server's own reply. Runs on the
  // reading thread: it must be quick (one that throws gives the plain one).
  std::function<HttpResponse(int status, std::string_view text)> bad_head = plain_head_refusal;
};

struct HttpHeldRequest;  // a request whose reply is still to come (http_server.cpp)

// The reply of one request whose handler may answer later. The handler
// sends it at once, or moves it away (to a thread of its own, say) and
// returns; send() may then be called from any thread. Until then the
// connection costs a descriptor and no worker, and it counts against
// neither max_connections nor the per-address caps, so whoever keeps
// replies for later bounds how many it keeps. A reply dropped unsent closes
// the connection with no answer. After the server has stopped, a reply
// still goes out within send_stall_timeout_ms, as a running handler's does.
// Move-only.
class HttpLaterReply {
 public:
  HttpLaterReply() = default;
  explicit HttpLaterReply(std::unique_ptr<HttpHeldRequest> held);
  HttpLaterReply(HttpLaterReply&&) noexcept;
  HttpLaterReply& operator=(HttpLaterReply&&) noexcept;
  ~HttpLaterReply();

  // The first call sends; later ones do nothing.
  void send(HttpResponse reply);
  bool pending() const { return held_ != nullptr; }

 private:
  std::unique_ptr<HttpHeldRequest> held_;
};

class HttpServer {
 public:
  // Runs on a worker thread with the whole request.
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // The same for a server some of whose replies wait for work done
  // elsewhere: it answers through `reply`, at once or later. One that
  // neither sends nor keeps it gets the internal error (500).
  using LaterHandler = std::function<void(const HttpRequest&, HttpLaterReply& reply)>;
  // Runs on the reading thread as soon as a head is in, before any byte of
  // the body is read (HttpRequest::body is empty; content_length and
  // peer_address are known). A reply refuses the request at once: it is sent
  // and the body is never read. It must be quick and must not stop the
  // server.
  using HeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest& head)>;

  // Binds host:port (port 0 picks a free port) and starts serving. Fails
  // with "No se pudo abrir el puerto {addr}: {error}".
  static Outcome<std::unique_ptr<HttpServer>> start(const std::string& host, std::uint16_t port, Handler handler,
                                                    HttpLimits limits = {}, HeadCheck check_head = nullptr,
                                                    HttpRefusals refusals = {});
  static Outcome<std::unique_ptr<HttpServer>> start(const std::string& host, std::uint16_t port, LaterHandler handler,
                                                    HttpLimits limits = {}, HeadCheck check_head = nullptr,
                                                    HttpRefusals refusals = {});
  ~HttpServer();  // stop()
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // Stops accepting and frees the port; connections already held are still
  // read and answered. Safe from a handler and from any other thread.
  void request_stop();
  // Stops: requests still being read or waiting for a worker are cut off
  // unanswered, those whose handler already runs finish and get their
  // reply. Waits for every handler but the caller's own (a handler may stop
  // its own server).
  void stop();
  bool stopped() const;
  // Blocks until request_stop() was called (from a handler, for example).
  void wait();

  // What the server holds, for tests and measurements.
  struct Counters {
    std::size_t open_connections = 0;  // counted against max_connections
    std::size_t peak_open_connections = 0;
    std::size_t peak_body_budget_bytes = 0;
    std::size_t replies_in_delivery = 0;  // handed back by a worker, the peer still taking them
    std::size_t queued_connections = 0;   // waiting, unread, for a place of their address
    std::size_t refused_busy = 0;         // answered with the busy reply so far (503)
    std::size_t dropped_replies = 0;      // cut off so far: the peer stopped taking them, or too many held
  };
  Counters counters() const;

 private:
  HttpServer() = default;
  static Outcome<std::unique_ptr<HttpServer>> serve(const std::string& host, std::uint16_t port, Handler handler,
                                                    LaterHandler later_handler, HttpLimits limits,
                                                    HeadCheck check_head, HttpRefusals refusals);
  friend struct HttpHeldRequest;
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::uint16_t port_ = 0;
  std::thread reader_;
  std::vector<std::thread> workers_;
};

}  // namespace carbunex
